// Whole runs of the vantorel-cli program against loopback sites.
#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "run/status.h"
#include "support/test_support.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
using test::RunCommand;

// The transcript of a run of a page in which no link is found.
std::string NoLinkTranscript(const std::string& url, const std::string& save_path, const std::string& page_line,
                             bool with_log) {
  std::string t = "程序开始运行...\r\n";
  for (const std::string& m : {
           "开始下载网页： " + url,
           page_line,
           std::string("开始下载其它网页文件："),
           std::string("开始获取CSS文件地址，如果网页较大，请耐心等待！"),
           std::string("开始获取JS文件地址，如果网页较大，请耐心等待！"),
           std::string("开始获取IMG文件地址，如果网页较大，请耐心等待！"),
           std::string("开始获取CSS背景图片地址，如果网页较大，请耐心等待！"),
           std::string("开始获取SWF文件地址，如果网页较大，请耐心等待！"),
           std::string("开始下载JS文件..."),
           std::string("开始下载CSS文件..."),
           std::string("开始下载CSS文件内载入的CSS文件..."),
           std::string("开始下载IMG图片..."),
           std::string("开始下载网页背景图片..."),
           std::string("开始下载SWF文件..."),
           std::string("开始下载CSS文件内背景图片..."),
           "开始本地化文件： " + save_path,
           std::string("所有本地化文件完成！"),
       }) {
    t += "#" + m + "\r\n";
  }
  if (with_log) t += "#正在写出对应日志文本。。。\r\n";
  return t + "#运行完成！\r\n\r\n\r\n";
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site.server.Get("/news/page.html", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(page_body, "text/html");
    });
    site.server.Get("/news/gone.html", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("not here", "text/html");
    });
    site.Start();
  }
  // A copy of the program in a folder of its own, so that its mapping log
  // is not shared with other tests running at the same time.
  std::string PrivateCli() {
    std::string copy = bin / "vantorel-cli";
    fs::copy_file(VANTOREL_CLI_PATH, copy);
    return copy;
  }

  test::LoopbackServer site;
  test::TempDir out;
  test::TempDir bin;
  std::string page_body = std::string("<html>\n<body>\0after zero</body>\n</html>\n", 40);
};

TEST_F(CliTest, CopiesAPageAndPrintsTheTranscript) {
  const std::string url = site.Url("/news/page.html");
  test::CommandResult r = RunCommand({PrivateCli(), "--log", url, out / "index.html"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, NoLinkTranscript(url, out / "index.html", "下载网页： " + url + " 完成！", true));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(test::ListFiles(out.path()), std::vector<std::string>{"index.html"});
  for (const char* folder : {"css", "images", "js", "swf", "other"}) EXPECT_TRUE(fs::is_directory(out / folder));
  // The page text ends at its zero byte; localisation gives CR LF line ends.
  EXPECT_EQ(test::ReadFile(out / "index.html"), "<html>\r\n<body>");
  EXPECT_EQ(test::ReadFile(bin / "对应日志.txt"), MappingEntry(url, out / "index.html"));
}

TEST_F(CliTest, AFailedPageIsReportedAndTheRunStillEnds) {
  const std::string url = site.Url("/news/gone.html");
  test::CommandResult r = RunCommand({PrivateCli(), "--layout=web", url, out / "index.html"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, NoLinkTranscript(url, out / "index.html", "下载网页： " + url + " 失败：HTTP 404", false));
  EXPECT_EQ(test::ListFiles(out.path()), std::vector<std::string>{"index.html"});
  EXPECT_FALSE(fs::exists(bin / "对应日志.txt"));
}

TEST_F(CliTest, RelativeSavePathIsTakenAgainstTheCurrentFolderAndItsFolderCreated) {
  const std::string url = site.Url("/news/page.html");
  test::CommandResult r = RunCommand({VANTOREL_CLI_PATH, "--layout=web", url, "new/page.html"}, out.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("#开始本地化文件： " + out.path() + "/new/page.html\r\n"), std::string::npos);
  // The missing save folder is created.
  EXPECT_EQ(test::ListFiles(out.path()), std::vector<std::string>{"new/page.html"});
}

TEST_F(CliTest, RefusesEmptyAddressesAndBadArguments) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    const char* err_contains;
  } cases[] = {
      {"empty address", {"", "index.html"}, 1, "请输入欲下载的网页地址！"},
      {"bare scheme with spaces", {"  http:// ", "index.html"}, 1, "请输入欲下载的网页地址！"},
      {"one argument", {"http://x.test/"}, 2, "用法"},
      {"unknown option", {"--fast", "http://x.test/", "a.html"}, 2, "用法"},
      {"bad layout", {"--layout=flat", "http://x.test/", "a.html"}, 2, "用法"},
      {"missing cookies file", {"--cookies=missing.txt", "http://x.test/", "a.html"}, 1, "missing.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv{VANTOREL_CLI_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    test::CommandResult r = RunCommand(argv, out.path());
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_NE(r.err.find(c.err_contains), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(test::ListFiles(out.path()).empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 0);
  }
  test::CommandResult help = RunCommand({VANTOREL_CLI_PATH, "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("--layout=type|web"), std::string::npos);
}

TEST_F(CliTest, SendsCookiesFromACookiesFile) {
  std::string cookie_seen;
  site.server.Get("/members/page.html", [&](const httplib::Request& req, httplib::Response& res) {
    cookie_seen = req.get_header_value("Cookie");
    res.set_content(cookie_seen == "member=yes" ? "welcome" : "please log in", "text/html");
  });
  test::WriteFile(out / "cookies.txt", "# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\tmember\tyes\n");
  test::WriteFile(out / "broken.txt", "127.0.0.1 member yes\n");

  test::CommandResult bad = RunCommand(
      {VANTOREL_CLI_PATH, "--cookies=" + out / "broken.txt", site.Url("/members/page.html"), out / "x.html"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_FALSE(fs::exists(out / "x.html"));

  test::CommandResult r = RunCommand(
      {VANTOREL_CLI_PATH, "--cookies=" + out / "cookies.txt", site.Url("/members/page.html"), out / "page.html"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(cookie_seen, "member=yes");
  EXPECT_EQ(test::ReadFile(out / "page.html"), "welcome");
}

TEST_F(CliTest, InterruptBreaksOffTheDownloadAndExitsWith130) {
  site.server.Get("/slow.html", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/html", [](size_t offset, httplib::DataSink& sink) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      sink.write("<p>", 3);
      return offset < 100000;
    });
  });
  pid_t pid = ::fork();
  if (pid == 0) {
    int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, 1);
    ::execl(VANTOREL_CLI_PATH, VANTOREL_CLI_PATH, site.Url("/slow.html").c_str(), (out / "i.html").c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ::kill(pid, SIGINT);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
}

}  // namespace
}  // namespace vantorel
