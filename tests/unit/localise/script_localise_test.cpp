#include "localise/script_localise.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "run/run_state.h"
#include "support/test_support.h"

namespace vantorel {
namespace {

class LocaliseScriptsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_.host = &host_;
    state_.save_dir = dir_.path() + "/";
    state_.page_base = "http://h.com/";
    state_.save_layout = kByFileType;
    std::filesystem::create_directory(dir_ / "js");
  }
  test::TempDir dir_;
  test::FakeHost host_;
  RunState state_;
};

TEST_F(LocaliseScriptsTest, ImageLinksGetThePageFormsAndEmptyLinesStay) {
  const std::string a = dir_ / "js/a.js";
  const std::string b = dir_ / "js/b.js";
  test::WriteFile(a, "var a='<img src=\"img/x.gif\">';\n\nvar b=\"IMG/X.GIF\";\r\nvar c='/img/x.gif';\n");
  test::WriteFile(b, "nothing here\n");
  state_.script_image_links = {"img/x.gif"};
  state_.downloaded_scripts = {a, b, a};

  LocaliseScripts(state_);

  EXPECT_EQ(test::ReadFile(a),
            "var a='<img src=\"images/x.gif\">';\r\n\r\nvar b=\"images/x.gif\";\r\nvar c='/img/x.gif';\r\n");
  EXPECT_EQ(test::ReadFile(b), "nothing here\r\n");
  EXPECT_EQ(host_.Transcript(), "#开始本地化文件： " + a + "\r\n#开始本地化文件： " + b +
                                    "\r\n#开始本地化文件： " + a + "\r\n");
}

TEST_F(LocaliseScriptsTest, NoScriptsNoStatusLine) {
  state_.script_image_links = {"img/x.gif"};
  LocaliseScripts(state_);
  EXPECT_EQ(host_.Transcript(), "");
}

}  // namespace
}  // namespace vantorel
