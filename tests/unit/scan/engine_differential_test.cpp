// The scanners against the plain reference scanners they replace: both must
// find the same links, in the same order, with the same SeenLinks, on marker
// soups, saved fuzz inputs, every page and stylesheet the tests carry and
// generated pages in both code pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "reference/compare/compare_engines.h"
#include "services/text.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

const char kPageUrl[] = "http://site.test/dir/index.html";
const char kPageBase[] = "http://site.test/dir/";

void ExpectSame(const std::string& text, const std::string& name) {
  const std::string diff = reference::CompareEngines(text, kPageUrl, kPageBase);
  EXPECT_EQ(diff, "") << name << "\n--- text ---\n" << text;
}

// 4,000 soups of up to 300 bytes, each drawn from the first 1 to all of
// `pieces`, so that the first pieces meet more often than the last.
template <size_t N>
void ExpectSameOnPrefixSoups(const char* const (&pieces)[N], unsigned seed, const std::string& name) {
  std::mt19937 rng(seed);
  for (int i = 0; i < 4000; ++i) {
    const size_t limit = 1 + rng() % N;
    std::string text;
    const size_t length = rng() % 300;
    while (text.size() < length) text += pieces[rng() % limit];
    ExpectSame(text, name + std::to_string(i));
    if (::testing::Test::HasFailure()) return;
  }
}

// Marker pieces of every collector, quotes, both code pages' multi-byte
// characters, and the page address itself (which some collectors cut out).
const char* const kPieces[] = {
    "<link ",
    "<script ",
    "<img ",
    "<image ",
    "<base ",
    "<embed ",
    "<param ",
    "<",
    ">",
    "<IMG ",
    "<im",
    "g ",
    "href=",
    "src=",
    "SRC=",
    "value=",
    "background=",
    "url(",
    "URL(",
    "@import",
    ".css",
    ".swf",
    ".js",
    "{",
    "}",
    ";",
    "(",
    ")",
    "\"",
    "'",
    " ",
    "=",
    "?",
    "#",
    "a",
    "b",
    "/",
    "../",
    "//",
    "http://",
    "https://x.test/",
    "http://site.test/dir/index.html",
    "\r\n",
    "\t",
    "\xE6\x96\xB0\xE9\x97\xBB",  // two three-byte characters
    "\xE6\x96\xB0",              // one
    "\xE3\x80\x80",              // UTF-8 full-width space
    "\xC4\xE3",                  // a GBK character
    "\xE3",                      // a lone lead byte
    "\xA1\xA1",                  // GBK full-width space
    "\xB0>",                     // a lead byte taking a closing character as its second byte
    "\xB0\"",
};

TEST(EngineDifferentialTest, MarkerSoups) {
  std::mt19937 rng(20261220);
  std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
  for (int i = 0; i < 4000; ++i) {
    std::string text;
    const size_t length = rng() % 160;
    while (text.size() < length) text += kPieces[piece(rng)];
    ExpectSame(text, "soup " + std::to_string(i));
    if (HasFailure()) return;
  }
}

// Few pieces, so the Flash walk's tags, movie names and quoted values meet
// and repeat often.
TEST(EngineDifferentialTest, FlashSoups) {
  const char* const pieces[] = {"<embed ", "<", ">", ".swf",    ".SWF", "src=",         "value=", "\"",
                                "'",       " ", "a", "<param ", "\xB0", "\xE6\x96\xB0", "=",      "x.swf\""};
  std::mt19937 rng(5);
  for (int i = 0; i < 4000; ++i) {
    std::string text;
    const size_t length = rng() % 120;
    while (text.size() < length) text += pieces[rng() % std::size(pieces)];
    ExpectSame(text, "flash soup " + std::to_string(i));
    if (HasFailure()) return;
  }
}

// Whole tags and rules with a few broken pieces among them: most of these
// texts have no marker inside another marker's unit, so the walk takes its
// short way, and the pieces that begin a marker ("<im", "backgr") or break
// one test where it must not.
TEST(EngineDifferentialTest, MostlyWellFormedSoups) {
  const char* const pieces[] = {"<img src=\"a.gif\">",
                                "<IMG src=\"a.gif\">",
                                "<img src=a.gif>",
                                "<td background=\"c.gif\">",
                                "<link href=\"g.css\">",
                                "<script src=\"h.js\">",
                                "{background:url(f.png)}",
                                "url(\"e.png\")",
                                "@import url(\"i.css\");",
                                "<embed src=\"m.swf\">",
                                "value=\"n.swf\"",
                                "</td>",
                                "<p>",
                                " ",
                                "x",
                                "\xE6\x96\xB0",
                                "\xB0\x3E",
                                "<im",
                                "g ",
                                "g src=\"b.gif\">",
                                "backgr",
                                "ound=\"d.gif\" ",
                                "<lin",
                                "k ",
                                "@imp",
                                "ort ",
                                "<",
                                ">",
                                "{",
                                "}",
                                ";",
                                "'",
                                "\""};
  // The first pieces are whole; a soup draws from the first few.
  ExpectSameOnPrefixSoups(pieces, 11, "well-formed soup ");
}

// The attribute pass of the background collector repairs only the tags that
// could hold background=, unless a value runs out of its tag or the link walk
// over those tags is not flat. These cases and soups reach each of those
// turns: spaced and full-width-spaced attribute names, values that run into
// later tags, and markers that form across a removed link.
TEST(EngineDifferentialTest, BackgroundAttributeTags) {
  const char* const cases[] = {
      "{x}<body background=\"a<p></td>",
      "{x}<td back ground=a.gif><p>",
      "{x}<td background\xE3\x80\x80=a.gif><p>",
      "{x}<td background\xA1\xA1=a.gif><p background=\xB0\xB0>",
      "Backgr<td background=c.gif><p>background=\"<TD BACKGROUND='c.gif'><b =background\"<p>background=\"",
      // background= only forms once "<y>" is cut out of the middle.
      "background<y><x backgr<y>ound=a.gif>",
  };
  for (const char* text : cases) ExpectSame(text, text);

  const char* const pieces[] = {"<td background=\"c.gif\">",
                                "<TD BACKGROUND='c.gif'>",
                                "<td background=c.gif>",
                                "background",
                                "back ground",
                                "Backgr",
                                "ound",
                                "=",
                                "\"",
                                "'",
                                " ",
                                "\xE3\x80\x80",
                                "\xA1\xA1",
                                "<",
                                ">",
                                "x",
                                "\xB0",
                                "\xE3",
                                "<p>",
                                "</td>",
                                "background=\"",
                                "{background:url(f.png)}",
                                "\xE4\xB8\xAD"};
  ExpectSameOnPrefixSoups(pieces, 3, "background soup ");
}

// Pages shaped like real ones: tags with quoted, single-quoted and bare
// values, repeated tags, style blocks and attributes, text between.
std::string GeneratedPage(std::mt19937& rng, bool gbk) {
  static const char* const kTags[] = {
      "<img src=\"i/%.gif\">",
      "<IMG SRC=i/%.png alt=x>",
      "<img src='i/%.jpg' width=1>",
      "<link rel=stylesheet href=\"c/%.css\">",
      "<link href=c/%.css?v=1 rel=stylesheet>",
      "<script src=\"j/%.js\"></script>",
      "<script>var a='<img src=\"s%.gif\">';</script>",
      "<td background=\"b/%.gif\">",
      "<div style=\"background:url(u/%.png)\">",
      "<style>.a%{background:url('p/%.png')}</style>",
      "<embed src=\"f/%.swf\">",
      "<param name=movie value=\"f/%.swf\">",
      "<a href=\"p%.html\">",
      "<base href=\"http://other.test/base/\">",
      "</div>",
      "<br>",
      "<p>",
      "</td>",
      "{",
      "}",
  };
  const std::string text_piece = gbk ? "\xC4\xE3\xBA\xC3 " : "\xE6\x96\xB0\xE9\x97\xBB ";
  std::string page = "<html><head><title>t</title></head><body>";
  const size_t tags = 20 + rng() % 200;
  for (size_t i = 0; i < tags; ++i) {
    std::string tag = kTags[rng() % std::size(kTags)];
    const std::string id = std::to_string(rng() % 12);  // small, so tags repeat
    for (size_t at = tag.find('%'); at != std::string::npos; at = tag.find('%', at + id.size())) {
      tag.replace(at, 1, id);
    }
    page += tag;
    if (rng() % 3 == 0) page += text_piece;
  }
  return page + "</body></html>";
}

TEST(EngineDifferentialTest, GeneratedPagesInBothCodePages) {
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; ++i) {
    const bool gbk = i % 2 == 1;
    const std::string page = GeneratedPage(rng, gbk);
    ASSERT_EQ(DetectCodePage(page), gbk ? CodePage::kGbk : CodePage::kUtf8);
    ExpectSame(page, "generated " + std::to_string(i));
    if (HasFailure()) return;
  }
}

std::vector<fs::path> FilesUnder(const std::vector<std::string>& roots) {
  std::vector<fs::path> files;
  for (const std::string& root : roots) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
      if (!entry.is_regular_file()) continue;
      const std::string ext = entry.path().extension().string();
      if (root.find("fuzz") != std::string::npos || ext == ".html" || ext == ".htm" || ext == ".css" ||
          ext == ".js") {
        files.push_back(entry.path());
      }
    }
  }
  return files;
}

TEST(EngineDifferentialTest, FuzzInputsAndTestPages) {
  const std::vector<fs::path> files =
      FilesUnder({VANTOREL_FUZZ_SEEDS_DIR, VANTOREL_FIXTURES_DIR, VANTOREL_SITES_DIR});
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ExpectSame(TextFromBytes(bytes), file.string());
  }
}

}  // namespace
}  // namespace vantorel
