/*
 * Follows a start from the typed address to the running worker: completing the scheme, deriving
 * the page's folder, making the save folders, then StartRun itself, which trims the address box
 * and may refuse. The helpers are tested on their own with tables; the StartRun tests use a
 * FakeHost, whose fields stand for the front end's boxes and whose messages are kept for checking.
 * After a successful start, WaitForRun has to come before the test ends, because the worker works
 * with the test's local state and host.
 */
#include "run/run_control.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "run/run_state.h"
#include "support/test_support.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

// An address that contains a page word such as "htm", "php" or "asp", in any letter case and at
// any position, is cut after its last slash. Without such a word it counts as a folder and gets a
// closing slash if it lacks one. So "/php/news" is cut to "/php/", while "/a/pic.gif" becomes
// "/a/pic.gif/".
TEST(DerivePageBase, FolderOfThePageAddress) {
  struct Case {
    const char* name;
    const char* address;
    const char* expected;
  } cases[] = {
      {"page name", "http://h.com/a/page.html", "http://h.com/a/"},
      {"extension in capitals", "http://h.com/a/PAGE.HTM", "http://h.com/a/"},
      {"query without slash", "http://h.com/a/p.php?id=1", "http://h.com/a/"},
      {"aspx and jsp", "http://h.com/x/y.aspx", "http://h.com/x/"},
      {"ends in slash", "http://h.com/a/", "http://h.com/a/"},
      {"bare host", "http://h.com", "http://h.com/"},
      {"folder without dot", "http://h.com/news", "http://h.com/news/"},
      {"word inside the path", "http://h.com/php/news", "http://h.com/php/"},
      {"shtml contains htm", "http://h.com/a/x.shtml", "http://h.com/a/"},
      {"slash in the query decides", "http://h.com/a/p.asp?u=/b/c", "http://h.com/a/p.asp?u=/b/"},
      {"image name is taken for a folder", "http://h.com/a/pic.gif", "http://h.com/a/pic.gif/"},
      {"page without any slash", "index.html", ""},
      {"no dot and no slash", "abc", "abc/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DerivePageBase(c.address), c.expected);
  }
}

TEST(WithDefaultScheme, AnAddressWithoutSchemeGetsHttp) {
  struct Case {
    const char* address;
    const char* expected;
  } cases[] = {
      {"example.com/page.html", "http://example.com/page.html"},
      {"localhost:8080/x", "http://localhost:8080/x"},
      {"127.0.0.1", "http://127.0.0.1"},
      {"http://h.com/", "http://h.com/"},
      {"HTTPS://h.com/", "HTTPS://h.com/"},
      {"ftp://h.com/a", "ftp://h.com/a"},  // a scheme of its own: refused later as 不支持的地址
      {"//h.com/a", "http:////h.com/a"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(WithDefaultScheme(c.address), c.expected);
  }
}

// save_dir is the part of save_path up to and including its last slash. One state goes through
// several calls, so each call must replace the save_dir left by the one before.
TEST(PrepareSaveFolders, SaveDirAndTypeFolders) {
  test::TempDir dir;
  RunState state;
  RunSettings& settings = state.settings;

  settings.save_path = dir / "index.html";
  settings.layout = kByFileType;
  PrepareSaveFolders(state);
  EXPECT_EQ(settings.save_dir, dir.path() + "/");
  for (const char* folder : {"css", "images", "js", "swf", "other"}) {
    EXPECT_TRUE(fs::is_directory(dir / folder)) << folder;
  }
  PrepareSaveFolders(state);  // existing folders are passed over
  EXPECT_TRUE(fs::is_directory(dir / "css"));

  test::TempDir web;
  settings.save_path = web / "page.html";
  settings.layout = kByWebPath;
  PrepareSaveFolders(state);
  EXPECT_EQ(settings.save_dir, web.path() + "/");
  EXPECT_TRUE(test::ListFiles(web.path()).empty());
  // ListFiles names files, not empty folders, so the folder itself is counted too: this layout
  // makes folders later, as files are saved.
  EXPECT_EQ(std::distance(fs::directory_iterator(web.path()), fs::directory_iterator()), 0);

  settings.save_path = "index.html";
  PrepareSaveFolders(state);
  // A bare file name has no slash to cut at, so the folder of the previous call must give way to
  // an empty one.
  EXPECT_EQ(settings.save_dir, "");

  // A save folder that does not exist: one level only, nothing is created.
  settings.save_path = dir / "missing/deeper/index.html";
  // The other layout makes no folders at this point, so the check below would prove nothing with
  // it.
  settings.layout = kByFileType;
  PrepareSaveFolders(state);
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(StartRun, RefusesAnEmptyAddressAfterTrimming) {
  struct Case {
    const char* name;
    const char* typed;
    const char* box_after;
  } cases[] = {
      {"empty", "", ""},
      {"spaces only", "   ", ""},
      {"bare scheme with spaces", "  http://  ", "http://"},
      {"full-width spaces", "\xE3\x80\x80http://\xE3\x80\x80", "http://"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::FakeHost host;
    RunState state;
    // This layout makes the type folders on a start, so a missing "css" shows that the refusal
    // came before any folder was made.
    state.options.layout = kByFileType;
    host.page_url = c.typed;
    host.save_file_path = dir / "index.html";
    EXPECT_EQ(StartRun(state, host), StartResult::kEmptyAddress);
    EXPECT_EQ(host.page_url, c.box_after);
    EXPECT_EQ(host.messages, std::vector<std::string>{"提示|请输入欲下载的网页地址！"});
    EXPECT_FALSE(state.control.worker.joinable());
    EXPECT_FALSE(fs::exists(dir / "css"));
  }
  // Capitals are not the bare "http://" and pass.
  test::FakeHost host;
  RunState state;
  host.page_url = "HTTP://";
  host.save_file_path = "";
  EXPECT_EQ(StartRun(state, host), StartResult::kStarted);
  WaitForRun(state);
}

TEST(StartRun, SetsPageBaseAndRefusesASecondStartWhileRunning) {
  test::LoopbackServer site;
  // Holds back the server's answer, so the first run is sure to be going when the second start is
  // tried.
  std::atomic<bool> release{false};
  site.server.Get("/slow/page.html", [&](const httplib::Request&, httplib::Response& res) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    res.set_content("<html></html>", "text/html");
  });
  site.Start();
  test::TempDir dir;
  test::FakeHost host;
  RunState state;
  host.page_url = "  " + site.Url("/slow/page.html") + " ";
  host.save_file_path = dir / "index.html";

  ASSERT_EQ(StartRun(state, host), StartResult::kStarted);
  EXPECT_EQ(host.page_url, site.Url("/slow/page.html"));
  EXPECT_EQ(state.settings.page_base, site.Url("/slow/"));
  EXPECT_EQ(state.settings.page_url, site.Url("/slow/page.html"));
  EXPECT_EQ(StartRun(state, host), StartResult::kBusy);
  // Must come before WaitForRun: the worker waits for the answer and the answer waits for this
  // flag, so the test would hang.
  release = true;
  WaitForRun(state);
  EXPECT_TRUE(host.Ended());
  EXPECT_FALSE(state.control.running);
  // Once ended, a new run may start.
  EXPECT_EQ(StartRun(state, host), StartResult::kStarted);
  // The flag is still set, so this run gets its answer at once.
  WaitForRun(state);
}

}  // namespace
}  // namespace vantorel
