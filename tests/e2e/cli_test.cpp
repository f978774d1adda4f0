// Whole runs of the vantorel-cli program against loopback sites.
#include "cli/cli.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "state/status.h"
#include "support/test_support.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
using test::RunCommand;

// A loopback port that nothing listens on: bound once, then released.
int RefusedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  // The port stays 0 from the initialisation, which makes the kernel choose a free one at bind;
  // getsockname then reads back which one it was.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// The transcript of a run of a page in which no link is found.
std::string NoLinkTranscript(const std::string& url, const std::string& save_path,
                             const std::string& page_line, bool with_log) {
  // The first line is the only one with text and no leading "#"; the messages after it have one,
  // and each ends in CR LF.
  std::string t = "程序开始运行...\r\n";
  // The order is the order of the run's phases. Only page_line differs between a page that was
  // saved and one that failed, since the later phases are announced in both cases.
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
  // Appears only when the program was started with --log.
  if (with_log) t += "#正在写出对应日志文本。。。\r\n";
  return t + "#运行完成！\r\n\r\n\r\n";
}

// Gives each test a loopback site, a folder for the copy and a folder for a private program. The
// handlers look up page_body and case_body when a request arrives, so a test can change case_body
// between two runs without registering the address again.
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
    // The page of the exit-status cases; every other address answers 404.
    site.server.Get("/case.html", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(case_body, "text/html");
    });
    site.server.Get("/ok.gif", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("GIF89a", "image/gif");
    });
    site.Start();
  }
  // A copy of the program in a folder of its own, so that its mapping log
  // is not shared with other tests running at the same time.
  std::string PrivateCli() {
    // The program writes its mapping log into the folder it lies in, which is why the tests look
    // for that file under bin.
    std::string copy = bin / "vantorel-cli";
    fs::copy_file(VANTOREL_CLI_PATH, copy);
    return copy;
  }

  test::LoopbackServer site;
  test::TempDir out;
  test::TempDir bin;
  // The length is passed because the text has a zero byte in the middle; without it the string
  // would end after "<body>". The 40 bytes include that zero.
  std::string page_body = std::string("<html>\n<body>\0after zero</body>\n</html>\n", 40);
  std::string case_body;  // written before the run, read by the server's thread
};

TEST_F(CliTest, CopiesAPageAndPrintsTheTranscript) {
  const std::string url = site.Url("/news/page.html");
  // Default layout with --log: this is the run that covers the transcript, the summary, the
  // folders and the mapping log together.
  test::CommandResult r = RunCommand({PrivateCli(), "--log", url, out / "index.html"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, NoLinkTranscript(url, out / "index.html", "下载网页： " + url + " 完成！", true));
  // The summary goes to standard error, so standard output holds the transcript and nothing else.
  EXPECT_EQ(r.err, "saved 1 files, 0 failed\n");
  EXPECT_EQ(test::ListFiles(out.path()), std::vector<std::string>{"index.html"});
  // The folders for the file types are made even though this page has nothing to put into them.
  // ListFiles above names files only, so they need a check of their own.
  for (const char* folder : {"css", "images", "js", "swf", "other"})
    EXPECT_TRUE(fs::is_directory(out / folder));
  // Localisation (CR LF line ends) stops at the zero byte; the bytes from it
  // on are kept as they came.
  EXPECT_EQ(test::ReadFile(out / "index.html"),
            std::string("<html>\r\n<body>\0after zero</body>\n</html>\n", 41));
  EXPECT_EQ(test::ReadFile(bin / "对应日志.txt"), MappingEntry(url, out / "index.html"));
}

// The 404 does not cut the run short: the transcript has the same phases as a good run, a page
// file is still left at the save path, and only the exit status and the page line tell of the
// failure.
TEST_F(CliTest, AFailedPageIsReportedAndTheRunStillEnds) {
  const std::string url = site.Url("/news/gone.html");
  test::CommandResult r = RunCommand({PrivateCli(), "--layout=web", url, out / "index.html"});
  EXPECT_EQ(r.exit_code, 8) << r.err;  // a server answered with an error
  EXPECT_EQ(r.out, NoLinkTranscript(url, out / "index.html", "下载网页： " + url + " 失败：HTTP 404", false));
  EXPECT_EQ(test::ListFiles(out.path()), std::vector<std::string>{"index.html"});
  // No --log was given, so no mapping log may appear beside the program.
  EXPECT_FALSE(fs::exists(bin / "对应日志.txt"));
}

TEST_F(CliTest, RelativeSavePathIsTakenAgainstTheCurrentFolderAndItsFolderCreated) {
  const std::string url = site.Url("/news/page.html");
  // The last argument is the folder the program is started in, so "new/page.html" has to resolve
  // to a path below it. The transcript must then show the absolute path.
  test::CommandResult r = RunCommand({VANTOREL_CLI_PATH, "--layout=web", url, "new/page.html"}, out.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("#开始本地化文件： " + out.path() + "/new/page.html\r\n"), std::string::npos);
  // The missing save folder is created.
  EXPECT_EQ(test::ListFiles(out.path()), std::vector<std::string>{"new/page.html"});
}

TEST_F(CliTest, RefusesEmptyAddressesAndBadArguments) {
  // Two statuses are told apart: 2 for a command line that can't be understood, where the message
  // is mostly the usage text, and 1 for arguments that are well formed but unusable, such as an
  // empty address or an unreadable cookies file.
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
    {"cookies file is a folder", {"--cookies=.", "http://x.test/", "a.html"}, 1, "文件夹"},
    {"size without digits", {"--max-size=K", "http://x.test/", "a.html"}, 2, "--max-size=K"},
    {"size with a unit of its own", {"--max-size=10MB", "http://x.test/", "a.html"}, 2, "用法"},
    {"empty report file", {"--report=", "http://x.test/", "a.html"}, 2, "用法"},
#if !VANTOREL_HAVE_CHECK
    {"check without WebEngine", {"--check", "http://x.test/", "a.html"}, 2, "--check"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The program runs inside the empty output folder, so relative names like a.html or
    // missing.txt refer to that folder, and anything written by mistake would show up there.
    std::vector<std::string> argv{VANTOREL_CLI_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    test::CommandResult r = RunCommand(argv, out.path());
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_NE(r.err.find(c.err_contains), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(test::ListFiles(out.path()).empty());
    // ListFiles would miss an empty folder; counting the directory entries proves that no folder
    // was created either.
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 0);
  }
  // Help that was asked for is a success and goes to standard output, unlike the usage text after
  // an error.
  test::CommandResult help = RunCommand({VANTOREL_CLI_PATH, "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("--layout=type|web"), std::string::npos);
}

TEST_F(CliTest, SendsCookiesFromACookiesFile) {
  // Filled by the handler on the server's thread and read after the program has ended, when its
  // request has been answered.
  std::string cookie_seen;
  site.server.Get("/members/page.html", [&](const httplib::Request& req, httplib::Response& res) {
    cookie_seen = req.get_header_value("Cookie");
    res.set_content(cookie_seen == "member=yes" ? "welcome" : "please log in", "text/html");
  });
  // The seven fields are separated by tabs: host, whether subdomains count, path, whether TLS is
  // required, expiry, name and value. An expiry of 0 marks a session cookie, which must still be
  // sent.
  test::WriteFile(out / "cookies.txt",
                  "# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\tmember\tyes\n");
  // Spaces instead of tabs and too few fields: the file must be refused before the run begins, so
  // there is no transcript and no saved page.
  test::WriteFile(out / "broken.txt", "127.0.0.1 member yes\n");

  test::CommandResult bad = RunCommand(
      {VANTOREL_CLI_PATH, "--cookies=" + out / "broken.txt", site.Url("/members/page.html"), out / "x.html"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_FALSE(fs::exists(out / "x.html"));

  test::CommandResult r = RunCommand({VANTOREL_CLI_PATH, "--cookies=" + out / "cookies.txt",
                                      site.Url("/members/page.html"), out / "page.html"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(cookie_seen, "member=yes");
  EXPECT_EQ(test::ReadFile(out / "page.html"), "welcome");
}

TEST_F(CliTest, ExitStatusNamesTheFailureMet) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(RefusedPort());
  // A TLS handshake with a server that speaks plain HTTP fails.
  const std::string plain_as_tls = "https://127.0.0.1:" + std::to_string(site.port());
  // The page itself is counted in the summary: with ok.gif saved and gone.gif answering 404 the
  // result is 2 saved and 1 failed. When failures of different kinds meet, one status is chosen,
  // so the 404 (8) and the refused port (4) in the last row give 4.
  struct Case {
    const char* name;
    std::string body;
    int exit_code;
    const char* summary;
  } cases[] = {
      {"everything saved", "<img src=\"ok.gif\">", 0, "saved 2 files, 0 failed\n"},
      {"image answers 404", "<img src=\"ok.gif\"><img src=\"gone.gif\">", 8, "saved 2 files, 1 failed\n"},
      {"image on a refused port", "<img src=\"" + refused + "/a.gif\">", 4, "saved 1 files, 1 failed\n"},
      {"image over TLS from a plain server", "<img src=\"" + plain_as_tls + "/ok.gif\">", 5,
       "saved 1 files, 1 failed\n"},
      {"network failure outranks a server error", "<img src=\"gone.gif\"><img src=\"" + refused + "/a.gif\">",
       4, "saved 1 files, 2 failed\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    case_body = c.body;
    // A numbered folder per row, starting with 1/index.html, keeps the files of one run from being
    // taken for those of the next.
    const std::string save = out / (std::to_string(++n) + "/index.html");
    test::CommandResult r = RunCommand({VANTOREL_CLI_PATH, site.Url("/case.html"), save});
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
    EXPECT_EQ(r.err, c.summary);
    EXPECT_TRUE(fs::exists(save));
  }
}

TEST_F(CliTest, ASaveFailureExitsWith3) {
  // A folder where the page file should go stops every user, root included.
  fs::create_directories(out / "taken/index.html");
  // The missing image adds a server failure to the same run, so the test also shows which of the
  // two decides the status.
  case_body = "<img src=\"ok.gif\"><img src=\"gone.gif\">";
  test::CommandResult r = RunCommand({VANTOREL_CLI_PATH, site.Url("/case.html"), out / "taken/index.html"});
  EXPECT_EQ(r.exit_code, 3) << r.out;  // the lost save outranks the 404
  // The folder in the way must be left as it was, not removed to make room for the file.
  EXPECT_TRUE(fs::is_directory(out / "taken/index.html"));
  EXPECT_NE(r.err.find(" failed\n"), std::string::npos) << r.err;
}

TEST_F(CliTest, SavingIntoAReadOnlyFolderExitsWith3) {
  const std::string folder = out / "read-only";
  fs::create_directory(folder);
  ::chmod(folder.c_str(), 0555);
  // Asks the system whether the mode has any effect for this user; root can write regardless of
  // it, and the run would then succeed.
  const bool modes_hold = ::access(folder.c_str(), W_OK) != 0;
  if (modes_hold) {
    case_body = "<img src=\"ok.gif\">";
    test::CommandResult r = RunCommand({VANTOREL_CLI_PATH, site.Url("/case.html"), folder + "/index.html"});
    EXPECT_EQ(r.exit_code, 3) << r.out;
    EXPECT_TRUE(test::ListFiles(folder).empty());
  }
  ::chmod(folder.c_str(), 0755);
  // The skip leaves the test at once, so it comes after the folder has its write permission back.
  if (!modes_hold)
    GTEST_SKIP() << "this user writes into read-only folders (root), so the case cannot be shown";
}

TEST_F(CliTest, ASignalBreaksOffTheDownloadAndNamesItselfInTheExitStatus) {
  site.server.Get("/slow.html", [](const httplib::Request&, httplib::Response& res) {
    // Three bytes every 50 ms up to an offset of 100000 would take close to half an hour, so the
    // download is sure to be still going when the signal arrives.
    res.set_chunked_content_provider("text/html", [](size_t offset, httplib::DataSink& sink) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      sink.write("<p>", 3);
      return offset < 100000;
    });
  });
  // The statuses follow the shell's convention of 128 plus the signal number: 2 for SIGINT gives
  // 130 and 15 for SIGTERM gives 143.
  struct Case {
    const char* name;
    int signal_number;
    int exit_code;
  } cases[] = {{"Ctrl+C", SIGINT, 130}, {"SIGTERM", SIGTERM, 143}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // RunCommand hands back a finished result, but this test has to signal a running program and
    // so needs its process id. If the program can't be started, the child ends with 127, which
    // matches neither expected status.
    pid_t pid = ::fork();
    if (pid == 0) {
      int null_fd = ::open("/dev/null", O_WRONLY);
      ::dup2(null_fd, 1);
      ::dup2(null_fd, 2);
      ::execl(VANTOREL_CLI_PATH, VANTOREL_CLI_PATH, site.Url("/slow.html").c_str(), (out / "i.html").c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Gives the program time to start and get into the download before the signal is sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::kill(pid, c.signal_number);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The program must catch the signal and exit by itself. If the signal's default action ended
    // it, WIFEXITED would be false and there would be no exit status to compare.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), c.exit_code);
  }
}

// A failed item does not keep the report from being written: the run exits with 8 and the file
// still has the totals, with the page and ok.gif as the 2 saved. The checks look for exact text,
// so they also hold the spacing after colons and the order of the counts.
TEST_F(CliTest, WritesTheReportAsJson) {
  case_body = "<img src=\"ok.gif\"><img src=\"gone.gif\">";
  const std::string report = out / "run.json";
  test::CommandResult r =
      RunCommand({VANTOREL_CLI_PATH, "--report=" + report, site.Url("/case.html"), out / "save/index.html"});
  EXPECT_EQ(r.exit_code, 8) << r.err;
  const std::string json = test::ReadFile(report);
  EXPECT_NE(json.find("\"page_url\": \"" + site.Url("/case.html") + "\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"counts\": {\"saved\": 2, \"failed\": 1"), std::string::npos) << json;
  EXPECT_NE(json.find("\"check\": null"), std::string::npos) << json;

  // A report that cannot be written says so and counts as a lost file.
  test::CommandResult bad = RunCommand(
      {VANTOREL_CLI_PATH, "--report=" + out / "none/run.json", site.Url("/news/page.html"), out / "b.html"});
  // This page alone would end with 0, so the 3 comes from the report. Its folder "none" is not
  // created for it, unlike a missing save folder.
  EXPECT_EQ(bad.exit_code, 3);
  EXPECT_NE(bad.err.find("无法写出报告"), std::string::npos) << bad.err;
}

#if VANTOREL_HAVE_CHECK
// The check opens the copy with the network shut out; a file the copy asks
// for and does not hold fails the run as a lost save would.
TEST_F(CliTest, CheckAddsItsLineAndAMissingFileFailsTheRun) {
  // The second page has its attribute name and its file name put together by the script, so the
  // download saves everything it can find, and only opening the copy reveals the gap. That turns a
  // run without failed items into status 3.
  struct Case {
    const char* name;
    std::string body;
    int exit_code;
    const char* line;
  } cases[] = {
      {"clean copy", "<img src=\"ok.gif\">", 0, "副本离线检查：缺少 0 个文件，仍访问网络 0 次\n"},
      // The collectors cannot see an address the script builds.
      {"image set by a script",
       "<img src=\"ok.gif\"><script>var i = new Image(); i['sr' + 'c'] = 'hid' + 'den.gif';"
       " document.body.appendChild(i);</script>",
       3, "副本离线检查：缺少 1 个文件，仍访问网络 0 次\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    case_body = c.body;
    const std::string save = out / (std::to_string(++n) + "/index.html");
    const std::string report = out / (std::to_string(n) + ".json");
    test::CommandResult r =
        RunCommand({VANTOREL_CLI_PATH, "--check", "--report=" + report, site.Url("/case.html"), save});
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
    // Zero missing files would mean little if the page had not opened, so the report must confirm
    // that it loaded.
    EXPECT_NE(test::ReadFile(report).find("\"page_loaded\": true"), std::string::npos)
        << test::ReadFile(report);
  }
}
#endif

// The parts of the command line that need no run.
TEST(CliArguments, ByteSizes) {
  // The suffixes stand for powers of 1024 in either case, so 64K is 65536. Zero is refused, as are
  // signs, fractions, spaces and longer units. The largest 64-bit number is accepted and one more
  // is an overflow; the multiplication by the suffix must be checked as well.
  struct Case {
    const char* text;
    bool ok;
    uint64_t bytes;
  } cases[] = {
      {"1", true, 1},
      {"1500", true, 1500},
      {"64K", true, 64ull << 10},
      {"64k", true, 64ull << 10},
      {"3M", true, 3ull << 20},
      {"2G", true, 2ull << 30},
      {"18446744073709551615", true, 18446744073709551615ull},
      {"0", false, 0},
      {"0K", false, 0},
      {"", false, 0},
      {"K", false, 0},
      {"-5", false, 0},
      {"1.5M", false, 0},
      {"10MB", false, 0},
      {"10 M", false, 0},
      {"18446744073709551616", false, 0},
      {"17179869184G", false, 0},  // 2^34 GiB is 2^64 bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A value no row yields, to prove that a refused text leaves the caller's number untouched.
    uint64_t bytes = 7;
    EXPECT_EQ(ParseByteSize(c.text, &bytes), c.ok);
    EXPECT_EQ(bytes, c.ok ? c.bytes : 7u);
  }
}

TEST(CliArguments, NewOptionsAreKept) {
  CliOptions options;
  std::string error;
  // Stops on failure because the options are read afterwards; 8M must arrive as 8388608 bytes.
  ASSERT_TRUE(ParseCliArguments(
      {"--classic", "--max-size=8M", "--report=out/run.json", "--layout=web", "http://x.test/", "a.html"},
      &options, &error))
      << error;
  EXPECT_TRUE(options.classic);
  EXPECT_EQ(options.max_bytes, 8ull << 20);
  EXPECT_EQ(options.report_file, "out/run.json");
  EXPECT_TRUE(options.by_web_path);
  EXPECT_FALSE(options.check);

  // A fresh object, so that nothing from the first command line can pass for a default.
  CliOptions defaults;
  ASSERT_TRUE(ParseCliArguments({"http://x.test/", "a.html"}, &defaults, &error));
  EXPECT_FALSE(defaults.classic);
  EXPECT_EQ(defaults.max_bytes, 0u);
  EXPECT_EQ(defaults.report_file, "");

  // The option is accepted exactly when the program is built with the check; otherwise parsing
  // fails.
  CliOptions checked;
  EXPECT_EQ(ParseCliArguments({"--check", "http://x.test/", "a.html"}, &checked, &error),
            static_cast<bool>(VANTOREL_HAVE_CHECK));
}

// The statuses rank from the smallest: 3 for a lost save, 4 for the network, 5 for TLS, 8 for a
// server's answer. A failure without a class gives 1, but only when no classified one is present,
// so 1 does not win by being smaller.
TEST(CliExitStatus, SmallestFailureClassWins) {
  auto item = [](ItemOutcome outcome, FailureClass failure) {
    RecordItem i;
    i.outcome = outcome;
    i.failure = failure;
    return i;
  };
  const RecordItem saved = item(ItemOutcome::kSaved, FailureClass::kNone);
  const RecordItem skipped = item(ItemOutcome::kSkipped, FailureClass::kNone);
  const RecordItem save = item(ItemOutcome::kFailed, FailureClass::kSave);
  const RecordItem network = item(ItemOutcome::kFailed, FailureClass::kNetwork);
  const RecordItem tls = item(ItemOutcome::kFailed, FailureClass::kTls);
  const RecordItem server = item(ItemOutcome::kFailed, FailureClass::kServer);
  const RecordItem unclassified = item(ItemOutcome::kFailed, FailureClass::kNone);
  // Some rows put the deciding item in the middle or at the end, so its place in the list must not
  // matter. Skipped items appear in neither number of the summary.
  struct Case {
    const char* name;
    std::vector<RecordItem> items;
    int exit_code;
    const char* summary;
  } cases[] = {
      {"nothing met", {}, 0, "saved 0 files, 0 failed"},
      {"all saved, one skipped", {saved, saved, skipped}, 0, "saved 2 files, 0 failed"},
      {"server error", {saved, server}, 8, "saved 1 files, 1 failed"},
      {"TLS before server", {server, tls, saved}, 5, "saved 1 files, 2 failed"},
      {"network before TLS", {tls, network, server}, 4, "saved 0 files, 3 failed"},
      {"a lost save before all", {server, tls, network, save}, 3, "saved 0 files, 4 failed"},
      {"a class outranks an unclassified failure", {unclassified, server}, 8, "saved 0 files, 2 failed"},
      {"only unclassified failures", {saved, unclassified}, 1, "saved 1 files, 1 failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunRecord record;
    record.items = c.items;
    EXPECT_EQ(ExitStatusOf(record), c.exit_code);
    // The text has no line end; the program adds it when printing.
    EXPECT_EQ(RunSummary(record), c.summary);
  }
}

}  // namespace
}  // namespace vantorel
