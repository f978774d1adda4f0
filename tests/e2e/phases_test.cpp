// Whole download runs of vantorel-cli against loopback sites: the requests
// the site sees, the transcript, the saved tree, the mapping log and the
// localised page, stylesheet and script texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "state/status.h"
#include "support/test_support.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;

const std::string kFixtures = VANTOREL_FIXTURES_DIR;
const std::string kSites = VANTOREL_SITES_DIR;

// A loopback site that records each request as it arrives. The server's own
// log records a request only once its response is done, which can trail the
// next request.
class Site {
 public:
  Site() {
    loopback_.server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(req.method + " " + req.target);
      authorizations_.push_back(req.get_header_value("Authorization"));
      return httplib::Server::HandlerResponse::Unhandled;
    });
  }
  void Serve(const std::string& root) {
    loopback_.server.set_mount_point("/", root);
    loopback_.Start();
  }
  // Serves the files of `root`, but its page as `page`. (A mount point
  // would be looked up before any handler, so files are served by hand.)
  void Serve(const std::string& root, const std::string& page_path, const std::string& page) {
    loopback_.server.Get(R"(/.*)",
                         [root, page_path, page](const httplib::Request& req, httplib::Response& res) {
                           if (req.path == page_path) {
                             res.set_content(page, "text/html");
                             return;
                           }
                           const fs::path file = fs::path(root + req.path).lexically_normal();
                           if (req.path.find("..") != std::string::npos || !fs::is_regular_file(file)) {
                             res.status = 404;
                             return;
                           }
                           res.set_content(ReadFile(file.string()), "application/octet-stream");
                         });
    loopback_.Start();
  }
  std::string Url(const std::string& path) const { return loopback_.Url(path); }
  int port() const { return loopback_.port(); }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  std::vector<std::string> Authorizations() {
    std::lock_guard<std::mutex> lock(mutex_);
    return authorizations_;
  }

 private:
  test::LoopbackServer loopback_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<std::string> authorizations_;
};

// A loopback port on which nothing listens: taken from a server that is
// gone again.
int ClosedPort() {
  test::LoopbackServer gone;
  gone.Start();
  return gone.port();
}

std::vector<std::string> Gets(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const std::string& p : paths) out.push_back("GET " + p);
  return out;
}

struct CliRun {
  test::CommandResult result;
  std::string mapping_log;  // the mapping-log file, when the run wrote one
  bool log_written = false;
};

// Runs vantorel-cli with `args`. The program writes its mapping log beside
// itself, so every run uses a copy of it in a folder of its own. A run that
// does not end within a minute is killed (it would hang on the network).
CliRun RunCli(const std::vector<std::string>& args) {
  TempDir bin;
  const std::string cli = bin / "vantorel-cli";
  fs::copy_file(VANTOREL_CLI_PATH, cli);
  fs::permissions(cli, fs::perms::owner_all, fs::perm_options::add);
  std::vector<std::string> argv{"/usr/bin/timeout", "-k", "5", "60", cli};
  argv.insert(argv.end(), args.begin(), args.end());
  CliRun run;
  run.result = test::RunCommand(argv);
  EXPECT_NE(run.result.exit_code, 124) << "the run did not end within 60 s";
  const std::string log_path = bin / "对应日志.txt";
  run.log_written = fs::exists(log_path);
  if (run.log_written) run.mapping_log = ReadFile(log_path);
  return run;
}

// The transcript of a run whose status lines are `messages`: the first line
// without "#", then "#" + message + CR LF each, and the closing line with its
// two empty lines.
std::string Transcript(const std::vector<std::string>& messages) {
  std::string out = "程序开始运行...\r\n";
  for (const std::string& m : messages) out += "#" + m + "\r\n";
  return out + "#运行完成！\r\n\r\n\r\n";
}

std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  for (;;) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      lines.push_back(text.substr(pos));
      return lines;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
}

// Compares line by line first, so a failure names the lines that differ,
// then byte for byte.
void ExpectTranscript(const std::string& actual, const std::vector<std::string>& messages) {
  const std::string expected = Transcript(messages);
  EXPECT_EQ(SplitCrLf(actual), SplitCrLf(expected));
  EXPECT_EQ(actual, expected);
}

std::string Item(const std::string& address) { return address + " 下载完成！"; }
std::string Nested(const std::string& address) { return "---->" + address + "下载完成！"; }
std::string Localising(const std::string& path) { return "开始本地化文件： " + path; }

const std::vector<std::string> kCollecting = {
    "开始获取CSS文件地址，如果网页较大，请耐心等待！", "开始获取JS文件地址，如果网页较大，请耐心等待！",
    "开始获取IMG文件地址，如果网页较大，请耐心等待！", "开始获取CSS背景图片地址，如果网页较大，请耐心等待！",
    "开始获取SWF文件地址，如果网页较大，请耐心等待！"};

// The status lines up to and including the last collecting line.
std::vector<std::string> Opening(const std::string& page_url) {
  std::vector<std::string> lines{"开始下载网页： " + page_url, "下载网页： " + page_url + " 完成！",
                                 "开始下载其它网页文件："};
  lines.insert(lines.end(), kCollecting.begin(), kCollecting.end());
  return lines;
}

void Append(std::vector<std::string>& lines, const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
}

// ---------------------------------------------------------------------------
// The hand-made site under sites/full uses every collector once: a stylesheet
// link with a query, a script, an img and an image tag, a style block and a
// background= attribute, a Flash movie named by param value= and embed src=,
// an @import in url() form, url() images in three stylesheets (relative,
// dot segments, root-relative) and a script that writes a link and an img tag.

struct Layout {
  const char* name;
  const char* flag;
  // The local folder of each site folder's files.
  const char* styles;  // static/styles (stylesheets)
  const char* scripts;
  const char* media;  // assets/media (images)
  const char* movies;
  const char* tile;  // static/styles/tile.gif, an image beside the stylesheets
};

const Layout kLayouts[] = {
    {"ByFileType", "--layout=type", "css", "js", "images", "swf", "images"},
    {"ByWebPath", "--layout=web", "styles", "scripts", "media", "movies", "styles"},
};

void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

class FullSiteTest : public ::testing::TestWithParam<Layout> {
 protected:
  void SetUp() override { site.Serve(kFixtures + "/full"); }
  Site site;
  TempDir save;
};

TEST_P(FullSiteTest, DownloadsEverythingInPhaseOrderAndLocalisesIt) {
  const Layout& l = GetParam();
  const std::string page_url = site.Url("/index.html");
  const std::string save_path = save / "index.html";
  CliRun run = RunCli({l.flag, "--log", page_url, save_path});
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  // Standard error carries only the closing summary.
  EXPECT_EQ(run.result.err.rfind("saved ", 0), 0u) << run.result.err;
  EXPECT_NE(run.result.err.find(" files, 0 failed\n"), std::string::npos) << run.result.err;

  auto u = [&](const std::string& path) { return site.Url(path); };
  const std::string styles = std::string(l.styles) + "/";
  const std::string scripts = std::string(l.scripts) + "/";
  const std::string media = std::string(l.media) + "/";
  const std::string movies = std::string(l.movies) + "/";
  const std::string tile = std::string(l.tile) + "/tile.gif";

  // Every download, in phase order: address fetched, local path, fixture file.
  struct Download {
    std::string address;
    std::string local;
    std::string fixture;
  };
  const std::vector<Download> downloads = {
      {u("/static/scripts/app.js"), scripts + "app.js", "static/scripts/app.js"},
      {u("/static/styles/extra.css"), styles + "extra.css", "static/styles/extra.css"},
      {u("/assets/media/dyn.gif"), media + "dyn.gif", "assets/media/dyn.gif"},
      {u("/static/styles/main.css"), styles + "main.css", "static/styles/main.css"},
      {u("/static/styles/base.css"), styles + "base.css", "static/styles/base.css"},
      {u("/assets/media/logo.gif"), media + "logo.gif", "assets/media/logo.gif"},
      {u("/assets/media/pic.png"), media + "pic.png", "assets/media/pic.png"},
      {u("/assets/media/bg.jpg"), media + "bg.jpg", "assets/media/bg.jpg"},
      {u("/assets/media/cell.gif"), media + "cell.gif", "assets/media/cell.gif"},
      // Named by src= and by value=: both are collected and fetched.
      {u("/assets/movies/intro.swf"), movies + "intro.swf", "assets/movies/intro.swf"},
      {u("/assets/movies/intro.swf"), movies + "intro.swf", "assets/movies/intro.swf"},
      {u("/static/styles/../../assets/media/hero.png"), media + "hero.png", "assets/media/hero.png"},
      {u("/assets/media/extra-bg.gif"), media + "extra-bg.gif", "assets/media/extra-bg.gif"},
      {u("/static/styles/tile.gif"), tile, "static/styles/tile.gif"},
  };

  EXPECT_EQ(site.Requests(),
            Gets({"/index.html", "/static/scripts/app.js", "/static/styles/extra.css",
                  "/assets/media/dyn.gif", "/static/styles/main.css", "/static/styles/base.css",
                  "/assets/media/logo.gif", "/assets/media/pic.png", "/assets/media/bg.jpg",
                  "/assets/media/cell.gif", "/assets/movies/intro.swf", "/assets/movies/intro.swf",
                  "/assets/media/hero.png", "/assets/media/extra-bg.gif", "/static/styles/tile.gif"}));

  std::vector<std::string> lines = Opening(page_url);
  Append(lines, {"开始下载JS文件...",
                 Item(downloads[0].address),
                 "---->开始下载JS文件内的CSS文件...",
                 Nested(downloads[1].address),
                 "---->开始下载JS文件内的图片...",
                 Nested(downloads[2].address),
                 "开始下载CSS文件...",
                 Item(downloads[3].address),
                 "开始下载CSS文件内载入的CSS文件...",
                 Item(downloads[4].address),
                 "开始下载IMG图片...",
                 Item(downloads[5].address),
                 Item(downloads[6].address),
                 "开始下载网页背景图片...",
                 Item(downloads[7].address),
                 Item(downloads[8].address),
                 "开始下载SWF文件...",
                 Item(downloads[9].address),
                 Item(downloads[10].address),
                 "开始下载CSS文件内背景图片...",
                 Item(downloads[11].address),
                 Item(downloads[12].address),
                 Item(downloads[13].address)});
  // The page's stylesheets, then those named in scripts, then the imported.
  Append(lines,
         {Localising(save_path), Localising(save / (styles + "main.css")),
          Localising(save / (styles + "extra.css")), Localising(save / (styles + "base.css")),
          Localising(save / (scripts + "app.js")), "所有本地化文件完成！", "正在写出对应日志文本。。。"});
  ExpectTranscript(run.result.out, lines);

  std::string log = MappingEntry(page_url, save_path);
  for (const Download& d : downloads) log += MappingEntry(d.address, save / d.local);
  EXPECT_EQ(run.mapping_log, log);

  // The saved tree: exactly these files. Images and the movie byte for byte.
  std::set<std::string> expected_files{"index.html"};
  for (const Download& d : downloads) expected_files.insert(d.local);
  const std::vector<std::string> files = test::ListFiles(save.path());
  EXPECT_EQ(std::set<std::string>(files.begin(), files.end()), expected_files);
  for (const Download& d : downloads) {
    if (d.local.find(".css") != std::string::npos || d.local.find(".js") != std::string::npos) continue;
    EXPECT_EQ(ReadFile(save / d.local), ReadFile(kFixtures + "/full/" + d.fixture)) << d.local;
  }

  // The page: every collected link points at its local copy, the query after
  // the stylesheet link stays, CR LF line ends and no empty line.
  EXPECT_EQ(ReadFile(save_path),
            "<!doctype html>\r\n<html>\r\n<head>\r\n<title>Every collector</title>\r\n"
            "<link rel=\"stylesheet\" href=\"" +
                styles +
                "main.css?v=2\">\r\n"
                "<script src=\"" +
                scripts +
                "app.js\"></script>\r\n"
                "<style>\r\nbody { background: url(" +
                media +
                "bg.jpg) no-repeat; }\r\n</style>\r\n"
                "</head>\r\n<body>\r\n"
                "<img src=\"" +
                media +
                "logo.gif\" alt=\"logo\">\r\n"
                "<image src=\"" +
                media +
                "pic.png\">\r\n"
                "<table><tr><td background=\"" +
                media +
                "cell.gif\">cell</td></tr></table>\r\n"
                "<object><param name=\"movie\" value=\"" +
                movies + "intro.swf\"><embed src=\"" + movies +
                "intro.swf\"></object>\r\n"
                "</body>\r\n</html>\r\n");

  // Stylesheets lie one folder below the save folder: "../" in front.
  EXPECT_EQ(ReadFile(save / (styles + "main.css")), "@import url(\"../" + styles +
                                                        "base.css\");\r\n"
                                                        ".hero { background: url(../" +
                                                        media + "hero.png) no-repeat; }\r\n");
  EXPECT_EQ(ReadFile(save / (styles + "base.css")),
            "body { margin: 0; background: url('../" + tile + "'); }\r\n");
  EXPECT_EQ(ReadFile(save / (styles + "extra.css")),
            ".extra { background-image: url(../" + media + "extra-bg.gif); }\r\n");

  // The script keeps its empty line; its stylesheet and image links are local.
  EXPECT_EQ(ReadFile(save / (scripts + "app.js")),
            "// Writes a stylesheet link and an image into the page.\r\n"
            "document.write('<link rel=\"stylesheet\" href=\"" +
                styles +
                "extra.css\">');\r\n"
                "\r\n"
                "document.write('<img src=\"" +
                media + "dyn.gif\" alt=\"\">');\r\n");
}

INSTANTIATE_TEST_SUITE_P(Layouts, FullSiteTest, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// The mends, each with the smallest site that shows the fault it fixes. The
// site's files are written by the test; "@PORT@" in them stands for the
// site's port and "@CLOSED@" for a port on which nothing listens.

class SmallSiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    closed_port = ClosedPort();
    site.Serve(root.path());
  }

  std::string Expand(std::string text) const {
    const std::pair<std::string, int> keys[] = {{"@PORT@", site.port()}, {"@CLOSED@", closed_port}};
    for (const auto& [key, value] : keys) {
      for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
        text.replace(at, key.size(), std::to_string(value));
      }
    }
    return text;
  }
  void Put(const std::string& path, const std::string& content) {
    test::WriteFile(root / path, Expand(content));
  }

  // Copies the page at `page_path` of the site into save/index.html; the exit
  // status names the worst failure met (4: a download failed).
  CliRun Copy(const std::string& layout_flag, const std::string& page_path, bool log = false,
              int expected_exit = 0) {
    std::vector<std::string> args{layout_flag};
    if (log) args.push_back("--log");
    args.push_back(site.Url(page_path));
    args.push_back(save / "index.html");
    CliRun run = RunCli(args);
    EXPECT_EQ(run.result.exit_code, expected_exit) << run.result.err;
    return run;
  }

  TempDir root;
  TempDir save;
  Site site;
  int closed_port = 0;
};

struct TextCase {
  const char* name;
  const char* layout_flag;
  std::vector<std::pair<std::string, std::string>> site_files;  // the page is index.html
  std::vector<std::pair<std::string, std::string>> saved;       // saved file and its localised text
};

void RunTextCases(const std::vector<TextCase>& cases) {
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    TempDir save;
    Site site;
    for (const auto& [path, content] : c.site_files) test::WriteFile(root / path, content);
    site.Serve(root.path());
    CliRun run = RunCli({c.layout_flag, site.Url("/index.html"), save / "index.html"});
    EXPECT_EQ(run.result.exit_code, 0) << run.result.err;
    for (const auto& [path, text] : c.saved) EXPECT_EQ(ReadFile(save / path), text) << path;
  }
}

// One pass of whole-link replacement: a recorded link that stands inside a
// longer one is not replaced there, a longer link is not spoilt by a shorter
// one replaced first, and a link is matched ignoring case wherever it stands
// as a whole link.
TEST(LinkReplacementTest, ReplacesWholeLinksOnlyAndTheLongestAtEachPlace) {
  RunTextCases({
      {"a short link that ends a longer file name",
       "--layout=type",
       {{"index.html", "<img src=\"1.jpg\"><img src=\"banner1.jpg\">"}, {"1.jpg", "a"}, {"banner1.jpg", "b"}},
       {{"index.html", "<img src=\"images/1.jpg\"><img src=\"images/banner1.jpg\">"}}},
      {"a short link that ends a longer path",
       "--layout=type",
       {{"index.html", "<img src=\"logo.png\"><img src=\"/static/logo.png\">"},
        {"logo.png", "a"},
        {"static/logo.png", "b"}},
       // Two files of one name: the later keeps its own copy.
       {{"index.html", "<img src=\"images/logo.png\"><img src=\"images/logo~2.png\">"}}},
      {"the same links in a stylesheet",
       "--layout=type",
       {{"index.html", "<link rel=\"stylesheet\" href=\"s.css\">"},
        {"s.css", "a{background:url(1.jpg)}\nb{background:url(banner1.jpg)}\n"},
        {"1.jpg", "a"},
        {"banner1.jpg", "b"}},
       {{"css/s.css", "a{background:url(../images/1.jpg)}\r\nb{background:url(../images/banner1.jpg)}\r\n"}}},
      {"letter case ignored, whole links only",
       "--layout=type",
       {{"index.html",
         "<img src=\"pic/a.gif\"><a href=\"PIC/A.GIF\">big</a> see PIC/A.GIF, not xpic/a.gif\n"},
        {"pic/a.gif", "a"}},
       {{"index.html",
         "<img src=\"images/a.gif\"><a href=\"images/a.gif\">big</a> see images/a.gif, not "
         "xpic/a.gif\r\n"}}},
  });
}

// "../" goes in front of a stylesheet's local links only when the stylesheet
// is saved in a folder below the save folder.
TEST(StylesheetDepthTest, PrefixesParentOnlyForStylesheetsBelowTheSaveFolder) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"index.html",
       "<link rel=\"stylesheet\" href=\"site.css\"><link rel=\"stylesheet\" href=\"css/deep.css\">"},
      {"site.css", "a{background:url(assets/img/a.gif)}"},
      {"css/deep.css", "b{background:url(../assets/img/b.gif)}"},
      {"assets/img/a.gif", "a"},
      {"assets/img/b.gif", "b"}};
  RunTextCases({
      {"by web path: a stylesheet of the site root lies in the save folder",
       "--layout=web",
       files,
       {{"site.css", "a{background:url(img/a.gif)}"}, {"css/deep.css", "b{background:url(../img/b.gif)}"}}},
      {"by file type: every stylesheet lies in css/",
       "--layout=type",
       files,
       {{"css/site.css", "a{background:url(../images/a.gif)}"},
        {"css/deep.css", "b{background:url(../images/b.gif)}"}}},
  });
}

// Every script that names new stylesheets gets its own sub-phase, even when
// it names as many as the script before; the stylesheets of all scripts are
// scanned for imports and images and localised. A script naming only
// stylesheets already collected downloads nothing in its sub-phase.
TEST_F(SmallSiteTest, EveryScriptsStylesheetsAreDownloadedScannedAndLocalised) {
  Put("index.html",
      "<script src=\"a.js\"></script>\n<script src=\"b.js\"></script>\n<script src=\"c.js\"></script>\n");
  Put("a.js",
      "document.write('<link rel=\"stylesheet\" href=\"s1.css\"><link rel=\"stylesheet\" "
      "href=\"s2.css\">');\n");
  Put("b.js",
      "document.write('<link rel=\"stylesheet\" href=\"s3.css\"><link rel=\"stylesheet\" "
      "href=\"s4.css\">');\n");
  Put("c.js", "document.write('<link rel=\"stylesheet\" href=\"s1.css\">');\n");
  for (int k = 1; k <= 5; ++k) {
    const std::string n = std::to_string(k);
    Put("s" + n + ".css",
        (k == 4 ? "@import url(s5.css);\n" : "") + (".s" + n + "{background:url(i" + n + ".gif)}\n"));
    Put("i" + n + ".gif", "image " + n);
  }
  CliRun run = Copy("--layout=type", "/index.html");

  EXPECT_EQ(site.Requests(),
            Gets({"/index.html", "/a.js", "/s1.css", "/s2.css", "/b.js", "/s3.css", "/s4.css", "/c.js",
                  "/s5.css", "/i1.gif", "/i2.gif", "/i3.gif", "/i4.gif", "/i5.gif"}));
  auto u = [&](const std::string& path) { return site.Url(path); };
  std::vector<std::string> lines = Opening(u("/index.html"));
  Append(lines, {"开始下载JS文件...",
                 Item(u("/a.js")),
                 "---->开始下载JS文件内的CSS文件...",
                 Nested(u("/s1.css")),
                 Nested(u("/s2.css")),
                 "---->开始下载JS文件内的图片...",
                 Item(u("/b.js")),
                 "---->开始下载JS文件内的CSS文件...",
                 Nested(u("/s3.css")),
                 Nested(u("/s4.css")),
                 "---->开始下载JS文件内的图片...",
                 Item(u("/c.js")),
                 "---->开始下载JS文件内的CSS文件...",
                 "---->开始下载JS文件内的图片...",
                 "开始下载CSS文件...",
                 "开始下载CSS文件内载入的CSS文件...",
                 Item(u("/s5.css")),
                 "开始下载IMG图片...",
                 "开始下载网页背景图片...",
                 "开始下载SWF文件...",
                 "开始下载CSS文件内背景图片...",
                 Item(u("/i1.gif")),
                 Item(u("/i2.gif")),
                 Item(u("/i3.gif")),
                 Item(u("/i4.gif")),
                 Item(u("/i5.gif")),
                 Localising(save / "index.html")});
  for (int k = 1; k <= 5; ++k) lines.push_back(Localising(save / ("css/s" + std::to_string(k) + ".css")));
  Append(lines, {Localising(save / "js/a.js"), Localising(save / "js/b.js"), Localising(save / "js/c.js"),
                 "所有本地化文件完成！"});
  ExpectTranscript(run.result.out, lines);

  EXPECT_EQ(ReadFile(save / "js/b.js"),
            "document.write('<link rel=\"stylesheet\" href=\"css/s3.css\"><link rel=\"stylesheet\" "
            "href=\"css/s4.css\">');\r\n");
  EXPECT_EQ(ReadFile(save / "css/s3.css"), ".s3{background:url(../images/i3.gif)}\r\n");
  EXPECT_EQ(ReadFile(save / "css/s4.css"),
            "@import url(../css/s5.css);\r\n.s4{background:url(../images/i4.gif)}\r\n");
  EXPECT_EQ(ReadFile(save / "css/s5.css"), ".s5{background:url(../images/i5.gif)}\r\n");
}

// A download that fails says so, with its reason, at every nesting level;
// the run still saves what it got and ends normally.
TEST_F(SmallSiteTest, FailedDownloadsSayWhyTheyFailed) {
  Put("index.html",
      "<script src=\"a.js\"></script><link rel=\"stylesheet\" href=\"gone.css\">"
      "<img src=\"gone.gif\"><img src=\"http://127.0.0.1:@CLOSED@/x.gif\">");
  Put("a.js", "document.write('<link rel=\"stylesheet\" href=\"nope.css\"><img src=\"nope.gif\">');");
  CliRun run = Copy("--layout=type", "/index.html", true, 4);

  auto u = [&](const std::string& path) { return site.Url(path); };
  const std::string closed = "http://127.0.0.1:" + std::to_string(closed_port) + "/x.gif";
  std::vector<std::string> lines = Opening(u("/index.html"));
  Append(lines, {"开始下载JS文件...",
                 Item(u("/a.js")),
                 "---->开始下载JS文件内的CSS文件...",
                 "---->" + u("/nope.css") + "下载失败：HTTP 404",
                 "---->开始下载JS文件内的图片...",
                 "---->" + u("/nope.gif") + "下载失败：HTTP 404",
                 "开始下载CSS文件...",
                 u("/gone.css") + " 下载失败：HTTP 404",
                 "开始下载CSS文件内载入的CSS文件...",
                 "开始下载IMG图片...",
                 u("/gone.gif") + " 下载失败：HTTP 404",
                 closed + " 下载失败：无法连接",
                 "开始下载网页背景图片...",
                 "开始下载SWF文件...",
                 "开始下载CSS文件内背景图片...",
                 Localising(save / "index.html"),
                 Localising(save / "css/gone.css"),
                 Localising(save / "css/nope.css"),
                 Localising(save / "js/a.js"),
                 "所有本地化文件完成！",
                 "正在写出对应日志文本。。。"});
  ExpectTranscript(run.result.out, lines);

  // Failed downloads keep their files and mapping entries.
  EXPECT_EQ(test::ListFiles(save.path()),
            (std::vector<std::string>{"css/gone.css", "css/nope.css", "images/gone.gif", "images/nope.gif",
                                      "images/x.gif", "index.html", "js/a.js"}));
  EXPECT_EQ(run.mapping_log, MappingEntry(u("/index.html"), save / "index.html") +
                                 MappingEntry(u("/a.js"), save / "js/a.js") +
                                 MappingEntry(u("/nope.css"), save / "css/nope.css") +
                                 MappingEntry(u("/nope.gif"), save / "images/nope.gif") +
                                 MappingEntry(u("/gone.css"), save / "css/gone.css") +
                                 MappingEntry(u("/gone.gif"), save / "images/gone.gif") +
                                 MappingEntry(closed, save / "images/x.gif"));
  EXPECT_EQ(ReadFile(save / "index.html"),
            "<script src=\"js/a.js\"></script><link rel=\"stylesheet\" href=\"css/gone.css\">"
            "<img src=\"images/gone.gif\"><img src=\"images/x.gif\">");
}

// "https://" is absolute like "http://"; "//host/x" takes the page's scheme;
// a root-relative link keeps the page's scheme and port, so a site on a
// port of its own is copied whole.
TEST_F(SmallSiteTest, SchemesAndPortsOfLinksAreKept) {
  Put("site/index.html",
      "<img src=\"/img/root.gif\">\n<img src=\"//127.0.0.1:@PORT@/img/proto.gif\">\n"
      "<img src=\"https://127.0.0.1:@CLOSED@/img/secure.gif\">\n"
      "<link rel=\"stylesheet\" href=\"/css/s.css\">\n");
  Put("css/s.css", "a{background:url(/img/from-css.gif)}");
  Put("img/root.gif", "root");
  Put("img/proto.gif", "proto");
  Put("img/from-css.gif", "css");
  CliRun run = Copy("--layout=web", "/site/index.html", false, 4);

  EXPECT_EQ(site.Requests(),
            Gets({"/site/index.html", "/css/s.css", "/img/root.gif", "/img/proto.gif", "/img/from-css.gif"}));
  const std::string secure = "https://127.0.0.1:" + std::to_string(closed_port) + "/img/secure.gif";
  EXPECT_NE(run.result.out.find("#" + secure + " 下载失败：无法连接\r\n"), std::string::npos)
      << run.result.out;
  EXPECT_EQ(ReadFile(save / "img/root.gif"), "root");
  EXPECT_EQ(ReadFile(save / "img/proto.gif"), "proto");
  EXPECT_EQ(ReadFile(save / "img/from-css.gif"), "css");
  // The https address's host is cut like an http one's.
  EXPECT_EQ(ReadFile(save / "index.html"),
            "<img src=\"img/root.gif\">\r\n<img src=\"img/proto.gif\">\r\n<img src=\"img/secure.gif\">\r\n"
            "<link rel=\"stylesheet\" href=\"css/s.css\">\r\n");
  EXPECT_EQ(ReadFile(save / "css/s.css"), "a{background:url(../img/from-css.gif)}");
}

// A user name and password in the page address are sent to the site but
// shown as "***" in the transcript and the mapping log.
TEST_F(SmallSiteTest, PasswordInTheAddressIsSentButNeverShown) {
  Put("index.html", "<img src=\"a.gif\">");
  Put("a.gif", "image");
  const std::string port = std::to_string(site.port());
  const std::string secret_url = "http://user:secret@127.0.0.1:" + port + "/index.html";
  CliRun run = RunCli({"--layout=type", "--log", secret_url, save / "index.html"});
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;

  const std::string shown = "http://***@127.0.0.1:" + port;
  std::vector<std::string> lines = Opening(shown + "/index.html");
  Append(lines, {"开始下载JS文件...", "开始下载CSS文件...", "开始下载CSS文件内载入的CSS文件...",
                 "开始下载IMG图片...", Item(shown + "/a.gif"), "开始下载网页背景图片...",
                 "开始下载SWF文件...", "开始下载CSS文件内背景图片...", Localising(save / "index.html"),
                 "所有本地化文件完成！", "正在写出对应日志文本。。。"});
  ExpectTranscript(run.result.out, lines);
  EXPECT_EQ(run.mapping_log, MappingEntry(shown + "/index.html", save / "index.html") +
                                 MappingEntry(shown + "/a.gif", save / "images/a.gif"));
  EXPECT_EQ(run.mapping_log.find("secret"), std::string::npos);
  EXPECT_EQ(run.result.err.find("secret"), std::string::npos);

  EXPECT_EQ(site.Requests(), Gets({"/index.html", "/a.gif"}));
  // "user:secret" in Base64.
  EXPECT_EQ(site.Authorizations(),
            (std::vector<std::string>{"Basic dXNlcjpzZWNyZXQ=", "Basic dXNlcjpzZWNyZXQ="}));
  EXPECT_EQ(ReadFile(save / "images/a.gif"), "image");
}

// The base tag decides where relative links point and is removed from the
// saved page; a UTF-8 page keeps the link after its Chinese text; binary
// files are saved byte for byte, and a script is localised up to its first
// zero byte and keeps every byte from there on.
TEST_F(SmallSiteTest, BaseTagCodePageAndBinaryBodies) {
  Put("index.html",
      "<html><head><base href=\"http://127.0.0.1:@PORT@/other/\"></head>\n"
      "<body>新闻<img src=a.gif>\n<script src=\"z.js\"></script>\n</base></body></html>\n");
  const std::string binary("GIF89a\0\x01\xff\r\n\0end", 15);
  Put("other/a.gif", binary);
  Put("other/z.js", std::string("var a = 1;\n\0var lost = 2;\n", 26));
  CliRun run = Copy("--layout=web", "/index.html");

  EXPECT_EQ(site.Requests(), Gets({"/index.html", "/other/z.js", "/other/a.gif"}));
  EXPECT_EQ(ReadFile(save / "other/a.gif"), binary);
  EXPECT_EQ(ReadFile(save / "other/z.js"), std::string("var a = 1;\r\n\0var lost = 2;\n", 27));
  EXPECT_EQ(
      ReadFile(save / "index.html"),
      "<html><head></head>\r\n<body>新闻<img src=other/a.gif>\r\n<script src=\"other/z.js\"></script>\r\n"
      "</body></html>\r\n");
}

// ---------------------------------------------------------------------------
// The real templates: every link the collectors take from the page, its
// scripts and its stylesheets ends up pointing at a local file that exists;
// references they do not collect stay as written.

// The values of `attribute`="..." in `text`, in order.
std::vector<std::string> AttributeValues(const std::string& text, const std::string& attribute) {
  std::vector<std::string> values;
  const std::string marker = attribute + "=\"";
  for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
    // Only a whole attribute name counts (not data-src= for src=).
    const bool whole = at == 0 || text[at - 1] == ' ' || text[at - 1] == '\n' || text[at - 1] == '\t';
    const size_t start = at + marker.size();
    const size_t end = text.find('"', start);
    if (end == std::string::npos) break;
    if (whole) values.push_back(text.substr(start, end - start));
    at = end + 1;
  }
  return values;
}

// The values inside url(...) in `text`, quotes taken off, in order.
std::vector<std::string> UrlValues(const std::string& text) {
  std::vector<std::string> values;
  for (size_t at = text.find("url("); at != std::string::npos; at = text.find("url(", at)) {
    const size_t start = at + 4;
    const char quote = text[start];
    size_t end;
    std::string value;
    if (quote == '"' || quote == '\'') {
      end = text.find(quote, start + 1);
      if (end == std::string::npos) break;
      value = text.substr(start + 1, end - start - 1);
    } else {
      end = text.find(')', start);
      if (end == std::string::npos) break;
      value = text.substr(start, end - start);
    }
    values.push_back(value);
    at = end;
  }
  return values;
}

// LF to CR LF, then no empty lines: what localisation does to a text in
// which no recorded link occurs.
std::string CrLfWithoutEmptyLines(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  for (size_t at; (at = out.find("\r\n\r\n")) != std::string::npos;) out.erase(at, 2);
  return out;
}

std::string CrLf(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// The real templates name hosts on the internet. No test may reach them, so
// the page is served with every such host moved onto a loopback port where
// nothing listens: those downloads fail at once, as they must be reported.
std::string Offline(const std::string& text, int closed_port) {
  std::string out;
  size_t pos = 0;
  for (;;) {
    size_t at = text.find("https://", pos);
    if (at == std::string::npos) break;
    size_t host = at + 8;
    size_t end = text.find_first_of("/\"' >", host);
    if (end == std::string::npos) end = text.size();
    out.append(text, pos, host - pos);
    out += "127.0.0.1:" + std::to_string(closed_port);
    pos = end;
  }
  return out + text.substr(pos);
}

std::vector<std::string> Offline(const std::vector<std::string>& texts, int closed_port) {
  std::vector<std::string> out;
  for (const std::string& t : texts) out.push_back(Offline(t, closed_port));
  return out;
}

struct Template {
  const char* name;
  const char* folder;
  const char* layout_flag;
  // Page links the collectors take: link as written, its local web form.
  std::vector<std::pair<std::string, std::string>> collected;
  // Page references the collectors do not take; they stay as written.
  std::vector<std::string> kept;
  // Local stylesheets and scripts: site path, local path.
  std::vector<std::pair<std::string, std::string>> stylesheets;
  std::vector<std::pair<std::string, std::string>> scripts;
  // Addresses that cannot be reached; their downloads must say they failed.
  std::vector<std::string> unreachable;
};

const std::vector<std::string> kBoilerplateKept = {"/favicon.ico", "/icon.svg", "icon.png",
                                                   "site.webmanifest"};
const std::vector<std::string> kResumeKept = {
    "assets/img/favicon.ico",
    "https://fonts.googleapis.com/css?family=Saira+Extra+Condensed:500,700",
    "https://fonts.googleapis.com/css?family=Muli:400,400i,800,800i",
    "#page-top",
    "#about",
    "mailto:name@email.com",
    "#!"};
const std::vector<std::string> kResumeCdn = {
    "https://use.fontawesome.com/releases/v6.3.0/js/all.js",
    "https://cdn.jsdelivr.net/npm/bootstrap@5.2.3/dist/js/bootstrap.bundle.min.js"};

const Template kTemplates[] = {
    {"Html5BoilerplateByFileType",
     "html5-boilerplate",
     "--layout=type",
     {{"css/style.css", "css/style.css"}, {"js/app.js", "js/app.js"}},
     kBoilerplateKept,
     {{"/css/style.css", "css/style.css"}},
     {{"/js/app.js", "js/app.js"}},
     {}},
    {"Html5BoilerplateByWebPath",
     "html5-boilerplate",
     "--layout=web",
     {{"css/style.css", "css/style.css"}, {"js/app.js", "js/app.js"}},
     kBoilerplateKept,
     {{"/css/style.css", "css/style.css"}},
     {{"/js/app.js", "js/app.js"}},
     {}},
    {"StartbootstrapResumeByFileType",
     "startbootstrap-resume",
     "--layout=type",
     {{kResumeCdn[0], "js/all.js"},
      {kResumeCdn[1], "js/bootstrap.bundle.min.js"},
      {"js/scripts.js", "js/scripts.js"},
      {"css/styles.css", "css/styles.css"},
      {"assets/img/profile.jpg", "images/profile.jpg"}},
     kResumeKept,
     {{"/css/styles.css", "css/styles.css"}},
     {{"/js/scripts.js", "js/scripts.js"}},
     kResumeCdn},
    {"StartbootstrapResumeByWebPath",
     "startbootstrap-resume",
     "--layout=web",
     {{kResumeCdn[0], "js/all.js"},
      {kResumeCdn[1], "js/bootstrap.bundle.min.js"},
      {"js/scripts.js", "js/scripts.js"},
      {"css/styles.css", "css/styles.css"},
      {"assets/img/profile.jpg", "img/profile.jpg"}},
     kResumeKept,
     {{"/css/styles.css", "css/styles.css"}},
     {{"/js/scripts.js", "js/scripts.js"}},
     kResumeCdn},
};

void PrintTo(const Template& t, std::ostream* os) { *os << t.name; }

class TemplateTest : public ::testing::TestWithParam<Template> {
 protected:
  void SetUp() override {
    const std::string root = kSites + "/" + GetParam().folder;
    site.Serve(root, "/index.html", Offline(ReadFile(root + "/index.html"), closed_port));
  }
  const int closed_port = ClosedPort();
  Site site;
  TempDir save;
};

TEST_P(TemplateTest, CollectedLinksPointAtLocalFilesAndOthersStayAsWritten) {
  const Template& t = GetParam();
  const std::string site_root = kSites + "/" + t.folder;
  const std::vector<std::string> unreachable = Offline(t.unreachable, closed_port);
  // The classic collectors only: the extra phase takes the icons and the
  // manifest listed as kept here (fidelity_test.cpp covers it).
  CliRun run = RunCli({t.layout_flag, "--classic", site.Url("/index.html"), save / "index.html"});
  // The unreachable internet hosts make their downloads fail: exit status 4.
  ASSERT_EQ(run.result.exit_code, unreachable.empty() ? 0 : 4) << run.result.err;
  const std::string& out = run.result.out;
  const std::string closing = "\r\n#运行完成！\r\n\r\n\r\n";
  ASSERT_GE(out.size(), closing.size());
  EXPECT_EQ(out.substr(out.size() - closing.size()), closing);

  for (const std::string& address : unreachable) {
    const std::string line = "\r\n#" + address + " 下载失败：";
    const size_t at = out.find(line);
    ASSERT_NE(at, std::string::npos) << address << "\n" << out;
    EXPECT_NE(out.substr(at + line.size(), 2), "\r\n") << "no reason given for " << address;
  }
  for (const auto& [path, local] : t.stylesheets)
    EXPECT_NE(out.find("#" + Item(site.Url(path))), std::string::npos);
  for (const auto& [path, local] : t.scripts)
    EXPECT_NE(out.find("#" + Item(site.Url(path))), std::string::npos);

  // The page: attribute by attribute against the original.
  const std::string original = Offline(ReadFile(site_root + "/index.html"), closed_port);
  const std::string saved = ReadFile(save / "index.html");
  std::map<std::string, std::string> collected;
  for (const auto& [link, local] : t.collected) collected[Offline(link, closed_port)] = local;
  const std::vector<std::string> kept_list = Offline(t.kept, closed_port);
  const std::set<std::string> kept(kept_list.begin(), kept_list.end());
  std::set<std::string> seen;
  for (const char* attribute : {"src", "href"}) {
    const std::vector<std::string> before = AttributeValues(original, attribute);
    const std::vector<std::string> after = AttributeValues(saved, attribute);
    ASSERT_EQ(before.size(), after.size()) << attribute;
    for (size_t i = 0; i < before.size(); ++i) {
      SCOPED_TRACE(std::string(attribute) + "=" + before[i]);
      auto it = collected.find(before[i]);
      if (it != collected.end()) {
        seen.insert(before[i]);
        EXPECT_EQ(after[i], it->second);
        EXPECT_TRUE(fs::is_regular_file(save / after[i]));
      } else {
        // Anything else is a reference the collectors leave alone.
        EXPECT_EQ(after[i], before[i]);
        if (before[i].rfind("#", 0) != 0 && before[i].rfind("mailto:", 0) != 0) {
          EXPECT_TRUE(kept.count(before[i])) << "not listed for this template";
        }
      }
    }
  }
  EXPECT_EQ(seen.size(), collected.size()) << "a collected link is missing from the page";

  // Stylesheets: every url() is a data: address or a local file that exists,
  // and the text is otherwise unchanged apart from its line ends.
  for (const auto& [path, local] : t.stylesheets) {
    SCOPED_TRACE(local);
    const std::string sheet = ReadFile(save / local);
    const fs::path folder = fs::path(save / local).parent_path();
    for (const std::string& value : UrlValues(sheet)) {
      if (value.rfind("data:", 0) == 0) continue;
      EXPECT_TRUE(fs::is_regular_file(folder / value)) << value;
    }
    const std::string original_sheet = ReadFile(site_root + path);
    if (UrlValues(original_sheet) == UrlValues(sheet)) {
      EXPECT_EQ(sheet, CrLfWithoutEmptyLines(original_sheet));
    }
  }
  // Scripts: no recorded link in them, so only their line ends change.
  for (const auto& [path, local] : t.scripts) {
    EXPECT_EQ(ReadFile(save / local), CrLf(ReadFile(site_root + path))) << local;
  }
}

INSTANTIATE_TEST_SUITE_P(RealSites, TemplateTest, ::testing::ValuesIn(kTemplates),
                         [](const ::testing::TestParamInfo<Template>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vantorel
