#include "localise/page_localise.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "run/run_state.h"
#include "support/test_support.h"

namespace vantorel {
namespace {

class LocalisePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.save_file_path = dir_ / "index.html";
    state_.host = &host_;
    state_.save_dir = dir_.path() + "/";
    state_.page_base = "http://h.com/news/";
  }
  test::TempDir dir_;
  test::FakeHost host_;
  RunState state_;
};

TEST_F(LocalisePageTest, Page) {
  struct Case {
    const char* name;
    const char* base_href;
    std::vector<std::string> page_links;
    const char* page;
    const char* result;
  };
  const Case cases[] = {
      {"base tag removed with base href, query after a cut link kept",
       "http://h.com/news/",
       {"styles/site.css", "img/a.gif", "img/ab.gif"},
       "<html>\n<head>\n<BASE href=\"http://h.com/news/\">\n\n"
       "<link href=\"styles/site.css?v=3\" rel=stylesheet>\n</base>\n</head>\n"
       "<body><img src=\"IMG/A.GIF\"><img src='img/a b.gif'>\n\n\n</body>\n",
       "<html>\r\n<head>\r\n<link href=\"css/site.css?v=3\" rel=stylesheet>\r\n</head>\r\n"
       "<body><img src=\"images/a.gif\"><img src='img/a b.gif'>\r\n</body>\r\n"},
      {"base tag kept without base href",
       "",
       {"x.html"},
       "<base target=_top>\r\n\r\n<a href=\"x.html\">\r\n",
       "<base target=_top>\r\n<a href=\"other/x.html\">\r\n"},
      {"no page links: line ends, empty lines and base tag still treated",
       "http://b.com/",
       {},
       "<head><base href=\"http://b.com/\"></head>\n\n<img src=a.gif>\n",
       "<head></head>\r\n<img src=a.gif>\r\n"},
  };
  state_.save_layout = kByFileType;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_.base_href = c.base_href;
    state_.page_links = c.page_links;
    test::WriteFile(host_.save_file_path, c.page);
    LocalisePage(state_, {});
    EXPECT_EQ(test::ReadFile(host_.save_file_path), c.result);
  }
  EXPECT_EQ(host_.Transcript(), "#开始本地化文件： " + host_.save_file_path + "\r\n" + "#开始本地化文件： " +
                                    host_.save_file_path + "\r\n" + "#开始本地化文件： " +
                                    host_.save_file_path + "\r\n");
}

// A stylesheet in a folder below SaveDir reaches the local copies through
// "../"; one saved directly in SaveDir must not climb out of it.
TEST_F(LocalisePageTest, StylesheetsAtEitherDepth) {
  state_.save_layout = kByWebPath;
  state_.page_base = "http://h.com/";
  state_.css_image_links = {"/static/pics/bg.png", "*.png", "", "b.gif"};
  state_.css_image_urls = {"http://h.com/static/pics/bg.png", "http://h.com/css/*.png", "http://h.com/css/",
                           "http://h.com/img/b.gif"};
  state_.css_import_links = {"more.css"};
  state_.css_import_urls = {"http://h.com/css/more.css"};
  std::filesystem::create_directory(dir_ / "css");
  test::WriteFile(host_.save_file_path, "<p>\n");
  test::WriteFile(dir_ / "css/a.css",
                  "body{background:url(/static/pics/bg.png)}\n\n.x{background:url(*.png)}\n"
                  "@import \"more.css\";\n.y{background:url('B.GIF?v=1')}\n");
  test::WriteFile(dir_ / "root.css", "a{background:url(/static/pics/bg.png)}\r\n\r\nb{background:url(b.gif)}");

  LocalisePage(state_, {"http://h.com/css/a.css", "http://h.com/root.css"});

  EXPECT_EQ(test::ReadFile(dir_ / "css/a.css"),
            "body{background:url(../pics/bg.png)}\r\n.x{background:url(*.png)}\r\n"
            "@import \"../css/more.css\";\r\n.y{background:url('../img/b.gif?v=1')}\r\n");
  EXPECT_EQ(test::ReadFile(dir_ / "root.css"), "a{background:url(pics/bg.png)}\r\nb{background:url(img/b.gif)}");
  EXPECT_EQ(test::ReadFile(host_.save_file_path), "<p>\r\n");
  EXPECT_EQ(host_.Transcript(), "#开始本地化文件： " + host_.save_file_path + "\r\n" + "#开始本地化文件： " +
                                    (dir_ / "css/a.css") + "\r\n" + "#开始本地化文件： " + (dir_ / "root.css") +
                                    "\r\n");
}

TEST_F(LocalisePageTest, MissingStylesheetWrittenBackEmpty) {
  state_.save_layout = kByFileType;
  std::filesystem::create_directory(dir_ / "css");
  test::WriteFile(host_.save_file_path, "");
  LocalisePage(state_, {"http://h.com/gone.css"});
  EXPECT_TRUE(std::filesystem::exists(dir_ / "css/gone.css"));
  EXPECT_EQ(test::ReadFile(dir_ / "css/gone.css"), "");
}

}  // namespace
}  // namespace vantorel
