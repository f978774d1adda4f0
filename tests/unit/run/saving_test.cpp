/*
 * Checks the record a run keeps: an item for each download with its kind, phase, outcome, failure
 * class and login wall mark. The fixture serves a small site, Run starts a run and waits for it,
 * and Item then finds an entry by its address. A test that needs another page changes page_ before
 * calling Run. The last test needs no server: it feeds status lines to NotePhaseLine and checks
 * the kind and phase they set in state.saving, the same two values that the recorded items carry.
 */
#include "run/saving.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "run/run_control.h"
#include "run/run_state.h"
#include "state/status.h"
#include "support/test_support.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

// An array and not a pointer, so that sizeof gives its length for the byte count checked later.
const char kLoginPage[] = "<!DOCTYPE html><html><body><form action=/login>...</form></body></html>";

// A small site with one item of each outcome the record tells apart.
class RunRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto answer = [this](const char* path, int status, const char* type, std::string body) {
      // Status, type and body are captured by value, because the handler is called long after this
      // lambda has returned.
      site_.server.Get(path, [status, type, body](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, type);
      });
    };
    // Captures the fixture and not the text, so a page_ changed after SetUp is what the server
    // sends.
    site_.server.Get("/p/page.html", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(page_, "text/html");  // set before the run, read by the server's thread
    });
    // bg.png is named nowhere but in this stylesheet, so it can be found just by reading a.css,
    // and its item belongs to the stylesheet image phase.
    answer("/p/a.css", 200, "text/css", "b{background:url(bg.png)}");
    answer("/p/bg.png", 200, "image/png", "PNG");
    answer("/p/s.js", 200, "application/javascript", "var s;");
    answer("/p/ok.gif", 200, "image/gif", "GIF89a");
    answer("/p/gone.gif", 404, "text/html", "<html>not here</html>");
    answer("/p/denied.gif", 403, "text/html", "no");
    answer("/p/wall.gif", 200, "text/html", kLoginPage);
    // The same login page under a neutral content type: here the bytes, not the header, have to
    // give it away.
    answer("/p/sniffed.gif", 200, "application/octet-stream", kLoginPage);
    site_.Start();
    host_.page_url = site_.Url("/p/page.html");
    host_.save_file_path = dir_ / "index.html";
    state_.options.layout = kByFileType;
  }
  void Run() {
    // A failed ASSERT leaves Run but not the test that called it, so the checks after Run still go
    // ahead.
    ASSERT_EQ(StartRun(state_, host_), StartResult::kStarted);
    WaitForRun(state_);
  }
  // Returns null when the address is not in the record, so tests check the result before using it.
  // The pointer leads into record.items and holds until that list changes, for example through
  // another run.
  const RecordItem* Item(const std::string& path) {
    for (const RecordItem& item : state_.record.items)
      if (item.address == site_.Url(path)) return &item;
    return nullptr;
  }

  // Declared before site_ and so destroyed after it, since members go in reverse order: the text
  // outlives the server whose handler reads it.
  std::string page_ =
      "<link rel=stylesheet href=a.css><script src=s.js></script><img src=ok.gif><img src=gone.gif>"
      "<img src=denied.gif><img src=wall.gif><img src=sniffed.gif>";
  test::LoopbackServer site_;
  test::TempDir dir_;
  test::FakeHost host_;
  RunState state_;
};

// Outcome and login wall are independent of each other. wall.gif is saved with status 200 and
// still marked, denied.gif fails with 403 and is marked, and gone.gif fails with 404 without a
// mark.
TEST_F(RunRecordTest, EveryItemWithItsKindPhaseOutcomeAndLoginWall) {
  Run();
  EXPECT_EQ(state_.record.page_url, site_.Url("/p/page.html"));
  EXPECT_EQ(state_.record.save_path, dir_ / "index.html");
  EXPECT_FALSE(state_.record.stopped);
  struct Case {
    const char* path;
    ItemKind kind;
    const char* phase;
    ItemOutcome outcome;
    FailureClass failure;
    long status;
    bool login_wall;
    const char* local;  // below the save folder, empty when nothing is there
  } cases[] = {
      {"/p/s.js", ItemKind::kScript, "开始下载JS文件...", ItemOutcome::kSaved, FailureClass::kNone, 200,
       false, "js/s.js"},
      {"/p/a.css", ItemKind::kStylesheet, "开始下载CSS文件...", ItemOutcome::kSaved, FailureClass::kNone, 200,
       false, "css/a.css"},
      {"/p/ok.gif", ItemKind::kImage, "开始下载IMG图片...", ItemOutcome::kSaved, FailureClass::kNone, 200,
       false, "images/ok.gif"},
      // An error page is still saved when no earlier copy is there.
      {"/p/gone.gif", ItemKind::kImage, "开始下载IMG图片...", ItemOutcome::kFailed, FailureClass::kServer,
       404, false, "images/gone.gif"},
      {"/p/denied.gif", ItemKind::kImage, "开始下载IMG图片...", ItemOutcome::kFailed, FailureClass::kServer,
       403, true, "images/denied.gif"},
      {"/p/wall.gif", ItemKind::kImage, "开始下载IMG图片...", ItemOutcome::kSaved, FailureClass::kNone, 200,
       true, "images/wall.gif"},
      // Streamed to disk: the first bytes are read back from the saved file.
      {"/p/sniffed.gif", ItemKind::kImage, "开始下载IMG图片...", ItemOutcome::kSaved, FailureClass::kNone,
       200, true, "images/sniffed.gif"},
      {"/p/bg.png", ItemKind::kStylesheetImage, "开始下载CSS文件内背景图片...", ItemOutcome::kSaved,
       FailureClass::kNone, 200, false, "images/bg.png"},
  };
  // Eight rows and the page make nine items. The exact count catches a download recorded twice or
  // one that no row expects, which the lookups by address would miss.
  ASSERT_EQ(state_.record.items.size(), 1 + std::size(cases));
  // The page is fetched first, since its links are not known before, and so it is the first item.
  const RecordItem& page = state_.record.items[0];
  EXPECT_EQ(page.kind, ItemKind::kPage);
  EXPECT_EQ(page.outcome, ItemOutcome::kSaved);
  EXPECT_EQ(page.local_path, dir_ / "index.html");
  EXPECT_EQ(page.content_type, "text/html");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const RecordItem* item = Item(c.path);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->kind, c.kind);
    EXPECT_EQ(item->phase, c.phase);
    EXPECT_EQ(item->outcome, c.outcome);
    EXPECT_EQ(item->failure, c.failure);
    EXPECT_EQ(item->http_status, c.status);
    EXPECT_EQ(item->login_wall, c.login_wall);
    // The first character tells whether a path is expected; an empty one must give an empty
    // local_path, not the save folder.
    EXPECT_EQ(item->local_path, *c.local ? dir_ / c.local : "");
    if (c.outcome == ItemOutcome::kFailed) {
      EXPECT_EQ(item->reason, "HTTP " + std::to_string(c.status));
    }
  }
  // sizeof also counts the closing zero, which is not sent, hence the 1 taken off.
  EXPECT_EQ(Item("/p/wall.gif")->bytes, sizeof(kLoginPage) - 1);
}

TEST_F(RunRecordTest, ASaveFailureIsItsOwnClassWithItsLine) {
  // The image's name is taken by a folder: the download works, the save not.
  page_ = "<img src=ok.gif>";
  // Made before the run, together with its parent "images"; the run passes over type folders that
  // already exist.
  fs::create_directories(dir_ / "images/ok.gif");
  Run();
  const RecordItem* item = Item("/p/ok.gif");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->outcome, ItemOutcome::kFailed);
  // The server answered with 200, so this is neither a server nor a network failure.
  EXPECT_EQ(item->failure, FailureClass::kSave);
  EXPECT_EQ(item->reason, "路径被文件夹占用");
  // Unlike the 404 image, whose error page is on disk, nothing was written here, so the item names
  // no file.
  EXPECT_EQ(item->local_path, "");
  const std::string transcript = host_.Transcript();
  EXPECT_NE(transcript.find("#" + site_.Url("/p/ok.gif") + " 保存失败：路径被文件夹占用\r\n"),
            std::string::npos)
      << transcript;
  // No mapping entry claims a file that is not there.
  EXPECT_EQ(state_.found.mapping_log.find("ok.gif"), std::string::npos);
}

// A run whose downloads fail keeps the files of an earlier good run: the
// page and its image as they were, not localised again.
TEST_F(RunRecordTest, AFailedRerunKeepsTheEarlierCopy) {
  page_ = "<img src=ok.gif>";
  Run();
  const std::string good_page = test::ReadFile(dir_ / "index.html");
  // The rewritten link proves that the first run was a good one; without that, the comparisons
  // below would mean nothing.
  ASSERT_EQ(good_page, "<img src=images/ok.gif>");
  // With the server gone no HTTP answer comes at all, which is why the failure below is of the
  // network class and not the server class.
  site_.server.stop();
  host_.page_url = "http://127.0.0.1:" + std::to_string(site_.port()) + "/p/page.html";
  // Emptied so that the count below covers the second run alone.
  state_.record = RunRecord();
  Run();
  EXPECT_EQ(test::ReadFile(dir_ / "index.html"), good_page);
  EXPECT_EQ(test::ReadFile(dir_ / "images/ok.gif"), "GIF89a");
  // The page is the one item: after its failure the image was not tried again, although the kept
  // page still names it.
  ASSERT_EQ(state_.record.items.size(), 1u);
  EXPECT_EQ(state_.record.items[0].failure, FailureClass::kNetwork);
}

// The whole line decides, not a word in it: two lines that begin with "开始下载CSS文件内" give a
// stylesheet and a stylesheet image. The leading arrow stays in the phase, and a download phase
// missing from the table becomes kOther instead of keeping the kind before it.
TEST(NotePhaseLine, PhasesNameTheirKind) {
  struct Case {
    const char* line;
    ItemKind kind;
    const char* phase;
  } cases[] = {
      {"开始下载IMG图片...", ItemKind::kImage, "开始下载IMG图片..."},
      {"开始获取IMG文件地址，如果网页较大，请耐心等待！", ItemKind::kImage,
       "开始下载IMG图片..."},  // no download phase
      {"开始下载CSS文件内载入的CSS文件...", ItemKind::kStylesheet, "开始下载CSS文件内载入的CSS文件..."},
      {"---->开始下载JS文件内的图片...", ItemKind::kImage, "---->开始下载JS文件内的图片..."},
      {"开始下载网页背景图片...", ItemKind::kBackground, "开始下载网页背景图片..."},
      {"开始下载SWF文件...", ItemKind::kFlash, "开始下载SWF文件..."},
      {"开始下载CSS文件内背景图片...", ItemKind::kStylesheetImage, "开始下载CSS文件内背景图片..."},
      {"开始下载图标...", ItemKind::kOther, "开始下载图标..."},  // a phase the table does not name
  };
  // Shared by all rows, so their order matters: the second line starts no download and must leave
  // the image phase set by the first.
  RunState state;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    NotePhaseLine(state, c.line);
    EXPECT_EQ(state.saving.kind, c.kind);
    EXPECT_EQ(state.saving.phase, c.phase);
  }
}

}  // namespace
}  // namespace vantorel
