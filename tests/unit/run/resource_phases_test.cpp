#include "run/resource_phases.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "paths/local_path.h"
#include "run/run_state.h"
#include "state/status.h"
#include "support/test_support.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

class SaveFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { state_.settings.save_dir = dir_.path() + "/"; }
  // Maps `address` and makes its folder as a save does.
  std::string Save(int32_t layout, const std::string& address) {
    state_.settings.layout = layout;
    const std::string local = LocalPathOf(address, layout);
    EnsureSaveFolder(state_, local);
    return local;
  }
  test::TempDir dir_;
  RunState state_;
};

TEST_F(SaveFolderTest, ByWebPathMakesEachFolderOncePerRun) {
  EXPECT_EQ(Save(kByWebPath, "http://h.com/a/b/c/x.png"), "c/x.png");
  EXPECT_EQ(Save(kByWebPath, "http://h.com/x.png"), "x.png");
  EXPECT_EQ(Save(kByWebPath, "http://a.com/x/img/1.png"), "img/1.png");
  EXPECT_EQ(Save(kByWebPath, "http://b.com/y/img/2.png"), "img/2.png");
  EXPECT_EQ(Save(kByWebPath, "http://b.com/Img/3.png"), "Img/3.png");
  EXPECT_EQ(Save(kByWebPath, "http://b.com/im/4.png"), "im/4.png");
  // Letter case counts: "Img" is a folder of its own; "im" is no part of "img".
  EXPECT_EQ(state_.found.created_folders, (std::set<std::string>{"c", "img", "Img", "im"}));
  for (const char* folder : {"c", "img", "Img", "im"}) EXPECT_TRUE(fs::is_directory(dir_ / folder)) << folder;

  // A folder already made in this run is not made again, even when it is gone.
  fs::remove(dir_ / "img");
  EXPECT_EQ(Save(kByWebPath, "http://a.com/img/5.png"), "img/5.png");
  EXPECT_FALSE(fs::exists(dir_ / "img"));
  EXPECT_EQ(state_.found.created_folders.size(), 4u);
}

TEST_F(SaveFolderTest, ByFileTypeMakesNoFolder) {
  EXPECT_EQ(Save(kByFileType, "http://h.com/img/logo.PNG?v=2"), "images/logo.PNG");
  EXPECT_TRUE(state_.found.created_folders.empty());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 0);
}

TEST(AddMappingEntry, TheSameFileTwiceGetsTwoEntries) {
  RunState state;
  AddMappingEntry(state, "a", "b");
  AddMappingEntry(state, "a", "b");
  EXPECT_EQ(state.found.mapping_log, MappingEntry("a", "b") + MappingEntry("a", "b"));
}

// Localisation of the saved files: what is read and written, and a status
// line for each file in order.
class LocaliseSavedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    page_ = dir_ / "index.html";
    state_.control.host = &host_;
    state_.settings.save_path = page_;
    state_.settings.save_dir = dir_.path() + "/";
    state_.settings.page_base = "http://h.com/news/";
  }
  std::string Line(const std::string& path) { return "#开始本地化文件： " + path + "\r\n"; }

  test::TempDir dir_;
  test::FakeHost host_;
  RunState state_;
  std::string page_;
};

TEST_F(LocaliseSavedFilesTest, PageWithItsBaseTagAndLinks) {
  state_.settings.layout = kByFileType;
  state_.found.base_href = "http://h.com/news/";
  state_.found.page_links = {"img/a.gif"};
  test::WriteFile(page_, "<base href=\"http://h.com/news/\">\n\n<img src=\"IMG/A.GIF\">\n");
  LocaliseSavedFiles(state_, {});
  EXPECT_EQ(test::ReadFile(page_), "\r\n<img src=\"images/a.gif\">\r\n");
  EXPECT_EQ(host_.Transcript(), Line(page_));
}

// A stylesheet in a folder below SaveDir reaches the local copies through
// "../"; one saved directly in SaveDir must not climb out of it.
TEST_F(LocaliseSavedFilesTest, StylesheetsAtEitherDepth) {
  state_.settings.layout = kByWebPath;
  state_.settings.page_base = "http://h.com/";
  RunFindings& found = state_.found;
  found.css_image_links = {"/static/pics/bg.png", "*.png", "", "b.gif"};
  found.css_image_urls = {"http://h.com/static/pics/bg.png", "http://h.com/css/*.png", "http://h.com/css/",
                          "http://h.com/img/b.gif"};
  found.css_import_links = {"more.css"};
  found.css_import_urls = {"http://h.com/css/more.css"};
  fs::create_directory(dir_ / "css");
  test::WriteFile(page_, "<p>\n");
  test::WriteFile(dir_ / "css/a.css",
                  "body{background:url(/static/pics/bg.png)}\n\n.x{background:url(*.png)}\n"
                  "@import \"more.css\";\n.y{background:url('B.GIF?v=1')}\n");
  test::WriteFile(dir_ / "root.css",
                  "a{background:url(/static/pics/bg.png)}\r\n\r\nb{background:url(b.gif)}");

  LocaliseSavedFiles(state_, {"http://h.com/css/a.css", "http://h.com/root.css"});

  EXPECT_EQ(test::ReadFile(dir_ / "css/a.css"),
            "body{background:url(../pics/bg.png)}\r\n.x{background:url(*.png)}\r\n"
            "@import \"../css/more.css\";\r\n.y{background:url('../img/b.gif?v=1')}\r\n");
  EXPECT_EQ(test::ReadFile(dir_ / "root.css"),
            "a{background:url(pics/bg.png)}\r\nb{background:url(img/b.gif)}");
  EXPECT_EQ(test::ReadFile(page_), "<p>\r\n");
  EXPECT_EQ(host_.Transcript(), Line(page_) + Line(dir_ / "css/a.css") + Line(dir_ / "root.css"));
  // Localising makes no folder: the links' folders were never saved to.
  EXPECT_FALSE(fs::exists(dir_ / "pics"));
  EXPECT_FALSE(fs::exists(dir_ / "img"));
}

// A file that cannot be read or written says so and is not created; the
// step goes on with the next file.
TEST_F(LocaliseSavedFilesTest, FilesThatCannotBeReadOrWrittenSaySo) {
  state_.settings.layout = kByFileType;
  fs::create_directory(dir_ / "css");
  test::WriteFile(page_, "");
  fs::create_directory(dir_ / "elsewhere");
  fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "js");
  test::WriteFile(dir_ / "elsewhere/a.js", "var a;\n");
  state_.found.downloaded_scripts = {dir_ / "js/a.js"};
  LocaliseSavedFiles(state_, {"http://h.com/gone.css"});
  EXPECT_FALSE(fs::exists(dir_ / "css/gone.css"));
  EXPECT_EQ(test::ReadFile(dir_ / "elsewhere/a.js"), "var a;\n");
  EXPECT_EQ(host_.Transcript(), Line(page_) + Line(dir_ / "css/gone.css") + "#" + dir_ / "css/gone.css" +
                                    " 本地化失败：无法读取文件\r\n" + Line(dir_ / "js/a.js") + "#" +
                                    dir_ / "js/a.js" + " 本地化失败：不安全的路径\r\n");
}

// Scanning stops at a zero byte, the rewrite does not: everything from the
// zero byte on is written back unchanged.
TEST_F(LocaliseSavedFilesTest, BytesAfterAZeroByteAreKept) {
  state_.settings.layout = kByFileType;
  static const char kUtf16[] = "\xff\xfe<\0h\0t\0m\0l\0>\0\n\0\n\0";
  const std::string utf16(kUtf16, sizeof kUtf16 - 1);
  test::WriteFile(page_, utf16);
  fs::create_directory(dir_ / "css");
  const std::string sheet("a{}\n\nb{}\0\n\nrest", 16);
  test::WriteFile(dir_ / "css/a.css", sheet);
  LocaliseSavedFiles(state_, {"http://h.com/a.css"});
  EXPECT_EQ(test::ReadFile(page_), utf16);
  EXPECT_EQ(test::ReadFile(dir_ / "css/a.css"), std::string("a{}\r\nb{}\0\n\nrest", 16));
}

TEST_F(LocaliseSavedFilesTest, ScriptsGetThePageFormsOfTheirImageLinksAndKeepEmptyLines) {
  state_.settings.layout = kByFileType;
  state_.settings.page_base = "http://h.com/";
  fs::create_directory(dir_ / "js");
  const std::string a = dir_ / "js/a.js";
  const std::string b = dir_ / "js/b.js";
  test::WriteFile(page_, "");
  test::WriteFile(a, "var a='<img src=\"img/x.gif\">';\n\nvar b=\"IMG/X.GIF\";\r\nvar c='/img/x.gif';\n");
  test::WriteFile(b, "nothing here\n");
  state_.found.script_image_links = {"img/x.gif"};
  state_.found.downloaded_scripts = {a, b, a};

  LocaliseSavedFiles(state_, {});

  EXPECT_EQ(test::ReadFile(a),
            "var a='<img src=\"images/x.gif\">';\r\n\r\nvar b=\"images/x.gif\";\r\nvar c='/img/x.gif';\r\n");
  EXPECT_EQ(test::ReadFile(b), "nothing here\r\n");
  EXPECT_EQ(host_.Transcript(), Line(page_) + Line(a) + Line(b) + Line(a));
}

TEST_F(LocaliseSavedFilesTest, NoScriptsNoScriptLine) {
  state_.settings.layout = kByFileType;
  state_.found.script_image_links = {"img/x.gif"};
  test::WriteFile(page_, "");
  LocaliseSavedFiles(state_, {});
  EXPECT_EQ(host_.Transcript(), Line(page_));
}

}  // namespace
}  // namespace vantorel
