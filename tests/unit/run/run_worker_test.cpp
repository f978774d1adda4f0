/*
 * Lets the worker run against a loopback server and checks what it leaves on disk, in the mapping
 * log and in the status text. Most tests fill the host's boxes, start a run, wait for its end and
 * then read the results; one calls DownloadPage directly on the test's own thread. Where something
 * has to happen during a run, a slow or held-back answer keeps the worker busy meanwhile. Reusing
 * one state and host for two runs shows what is replaced and what adds up.
 */
#include <gtest/gtest.h>

#include "run/run_control.h"
#include "run/run_state.h"
#include "services/file_store.h"
#include "state/status.h"
#include "support/test_support.h"

namespace vantorel {
namespace {

// The transcript is read after the wait, when the worker has stopped adding to it. It holds the
// text of every run on this host, not of the last one alone. EXPECT is used because a fatal ASSERT
// needs a function returning void.
std::string RunOnce(RunState& state, test::FakeHost& host) {
  EXPECT_EQ(StartRun(state, host), StartResult::kStarted);
  WaitForRun(state);
  return host.Transcript();
}

TEST(DownloadPage, WritesTheBodyByteForByteWithItsMappingEntry) {
  // The length is given because the body holds a zero byte, at which a plain C string would end: 8
  // bytes before it, the zero itself and 14 after make 23.
  const std::string body("<html>\r\n\0binary\xff</html>", 23);
  test::LoopbackServer site;
  site.server.Get("/a.html", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "text/html");
  });
  site.Start();
  test::TempDir dir;
  test::FakeHost host;
  RunState state;
  // StartRun is not called here, so the host, address and save path have to be set by hand before
  // the download.
  state.control.host = &host;
  state.settings.page_url = site.Url("/a.html");
  state.settings.save_path = dir / "a.html";
  DownloadPage(state);
  EXPECT_EQ(test::ReadFile(dir / "a.html"), body);
  EXPECT_EQ(state.found.mapping_log, MappingEntry(site.Url("/a.html"), dir / "a.html"));
  EXPECT_EQ(host.Transcript(), "#开始下载网页： " + site.Url("/a.html") + "\r\n#下载网页： " +
                                   site.Url("/a.html") + " 完成！\r\n");
}

// Both runs write to the same MappingLogPath(). Finding just the second entry at the end shows
// that the file is replaced, not appended to, and that the entries in memory start afresh as well.
TEST(RunWorker, TheMappingLogFileHoldsOnlyTheLastRun) {
  test::LoopbackServer site;
  for (const char* path : {"/a.html", "/b.html"}) {
    site.server.Get(path, [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<p>page</p>", "text/html");
    });
  }
  site.Start();

  test::TempDir dir;
  test::FakeHost host;
  RunState state;
  state.options.layout = kByFileType;
  host.write_mapping_log = true;
  host.page_url = site.Url("/a.html");
  host.save_file_path = dir / "a.html";
  RunOnce(state, host);
  EXPECT_EQ(test::ReadFile(MappingLogPath()), MappingEntry(site.Url("/a.html"), dir / "a.html"));

  host.page_url = site.Url("/b.html");
  host.save_file_path = dir / "b.html";
  std::string transcript = RunOnce(state, host);
  EXPECT_EQ(test::ReadFile(MappingLogPath()), MappingEntry(site.Url("/b.html"), dir / "b.html"));
  // The status box keeps both runs.
  EXPECT_EQ(transcript.find("程序开始运行..."), 0u);
  // The search starts at 1 to pass over the match at position 0, so a hit means that the second
  // run added its own opening line.
  EXPECT_NE(transcript.find("程序开始运行...", 1), std::string::npos);
  const std::string ending = "#正在写出对应日志文本。。。\r\n#运行完成！\r\n\r\n\r\n";
  // The last match has to begin exactly one ending's length before the end, which proves that
  // nothing follows it.
  EXPECT_EQ(transcript.rfind(ending), transcript.size() - ending.size());
}

// A 404 does not break off the run: its empty body is saved because no earlier copy exists, the
// mapping entry is made, and the closing line still comes.
TEST(RunWorker, AFailedPageStillLeavesAnEmptyFileAMappingEntryAndTheWholeTranscript) {
  test::LoopbackServer site;
  site.server.Get("/gone.html", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  site.Start();
  test::TempDir dir;
  test::FakeHost host;
  RunState state;
  host.page_url = site.Url("/gone.html");
  host.save_file_path = dir / "index.html";
  std::string transcript = RunOnce(state, host);
  EXPECT_EQ(test::ReadFile(dir / "index.html"), "");
  EXPECT_EQ(test::ListFiles(dir.path()), std::vector<std::string>{"index.html"});
  EXPECT_EQ(state.found.mapping_log, MappingEntry(site.Url("/gone.html"), dir / "index.html"));
  EXPECT_NE(transcript.find("#下载网页： " + site.Url("/gone.html") + " 失败：HTTP 404\r\n"),
            std::string::npos);
  EXPECT_NE(transcript.find("#运行完成！\r\n\r\n\r\n"), std::string::npos);
  EXPECT_EQ(transcript.find("正在写出对应日志"), std::string::npos);  // the box was not ticked
}

// The stop has to cut off a download in progress and then keep the later phases from starting.
TEST(RunWorker, StopRequestEndsTheRunWithoutFurtherDownloads) {
  test::LoopbackServer site;
  site.server.Get("/slow.html", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/html", [](size_t offset, httplib::DataSink& sink) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      sink.write("<img src=a.gif>", 15);
      // Each call sends 15 bytes after 50 ms, so reaching 100000 bytes takes about 6667 calls,
      // more than five minutes. The page therefore cannot finish before the stop.
      return offset < 100000;
    });
  });
  // Atomic because the server's thread counts and the test's thread reads.
  std::atomic<int> other_requests{0};
  site.server.Get("/a.gif", [&](const httplib::Request&, httplib::Response&) { ++other_requests; });
  site.Start();
  test::TempDir dir;
  test::FakeHost host;
  RunState state;
  host.page_url = site.Url("/slow.html");
  host.save_file_path = dir / "index.html";
  ASSERT_EQ(StartRun(state, host), StartResult::kStarted);
  // Time for the request to arrive and a few chunks to be sent, so that the stop meets a running
  // transfer.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  RequestStop(state);
  WaitForRun(state);
  EXPECT_TRUE(host.Ended());
  // The chunks already received name a.gif, so a worker that went on to scan them would have asked
  // for it.
  EXPECT_EQ(other_requests, 0);
  const std::string transcript = host.Transcript();
  EXPECT_EQ(transcript.find("运行完成！"), std::string::npos);
  const std::string ending = "#运行已停止！\r\n";
  EXPECT_EQ(transcript.rfind(ending), transcript.size() - ending.size()) << transcript;
  EXPECT_TRUE(state.record.stopped);
}

// The address, the save path and the log box are read once, at start: a
// front end that changes its boxes while the run goes changes nothing.
TEST(RunWorker, BoxesChangedDuringTheRunAreNotRead) {
  test::LoopbackServer site;
  std::atomic<bool> release{false};
  site.server.Get("/p/page.html", [&](const httplib::Request&, httplib::Response& res) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    res.set_content("<img src=\"a.gif\">", "text/html");
  });
  site.server.Get("/p/a.gif", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("GIF", "image/gif");
  });
  site.Start();
  test::TempDir dir;
  test::TempDir other;
  test::FakeHost host;
  RunState state;
  state.options.layout = kByFileType;
  host.page_url = site.Url("/p/page.html");
  host.save_file_path = dir / "index.html";
  ASSERT_EQ(StartRun(state, host), StartResult::kStarted);
  // The page's answer is still held back here. All boxes change before the release, so a worker
  // that read them again afterwards would pick up the new values and fail the checks below.
  host.page_url = site.Url("/elsewhere/x.html");
  host.save_file_path = other / "index.html";
  host.write_mapping_log = true;
  // With this layout the image would be saved as "p/a.gif"; finding "images/a.gif" shows that the
  // layout, too, was taken at the start.
  state.options.layout = kByWebPath;
  release = true;
  WaitForRun(state);

  EXPECT_EQ(test::ListFiles(dir.path()), (std::vector<std::string>{"images/a.gif", "index.html"}));
  EXPECT_EQ(test::ReadFile(dir / "index.html"), "<img src=\"images/a.gif\">");
  EXPECT_TRUE(test::ListFiles(other.path()).empty());
  const std::string transcript = host.Transcript();
  EXPECT_NE(transcript.find("#下载网页： " + site.Url("/p/page.html") + " 完成！"), std::string::npos);
  EXPECT_EQ(transcript.find("elsewhere"), std::string::npos);
  EXPECT_EQ(transcript.find("正在写出对应日志"), std::string::npos);
}

}  // namespace
}  // namespace vantorel
