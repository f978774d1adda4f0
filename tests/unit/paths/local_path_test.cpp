/*
 * Checks how an absolute address becomes a file name below the save folder. LocalPathOf has two
 * layouts, one sorting by file type and one keeping the innermost web folder, and small helpers
 * choose the type folder, split off the folder and turn backslashes. Tables state exact results,
 * and a seeded random run checks that no result leads out of the folder. LocalPathOf may give two
 * addresses the same name; DistinctLocalPath then settles which one gets a "~n" variant.
 */
#include "paths/local_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <vector>

#include "state/run_settings.h"
#include "support/test_support.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

// The extension is searched for known pieces and need not equal one, so ".json" counts as JS.
// Where two pieces occur the order decides: image types come before js, and js before css, so
// ".jscss" is JS. ".jpeg" does not contain "jpg" and falls to OTHER.
TEST(TypeFolderOf, ContainmentInOrder) {
  struct Case {
    const char* name;
    const char* extension;
    const char* kind;
  };
  const Case cases[] = {
      {"gif", ".gif", "IMG"},
      {"capital png", ".PNG", "IMG"},
      {"jpeg has no jpg", ".jpeg", "OTHER"},
      {"json contains js", ".json", "JS"},
      {"jsp contains js", ".jsp", "JS"},
      {"css", ".CSS", "CSS"},
      {"swf", ".swf", "SWF"},
      {"bmp", ".bmp", "IMG"},
      {"gif wins over js", ".gif.js", "IMG"},
      {"js wins over css", ".jscss", "JS"},
      {"php", ".php", "OTHER"},
      {"empty", "", "OTHER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TypeFolderOf(c.extension), c.kind);
  }
}

TEST(ToWebSlashes, BackslashesOnly) {
  EXPECT_EQ(ToWebSlashes("images\\logo.PNG"), "images/logo.PNG");
  EXPECT_EQ(ToWebSlashes("c/x.png"), "c/x.png");
  EXPECT_EQ(ToWebSlashes("a\\b\\c"), "a/b/c");
}

// Only "/" splits a local path. A 0x5C byte can be the second half of a GBK character, so
// splitting there would cut the character in two.
TEST(FolderOfLocalPath, PartBeforeTheSeparator) {
  struct Case {
    const char* name;
    const char* local;
    const char* folder;
  };
  const Case cases[] = {
      {"web folder", "c/x.png", "c"},
      {"type folder", "images/a.gif", "images"},
      {"file in the save folder", "x.png", ""},
      {"GBK name with a 0x5C byte", "\xB1\x5C/a.gif", "\xB1\x5C"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FolderOfLocalPath(c.local), c.folder);
  }
}

// The save folder is only used to check where a local path would lead;
// mapping itself creates nothing.
class LocalPathOfTest : public ::testing::Test {
 protected:
  // The closing slash lets the tests append a local path directly.
  void SetUp() override { save_dir_ = dir_.path() + "/"; }
  void TearDown() override {
    // Counts the entries of the folder; a number other than zero means that a mapping call created
    // something.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 0);
  }
  std::string Map(int layout, const std::string& address) { return LocalPathOf(address, layout); }
  test::TempDir dir_;
  std::string save_dir_;
};

// Query and fragment must be cut before the extension is looked for. In "a.js?v=1.2" the last dot
// is in the query, and taking ".2" as the extension would send a script to "other".
TEST_F(LocalPathOfTest, ByFileType) {
  struct Case {
    const char* name;
    const char* address;
    const char* local;
  };
  // An address without a path is named after its host, with "user:pw@" cut off first. The control
  // byte is written as a literal of its own because "\x01b" would be read as one escape. logo.PNG
  // from two hosts maps to the same path here; telling them apart is left to DistinctLocalPath.
  const Case cases[] = {
      {"query dropped, case kept", "http://h.com/img/logo.PNG?v=2", "images/logo.PNG"},
      // A browser reading from disk never looks for "?" or "#" in a name.
      {"dot in query ignored", "http://h.com/js/a.js?v=1.2", "js/a.js"},
      {"OTHER drops its query", "http://h.com/x.php?id=1", "other/x.php"},
      {"font with version query", "http://h.com/f/icons.woff2?v=7.4.47", "other/icons.woff2"},
      {"fragment dropped", "http://h.com/i/sprite.svg#home", "other/sprite.svg"},
      {"query and fragment", "http://h.com/f/a.eot?#iefix", "other/a.eot"},
      {"credentials never named", "http://user:pw@h.com", "other/h.com"},
      {"control byte",
       "http://h.com/a\x01"
       "b.gif",
       "images/a_b.gif"},
      {"jpeg is OTHER", "http://h.com/p/a.jpeg", "other/a.jpeg"},
      {"script", "https://h.com/s/app.js", "js/app.js"},
      {"stylesheet", "http://h.com/a/b/site.css", "css/site.css"},
      {"flash", "http://h.com/m.swf", "swf/m.swf"},
      {"same name elsewhere, same path", "http://o.com/deep/er/logo.PNG", "images/logo.PNG"},
      {"slash in query kept out of the path", "http://h.com/x.php?u=/a/b", "other/x.php"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Map(kByFileType, c.address), c.local);
  }
}

TEST_F(LocalPathOfTest, ByWebPath) {
  struct Case {
    const char* name;
    const char* address;
    const char* local;
  };
  const Case cases[] = {
      {"innermost folder kept", "http://h.com/a/b/c/x.png", "c/x.png"},
      {"file at the root", "http://h.com/x.png", "x.png"},
      {"query dropped", "http://h.com/c/p.php?id=1", "c/p.php"},
      {"no path", "http://h.com", "h.com"},
      // An https address has its host cut like an http one; otherwise the
      // host name would become the folder of every file at the site's root.
      {"https root file", "https://h.com/x.png", "x.png"},
      {"https folder", "HTTPS://h.com/a/img/x.png", "img/x.png"},
      {"an address in the query is no part of the name", "http://h.com/q/r.php?u=http://o.com/z/y.png",
       "q/r.php"},
      {"fragment dropped", "http://h.com/s/x.svg#a?b", "s/x.svg"},
      {"credentials with a folder", "https://u:p@h.com/img/x.png", "img/x.png"},
      {"credentials, no path", "http://u:p@h.com", "h.com"},
      {"port stays with the host", "http://h.com:8080/s/y.css", "s/y.css"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Map(kByWebPath, c.address), c.local);
  }
}

// Nothing an address says may name a place outside SaveDir, or SaveDir
// itself.
TEST_F(LocalPathOfTest, ConfinedToSaveDir) {
  struct Case {
    const char* name;
    int layout;
    const char* address;
    const char* local;
  };
  // A folder made of dots is dropped, a file name made of dots gets "_" in front, an empty name
  // becomes "_", and backslashes turn into "_". Where the last dot comes before the last slash,
  // the name begins at that dot and the slash becomes "_": "a/../../x" ends in "./x", which gives
  // "._x", and "v1.2/file" gives ".2_file" inside "v1.2". Percent codes are not decoded, so
  // "%2e%2e" is an ordinary folder name.
  const Case cases[] = {
      {"dot-dot folder", kByWebPath, "http://h.com/a/../x.png", "x.png"},
      {"dot folder", kByWebPath, "http://h.com/a/./x.png", "x.png"},
      {"many dots folder", kByWebPath, "http://h.com/.../x.png", "x.png"},
      {"climbing path", kByWebPath, "http://h.com/a/../../x", "._x"},
      {"encoded dots stay a plain name", kByWebPath, "http://h.com/%2e%2e/x.png", "%2e%2e/x.png"},
      {"backslash folder", kByWebPath, "http://h.com/..\\..\\e/x.png", ".._.._e/x.png"},
      {"backslash name", kByWebPath, "http://h.com/d/..\\..\\x.png", "d/.._.._x.png"},
      {"name of dots", kByWebPath, "http://h.com/d/..", "d/_.."},
      {"name of one dot", kByWebPath, "http://h.com/.", "_."},
      {"empty address", kByWebPath, "", "_"},
      {"bare dots", kByWebPath, "..", "_.."},
      {"slash in extension", kByWebPath, "http://h.com/v1.2/file", "v1.2/.2_file"},
      {"file-type dot-dot", kByFileType, "http://h.com/../..", "other/_.."},
      {"file-type backslash name", kByFileType, "http://h.com/a\\..\\..\\b.gif", "images/a_.._.._b.gif"},
      {"file-type slash in extension", kByFileType, "http://h.com/a.b/../../c", "other/._c"},
      {"file-type bare dots", kByFileType, "..", "other/_.."},
  };
  // weakly_canonical resolves symbolic links and dot parts even when the file does not exist. The
  // root must go through it as well, or a temporary folder behind a link would fail the prefix
  // check.
  const fs::path root = fs::weakly_canonical(dir_.path());
  std::vector<std::string> web_folders;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string local = Map(c.layout, c.address);
    EXPECT_EQ(local, c.local);
    const fs::path full = fs::weakly_canonical(fs::path(save_dir_ + local));
    // rfind with position 0 can match only at the start, so this asks whether the parent folder
    // begins with the root.
    EXPECT_EQ(full.parent_path().string().rfind(root.string(), 0), 0u) << full;
    // A local path such as "." would resolve to the save folder itself.
    EXPECT_NE(full, root);
    EXPECT_TRUE(full.filename() != "." && full.filename() != "..");
    const std::string folder = FolderOfLocalPath(local);
    // Collects each folder once, in the order of first use. "d" comes from two cases and is listed
    // once; names without a folder are left out.
    if (c.layout == kByWebPath && !folder.empty() &&
        std::find(web_folders.begin(), web_folders.end(), folder) == web_folders.end()) {
      web_folders.push_back(folder);
    }
  }
  // No folder made of dots would be made for a saved file.
  EXPECT_EQ(web_folders, (std::vector<std::string>{"%2e%2e", ".._.._e", "d", "v1.2"}));
}

// Random addresses made of path pieces, dots, separators and multi-byte
// characters of both code pages: every result stays strictly inside SaveDir.
TEST_F(LocalPathOfTest, RandomAddressesStayInsideSaveDir) {
  // The list mixes in bytes that are hard to step over: "\xB1\x5C" hides a backslash in a GBK
  // character, and a lone "\xE3" starts a UTF-8 character that is never finished.
  const char* const pieces[] = {"http://", "https://", "h.com",    "/",    "\\",    ".",
                                "..",      "?",        "%2e",      "a",    "x.png", "css",
                                "新闻",    "\xC4\xE3", "\xB1\x5C", "\xE3", " ",     ":"};
  // With a constant seed each run tests the same addresses, so a failure can be repeated. The
  // plain modulo below serves that too, as the standard distributions may give other numbers in
  // another library.
  std::mt19937 random(20261220);
  const fs::path root = fs::weakly_canonical(dir_.path());
  for (int i = 0; i < 3000; ++i) {
    std::string address;
    // From 0 to 11 pieces, so the empty address is drawn as well.
    int count = static_cast<int>(random() % 12);
    for (int k = 0; k < count; ++k) address += pieces[random() % (sizeof pieces / sizeof pieces[0])];
    const int layout = (i % 2) ? kByWebPath : kByFileType;
    const std::string local = Map(layout, address);
    SCOPED_TRACE(address);
    ASSERT_FALSE(local.empty());
    const fs::path full = fs::weakly_canonical(fs::path(save_dir_ + local));
    ASSERT_EQ(full.parent_path().string().rfind(root.string(), 0), 0u) << full;
    ASSERT_NE(full, root);
    // One folder at most: the single "../" used in stylesheet links depends on this.
    ASSERT_LE(std::count(local.begin(), local.end(), '/'), 1);
  }
}

TEST_F(LocalPathOfTest, GbkSecondByteIsNoSeparator) {
  // 0x5C as the second byte of a GBK character is part of the character.
  const std::string gbk_name = "\xB1\x5C.gif";
  // Taken as a separator, the 0x5C would split the name and leave only ".gif" as the file.
  EXPECT_EQ(Map(kByFileType, "http://h.com/" + gbk_name), "images/" + gbk_name);
  // Turning this 0x5C into a slash would destroy the character and point to a folder that does not
  // exist.
  EXPECT_EQ(ToWebSlashes("images/" + gbk_name), "images/" + gbk_name);
}

// Names longer than the file system takes are cut with a stable hash, in
// the folder and in the file name alike.
TEST_F(LocalPathOfTest, LongNamesFitTheFileSystem) {
  // 300 bytes is over the 255 that common Linux file systems allow for one name.
  const std::string long_stem(300, 'a');
  for (int layout : {kByFileType, kByWebPath}) {
    SCOPED_TRACE(layout);
    const std::string local = Map(layout, "http://h.com/" + long_stem + "/" + long_stem + ".png?v=1");
    // Without a slash rfind returns npos, and adding 1 wraps to 0, so the whole string is taken as
    // the name.
    const std::string name = local.substr(local.rfind('/') + 1);
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(name.substr(name.size() - 4), ".png");
    // Checks the folder's length, and also that there is a folder, since npos would be far above
    // 255.
    EXPECT_LE(local.find('/'), 255u);
    // The hash must not depend on the query: with and without "?v=1" the address has to lead to
    // the same file.
    EXPECT_EQ(local, Map(layout, "http://h.com/" + long_stem + "/" + long_stem + ".png"));
  }
}

// The collision rule: the first address keeps the name, each later one takes
// the first "~n" variant that is still free.
TEST(DistinctLocalPath, FirstFreeVariant) {
  struct Case {
    const char* name;
    const char* local;
    std::vector<std::string> taken;
    const char* expected;
  };
  // The number goes before the last dot of the file name, so "jquery.min.js" becomes
  // "jquery.min~2.js". A dot that begins the name, as in ".htaccess", or that lies in the folder,
  // as in "v1.2/file", starts no extension, and the number goes to the end. Counting begins at 2
  // because the holder of the plain name is the first.
  const Case cases[] = {
      {"free name kept", "images/1.jpg", {"images/2.jpg"}, "images/1.jpg"},
      {"second gets ~2", "images/1.jpg", {"images/1.jpg"}, "images/1~2.jpg"},
      {"third gets ~3", "images/1.jpg", {"images/1.jpg", "images/1~2.jpg"}, "images/1~3.jpg"},
      {"last dot only", "js/jquery.min.js", {"js/jquery.min.js"}, "js/jquery.min~2.js"},
      {"no extension", "c/README", {"c/README"}, "c/README~2"},
      {"hidden name", "c/.htaccess", {"c/.htaccess"}, "c/.htaccess~2"},
      {"no folder", "index.html", {"index.html"}, "index~2.html"},
      {"dot in the folder only", "v1.2/file", {"v1.2/file"}, "v1.2/file~2"},
      {"case twins are two files here", "images/A.png", {"images/a.png"}, "images/A.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::set<std::string> taken(c.taken.begin(), c.taken.end());
    // The predicate only answers whether a path is taken. The result is not entered in the set, so
    // a caller that needs the name reserved has to record it.
    EXPECT_EQ(DistinctLocalPath(c.local, [&](const std::string& p) { return taken.count(p) > 0; }),
              c.expected);
  }
  // A variant of a name at the length limit still fits.
  const std::string full = "images/" + std::string(251, 'x') + ".gif";
  // 251 letters and ".gif" make exactly 255 bytes. Adding "~2" would give 257, so the stem has to
  // be shortened.
  const std::string variant = VariantOfLocalPath(full, 2);
  // 7 is the length of "images/", as the limit applies to the file name alone.
  EXPECT_LE(variant.size() - 7, 255u);
  EXPECT_NE(variant, full);
  // The same path and number must give the same variant each time, or a saved file and the links
  // to it would drift apart.
  EXPECT_EQ(variant, VariantOfLocalPath(full, 2));
}

}  // namespace
}  // namespace vantorel
