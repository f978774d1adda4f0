// Whole runs of vantorel-cli against loopback sites and save folders that
// try to make it lose data, show secrets or write outside the save folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <thread>

#include "support/test_support.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
using test::CommandResult;
using test::ListFiles;
using test::ReadFile;
using test::RunCommand;
using test::WriteFile;

struct Answer {
  int status = 200;
  std::string type = "text/html";
  std::string body;
  bool endless = false;  // a body that never ends
};

// What a case sees: the folders of its run and the address of its site.
struct Env {
  std::string save;     // the save folder
  std::string outside;  // a folder next to it that no run may touch
  std::string site;     // "http://127.0.0.1:PORT"
  int port = 0;
};

// The items of a --report file, one line each as the renderer writes them.
struct ReportItem {
  std::string address, local_path, outcome, failure;
  bool login_wall = false;
};

std::vector<ReportItem> ReportItems(const std::string& json) {
  std::vector<ReportItem> items;
  static const std::regex field(
      R"re("address": "((?:[^"\\]|\\.)*)".*"local_path": "((?:[^"\\]|\\.)*)".*"outcome": "(\w+)".*"failure": "(\w+)", "login_wall": (true|false))re");
  size_t start = 0;
  while (start < json.size()) {
    size_t end = json.find('\n', start);
    if (end == std::string::npos) end = json.size();
    std::smatch m;
    const std::string line = json.substr(start, end - start);
    if (std::regex_search(line, m, field)) items.push_back({m[1], m[2], m[3], m[4], m[5] == "true"});
    start = end + 1;
  }
  return items;
}

// What a run left: its streams, its mapping log and its report.
struct Outcome {
  CommandResult result;
  std::string log;
  std::string json;
  std::vector<ReportItem> items;
  std::vector<std::string> requests;  // request lines the site saw
};

struct Case {
  const char* name;
  std::map<std::string, Answer> site;
  // "/..." is appended to the site's address; anything else is used as
  // written, with SITE and PORT expanded.
  std::string page = "/index.html";
  std::vector<std::string> options;
  int exit_code = 0;
  std::vector<std::string> lines;  // status lines the transcript holds, with SITE and PORT expanded
  std::function<void(const Env&)> prepare;
  std::function<void(const Env&, const Outcome&)> check;
};

// `text` with SITE standing for the site's address and PORT for its port.
std::string Expand(const std::string& text, const Env& env) {
  return std::regex_replace(std::regex_replace(text, std::regex("SITE"), env.site), std::regex("PORT"),
                            std::to_string(env.port));
}

std::string PageAddress(const std::string& page, const Env& env) {
  return !page.empty() && page[0] == '/' ? env.site + page : Expand(page, env);
}

class SafetyTest : public ::testing::Test {
 protected:
  // Runs the case in fresh folders, with a private copy of the program (its
  // mapping log goes beside it), --log and --report.
  void RunCase(const Case& c) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    Env env;
    env.save = dir / "save";
    env.outside = dir / "outside";
    fs::create_directories(env.save);
    fs::create_directories(env.outside);
    WriteFile(env.outside + "/precious.txt", "precious");
    fs::create_directories(dir / "bin");
    const std::string cli = dir / "bin/vantorel-cli";
    fs::copy_file(VANTOREL_CLI_PATH, cli);

    test::LoopbackServer site;
    for (const auto& [path, answer] : c.site) {
      site.server.Get(path, [answer = answer](const httplib::Request&, httplib::Response& res) {
        res.status = answer.status;
        if (!answer.endless) {
          res.set_content(answer.body, answer.type);
          return;
        }
        res.set_chunked_content_provider(answer.type, [](size_t, httplib::DataSink& sink) {
          static const std::string chunk(64 << 10, 'x');
          return sink.write(chunk.data(), chunk.size());
        });
      });
    }
    site.Start();
    env.port = site.port();
    env.site = site.Url("");
    if (c.prepare) c.prepare(env);

    const std::string report = dir / "report.json";
    std::vector<std::string> argv{cli, "--log", "--report=" + report};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(PageAddress(c.page, env));
    argv.push_back(env.save + "/index.html");
    Outcome outcome;
    outcome.result = RunCommand(argv);
    const CommandResult& r = outcome.result;
    if (fs::exists(dir / "bin/对应日志.txt")) outcome.log = ReadFile(dir / "bin/对应日志.txt");
    if (fs::exists(report)) outcome.json = ReadFile(report);
    outcome.items = ReportItems(outcome.json);
    outcome.requests = site.Requests();
    const std::string& log = outcome.log;
    const std::vector<ReportItem>& items = outcome.items;

    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    for (const std::string& line : c.lines)
      EXPECT_NE(r.out.find("#" + Expand(line, env) + "\r\n"), std::string::npos) << Expand(line, env) << "\n"
                                                                                 << r.out;

    // What holds for every run: nothing outside changed, no raw control
    // byte reached the terminal or the log, and every item the record calls
    // saved is a real file below the save folder.
    EXPECT_EQ(ListFiles(env.outside), std::vector<std::string>{"precious.txt"});
    EXPECT_EQ(ReadFile(env.outside + "/precious.txt"), "precious");
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    EXPECT_FALSE(items.empty()) << outcome.json;
    const std::string save_real = fs::canonical(env.save).string() + "/";
    for (const ReportItem& item : items) {
      if (item.outcome != "saved") continue;
      SCOPED_TRACE(item.address);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(item.local_path)));
      std::error_code ec;
      EXPECT_EQ(fs::canonical(item.local_path, ec).string().rfind(save_real, 0), 0u);
    }
    // The summary always comes last.
    EXPECT_NE(r.err.find(" failed\n"), std::string::npos) << r.err;
    if (c.check) c.check(env, outcome);
  }
};

const ReportItem* ItemOf(const std::vector<ReportItem>& items, const std::string& address) {
  for (const ReportItem& item : items)
    if (item.address == address) return &item;
  return nullptr;
}

Answer Html(const std::string& body) { return {200, "text/html", body, false}; }
Answer Gif(const std::string& body = "GIF89a") { return {200, "image/gif", body, false}; }

TEST_F(SafetyTest, SavesThatFailSaySoAndNothingIsWrittenOutside) {
  const std::string long_name = std::string(300, 'n') + ".gif";
  static const char kUtf16[] = "\xff\xfe<\0p\0>\0\xb0\x65\x3b\x95<\0/\0p\0>\0";
  const std::string utf16(kUtf16, sizeof kUtf16 - 1);
  const std::string zero_page("<p>\n\n<img src=a.gif></p>\0<img src=a.gif>\n\n", 42);
  const Case cases[] = {
      {"symlinked type folder",
       {{"/index.html", Html("<link rel=stylesheet href=a.css><img src=a.gif>")},
        {"/a.css", {200, "text/css", "p{}"}},
        {"/a.gif", Gif()}},
       "/index.html",
       {},
       3,
       {"SITE/a.css 保存失败：不安全的路径", "SITE/a.gif 下载完成！"},
       [](const Env& env) { fs::create_directory_symlink(env.outside, env.save + "/css"); },
       [](const Env& env, const Outcome& o) {
         EXPECT_EQ(ReadFile(env.save + "/images/a.gif"), "GIF89a");
         const ReportItem* css = ItemOf(o.items, env.site + "/a.css");
         ASSERT_NE(css, nullptr);
         EXPECT_EQ(css->failure, "save");
       }},
      {"symlinked page file",
       {{"/index.html", Html("<img src=a.gif>")}, {"/a.gif", Gif()}},
       "/index.html",
       {},
       3,
       {"下载网页： SITE/index.html 保存失败：不安全的路径", "运行完成！"},
       [](const Env& env) { fs::create_symlink(env.outside + "/precious.txt", env.save + "/index.html"); },
       [](const Env& env, const Outcome&) {
         // Without its page the run downloads nothing else.
         EXPECT_TRUE(fs::is_symlink(env.save + "/index.html"));
         EXPECT_FALSE(fs::exists(env.save + "/images/a.gif"));
       }},
      {"save path names a type folder's file clash",
       {{"/index.html", Html("<img src=a.gif>")}, {"/a.gif", Gif()}},
       "/index.html",
       {},
       3,
       {"SITE/a.gif 保存失败：路径被文件夹占用"},
       [](const Env& env) { fs::create_directories(env.save + "/images/a.gif"); },
       nullptr},
      {"file and folder of one name (web layout)",
       {{"/index.html", Html("<img src=/a.b><img src=/a.b/c.gif>")},
        {"/a.b", Gif("AB")},
        {"/a.b/c.gif", Gif()}},
       "/index.html",
       {"--layout=web"},
       3,
       {"SITE/a.b 下载完成！", "SITE/a.b/c.gif 保存失败：路径被文件占用"},
       nullptr,
       [](const Env& env, const Outcome&) { EXPECT_EQ(ReadFile(env.save + "/a.b"), "AB"); }},
      {"long name",
       {{"/index.html", Html("<img src=" + long_name + ">")}, {"/" + long_name, Gif()}},
       "/index.html",
       {},
       0,
       {"SITE/" + long_name + " 下载完成！"},
       nullptr,
       [](const Env& env, const Outcome&) {
         const std::vector<std::string> files = ListFiles(env.save);
         ASSERT_EQ(files.size(), 2u);
         EXPECT_LE(fs::path(files[0]).filename().string().size(), 255u);
         EXPECT_EQ(ReadFile(env.save + "/" + files[0]), "GIF89a");
       }},
      {"endless body under --max-size",
       {{"/index.html", Html("<img src=endless.gif><img src=a.gif>")},
        {"/endless.gif", {200, "image/gif", "", true}},
        {"/a.gif", Gif()}},
       "/index.html",
       {"--max-size=256K"},
       4,
       {"SITE/endless.gif 下载失败：文件过大", "SITE/a.gif 下载完成！"},
       nullptr,
       [](const Env& env, const Outcome&) {
         // The part that came is kept: no earlier copy was there.
         EXPECT_LE(fs::file_size(env.save + "/images/endless.gif"), (256u << 10) + (64u << 10));
       }},
      {"control byte in a link",
       {{"/index.html", Html("<img src=\"a\x1b[2Jb.gif\">")}},
       "/index.html",
       {},
       8,
       {"SITE/a%1B[2Jb.gif 下载失败：HTTP 404"},
       nullptr,
       [](const Env& env, const Outcome&) {
         for (const std::string& file : ListFiles(env.save))
           EXPECT_EQ(file.find('\x1b'), std::string::npos) << file;
       }},
      {"zero byte in the page",
       {{"/index.html", Html(zero_page)}, {"/a.gif", Gif()}},
       "/index.html",
       {},
       0,
       {"SITE/a.gif 下载完成！"},
       nullptr,
       [zero_page](const Env& env, const Outcome&) {
         // Localised up to the zero byte, the rest kept byte for byte.
         EXPECT_EQ(ReadFile(env.save + "/index.html"),
                   "<p>\r\n<img src=images/a.gif></p>" + zero_page.substr(zero_page.find('\0')));
       }},
      {"UTF-16 page",
       {{"/index.html", {200, "text/html; charset=utf-16", utf16}}},
       "/index.html",
       {},
       0,
       {"下载网页： SITE/index.html 完成！"},
       nullptr,
       [utf16](const Env& env, const Outcome&) { EXPECT_EQ(ReadFile(env.save + "/index.html"), utf16); }},
      {"failed page over a good copy",
       {{"/index.html", {503, "text/html", "busy"}}},
       "/index.html",
       {},
       8,
       {"下载网页： SITE/index.html 失败：HTTP 503", "运行完成！"},
       [](const Env& env) {
         WriteFile(env.save + "/index.html", "<img src=images/a.gif>");
         fs::create_directories(env.save + "/images");
         WriteFile(env.save + "/images/a.gif", "OLD");
       },
       [](const Env& env, const Outcome&) {
         EXPECT_EQ(ReadFile(env.save + "/index.html"), "<img src=images/a.gif>");
         EXPECT_EQ(ReadFile(env.save + "/images/a.gif"), "OLD");
       }},
      {"failed image over a good copy",
       {{"/index.html", Html("<img src=a.gif>")}, {"/a.gif", {500, "text/html", "oops"}}},
       "/index.html",
       {},
       8,
       {"SITE/a.gif 下载失败：HTTP 500"},
       [](const Env& env) {
         fs::create_directories(env.save + "/images");
         WriteFile(env.save + "/images/a.gif", "OLD");
       },
       [](const Env& env, const Outcome&) { EXPECT_EQ(ReadFile(env.save + "/images/a.gif"), "OLD"); }},
      {"address without a scheme",
       {{"/index.html", Html("<img src=a.gif>")}, {"/a.gif", Gif()}},
       "127.0.0.1:PORT/index.html",
       {},
       0,
       {"开始下载网页： SITE/index.html", "SITE/a.gif 下载完成！"},
       nullptr,
       nullptr},
      {"login walls",
       {{"/index.html", Html("<img src=denied.gif><img src=wall.gif><img src=a.gif>")},
        {"/denied.gif", {403, "text/html", "<html>no</html>"}},
        {"/wall.gif", Html("<!DOCTYPE html><html><form action=/login></form></html>")},
        {"/a.gif", Gif()}},
       "/index.html",
       {},
       8,
       {"SITE/denied.gif 下载失败：HTTP 403", "SITE/wall.gif 下载完成！"},
       nullptr,
       [](const Env& env, const Outcome& o) {
         struct Want {
           const char* path;
           const char* outcome;
           bool login_wall;
         } wants[] = {
             {"/denied.gif", "failed", true}, {"/wall.gif", "saved", true}, {"/a.gif", "saved", false}};
         for (const Want& want : wants) {
           SCOPED_TRACE(want.path);
           const ReportItem* item = ItemOf(o.items, env.site + want.path);
           ASSERT_NE(item, nullptr);
           EXPECT_EQ(item->outcome, want.outcome);
           EXPECT_EQ(item->login_wall, want.login_wall);
         }
       }},
  };
  for (const Case& c : cases) RunCase(c);
}

// A password written in the page address is sent to the server and shown
// nowhere: not in a line, the mapping log, the report or a saved name. A
// root-relative link goes to the host after the "@".
TEST_F(SafetyTest, CredentialsAreUsedAndNeverShown) {
  auto no_secret = [](const Env& env, const Outcome& o) {
    for (const std::string* text : {&o.result.out, &o.result.err, &o.log, &o.json})
      EXPECT_EQ(text->find("secret"), std::string::npos) << *text;
    for (const std::string& file : ListFiles(env.save))
      EXPECT_EQ(file.find("secret"), std::string::npos) << file;
    EXPECT_NE(o.log.find("源地址：http://***@127.0.0.1:"), std::string::npos) << o.log;
    for (const char* request : {"GET /root.gif"})
      EXPECT_NE(std::find(o.requests.begin(), o.requests.end(), request), o.requests.end()) << request;
  };
  const std::string page = "<img src=/root.gif><img src=rel.gif><link rel=stylesheet href=/s.css>";
  const std::map<std::string, Answer> with_path{{"/dir/page.html", Html(page)},
                                                {"/root.gif", Gif()},
                                                {"/dir/rel.gif", Gif()},
                                                {"/s.css", {200, "text/css", "p{}"}}};
  const std::map<std::string, Answer> without_path{
      {"/", Html(page)}, {"/root.gif", Gif()}, {"/rel.gif", Gif()}, {"/s.css", {200, "text/css", "p{}"}}};
  const std::string shown = "http://***@127.0.0.1:PORT";
  for (const char* layout : {"--layout=type", "--layout=web"}) {
    SCOPED_TRACE(layout);
    const Case cases[] = {
        {"with a path",
         with_path,
         "http://user:secret@127.0.0.1:PORT/dir/page.html",
         {layout},
         0,
         {"开始下载网页： " + shown + "/dir/page.html", shown + "/root.gif 下载完成！",
          shown + "/dir/rel.gif 下载完成！"},
         nullptr,
         no_secret},
        {"without a path",
         without_path,
         "http://user:secret@127.0.0.1:PORT",
         {layout},
         0,
         {"开始下载网页： " + shown, shown + "/root.gif 下载完成！", shown + "/rel.gif 下载完成！"},
         nullptr,
         no_secret},
    };
    for (const Case& c : cases) RunCase(c);
  }
}

// Ctrl+C while a big page is being scanned ends the run within a few
// seconds, with its closing line and the exit status of an interrupt.
TEST(SafetyInterrupt, CtrlCDuringALongScanEndsTheRunSoon) {
  std::string page = "<html><body>\n";
  for (int i = 0; i < 300000; ++i) {
    const std::string n = std::to_string(i);
    page +=
        "<div style=\"background:url(b" + n + ".png)\"><p>" + n + " <img src=\"i" + n + ".gif\"></p></div>\n";
  }
  test::LoopbackServer site;
  site.server.Get("/big.html", [&page](const httplib::Request&, httplib::Response& res) {
    res.set_content(page, "text/html");
  });
  site.Start();
  test::TempDir out;

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], 1);
    int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, 2);
    ::close(pipe_fds[0]);
    ::execl(VANTOREL_CLI_PATH, VANTOREL_CLI_PATH, site.Url("/big.html").c_str(), (out / "i.html").c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  // Reads the transcript until `marker` has come (or the stream ends).
  std::string transcript;
  auto read_until = [&](const std::string& marker) {
    char buffer[4096];
    while (transcript.find(marker) == std::string::npos) {
      const ssize_t n = ::read(pipe_fds[0], buffer, sizeof(buffer));
      if (n <= 0) return false;
      transcript.append(buffer, static_cast<size_t>(n));
    }
    return true;
  };
  const bool scanning = read_until("#开始获取IMG文件地址");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto signalled = std::chrono::steady_clock::now();
  ::kill(pid, SIGINT);
  read_until("\x01");  // to the end of the stream
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
  ::close(pipe_fds[0]);

  ASSERT_TRUE(scanning) << transcript;
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_LT(seconds, 3.0);
  const std::string ending = "#运行已停止！\r\n";
  ASSERT_GE(transcript.size(), ending.size());
  EXPECT_EQ(transcript.substr(transcript.size() - ending.size()), ending)
      << transcript.substr(transcript.size() - 300);
  // No item download started after the stop.
  EXPECT_EQ(transcript.find("下载失败：HTTP 404"), std::string::npos);
}

// A small file system of its own: full, or read-only. Needs the right to
// mount (root in a machine that allows it).
class SmallDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mount_point_ = dir_ / "disk";
    fs::create_directories(mount_point_);
    if (::mount("tmpfs", mount_point_.c_str(), "tmpfs", 0, "size=256k") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno)
                   << "), so the case cannot be shown";
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount2(mount_point_.c_str(), MNT_DETACH);
  }
  test::TempDir dir_;
  std::string mount_point_;
  bool mounted_ = false;
};

TEST_F(SmallDiskTest, AFullDiskFailsTheFileAndKeepsThePageWhole) {
  std::string page = "<img src=big.gif><img src=a.gif>\n";
  page += std::string(60 << 10, 'p');
  test::LoopbackServer site;
  site.server.Get("/index.html", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(page, "text/html");
  });
  site.server.Get("/big.gif", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(400000, 'g'), "image/gif");
  });
  site.server.Get("/a.gif", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("GIF89a", "image/gif");
  });
  site.Start();
  const CommandResult r =
      RunCommand({VANTOREL_CLI_PATH, site.Url("/index.html"), mount_point_ + "/index.html"});
  EXPECT_EQ(r.exit_code, 3) << r.out;
  EXPECT_NE(r.out.find("#" + site.Url("/big.gif") + " 保存失败：磁盘已满\r\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("#" + site.Url("/a.gif") + " 下载完成！\r\n"), std::string::npos) << r.out;
  // No cut file and no temporary file is left; the page is whole and localised.
  EXPECT_EQ(ListFiles(mount_point_), (std::vector<std::string>{"images/a.gif", "index.html"}));
  EXPECT_EQ(ReadFile(mount_point_ + "/index.html"),
            "<img src=images/big.gif><img src=images/a.gif>\r\n" + std::string(60 << 10, 'p'));
}

TEST_F(SmallDiskTest, AReadOnlyFolderFailsThePageAndWritesNothing) {
  WriteFile(mount_point_ + "/index.html", "old copy");
  if (::mount(nullptr, mount_point_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
    GTEST_SKIP() << "cannot make the tmpfs read-only (" << std::strerror(errno) << ")";
  test::LoopbackServer site;
  site.server.Get("/index.html", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<img src=a.gif>", "text/html");
  });
  site.Start();
  const CommandResult r =
      RunCommand({VANTOREL_CLI_PATH, site.Url("/index.html"), mount_point_ + "/index.html"});
  EXPECT_EQ(r.exit_code, 3) << r.out;
  EXPECT_NE(r.out.find("#下载网页： " + site.Url("/index.html") + " 保存失败：没有写入权限\r\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(ListFiles(mount_point_), std::vector<std::string>{"index.html"});
  EXPECT_EQ(ReadFile(mount_point_ + "/index.html"), "old copy");
}

}  // namespace
}  // namespace vantorel
