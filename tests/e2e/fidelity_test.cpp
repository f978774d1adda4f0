// Copies that look like the page: whole runs of vantorel-cli on small
// hand-made sites and on the real templates, checking that links which name
// no file are never requested or rewritten, that saved names are names a
// browser finds (no query, one file per address), that text shown as
// written keeps its empty lines, and what the extra phase adds (and that
// --classic and pages without such links stay as they were).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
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

// A loopback site serving the files of a folder, recording each request as
// it arrives.
class Site {
 public:
  // Serves the files of `root`; `edit`, when given, changes the text of
  // /index.html before it is sent. (A mount point would be looked up
  // before any handler, so files are served by hand.)
  explicit Site(const std::string& root, std::function<std::string(std::string)> edit = nullptr) {
    loopback_.server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(req.target);
      return httplib::Server::HandlerResponse::Unhandled;
    });
    loopback_.server.Get(R"(/.*)", [root, edit](const httplib::Request& req, httplib::Response& res) {
      const fs::path file = fs::path(root + req.path).lexically_normal();
      if (req.path.find("..") != std::string::npos || !fs::is_regular_file(file)) {
        res.status = 404;
        return;
      }
      std::string body = ReadFile(file.string());
      if (edit && req.path == "/index.html") body = edit(body);
      res.set_content(body, "application/octet-stream");
    });
    loopback_.Start();
  }
  std::string Url(const std::string& path) const { return loopback_.Url(path); }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  test::LoopbackServer loopback_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

struct CliRun {
  test::CommandResult result;
  std::string mapping_log;
};

// Runs a copy of vantorel-cli from a folder of its own (it writes its
// mapping log beside itself).
CliRun RunCli(const std::vector<std::string>& args) {
  TempDir bin;
  const std::string cli = bin / "vantorel-cli";
  fs::copy_file(VANTOREL_CLI_PATH, cli);
  fs::permissions(cli, fs::perms::owner_all, fs::perm_options::add);
  std::vector<std::string> argv{"/usr/bin/timeout", "-k", "5", "60", cli};
  argv.insert(argv.end(), args.begin(), args.end());
  CliRun run;
  run.result = test::RunCommand(argv);
  if (fs::exists(bin / "对应日志.txt")) run.mapping_log = ReadFile(bin / "对应日志.txt");
  return run;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  for (size_t end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2) {
    lines.push_back(text.substr(pos, end - pos));
  }
  return lines;
}

// The status lines from `first` up to (not including) the first line that
// starts with `stop`.
std::vector<std::string> LinesFrom(const std::string& transcript, const std::string& first,
                                   const std::string& stop) {
  std::vector<std::string> out;
  bool in = false;
  for (const std::string& line : Lines(transcript)) {
    if (line == first) in = true;
    if (!in) continue;
    if (line.rfind(stop, 0) == 0) break;
    out.push_back(line);
  }
  return out;
}

std::set<std::string> SavedFiles(const TempDir& save) {
  const std::vector<std::string> files = test::ListFiles(save.path());
  return std::set<std::string>(files.begin(), files.end());
}

// Requests for something that is no file: an inline address, script code,
// a mail address, a fragment.
void ExpectOnlyFilesRequested(const std::vector<std::string>& requests) {
  for (const std::string& r : requests) {
    for (const char* bad : {"data:", "javascript:", "mailto:", "tel:", "about:", "blob:", "#"}) {
      EXPECT_EQ(r.find(bad), std::string::npos) << r;
    }
  }
}

void ExpectNamesWithoutQuery(const std::set<std::string>& files) {
  for (const std::string& f : files) {
    EXPECT_EQ(f.find_first_of("?#"), std::string::npos) << f;
  }
}

std::string CrLf(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// ---------------------------------------------------------------------------
// sites/fidelity: icons, a manifest and a preloaded font (with a version
// query and crossorigin), a stylesheet with integrity, data: addresses in
// the page and in a stylesheet, links that are no files, a hero image in a
// style attribute, two "1.jpg" from different folders, srcset, video poster,
// source and track, an SVG <use> of another file and of the page itself, a
// code sample in <pre> with url( and empty lines, and @import three levels
// deep in both forms with a cycle and a self-import.

struct Layout {
  const char* name;
  const char* flag;
  std::map<std::string, std::string> local;  // site path -> local path
};

const Layout kLayouts[] = {
    {"ByFileType",
     "--layout=type",
     {{"/css/site.css", "css/site.css"},
      {"/css/theme/theme.css", "css/theme.css"},
      {"/css/base/base.css", "css/base.css"},
      {"/img/about/1.jpg", "images/1.jpg"},
      {"/img/team/1.jpg", "images/1~2.jpg"},
      {"/fonts/icons.woff2", "other/icons.woff2"},
      {"/css/theme/tile.png", "images/tile.png"},
      {"/favicon.ico", "other/favicon.ico"},
      {"/img/touch.png", "images/touch.png"},
      {"/site.webmanifest", "other/site.webmanifest"},
      {"/img/hero.jpg", "images/hero.jpg"},
      {"/img/team/1@2x.jpg", "images/1@2x.jpg"},
      {"/media/poster.jpg", "images/poster.jpg"},
      {"/media/clip.mp4", "other/clip.mp4"},
      {"/media/clip.vtt", "other/clip.vtt"},
      {"/img/sprite.svg", "other/sprite.svg"},
      {"/fonts/icons.woff", "other/icons.woff"},
      {"/img/root.png", "images/root.png"}}},
    {"ByWebPath",
     "--layout=web",
     {{"/css/site.css", "css/site.css"},
      {"/css/theme/theme.css", "theme/theme.css"},
      {"/css/base/base.css", "base/base.css"},
      {"/img/about/1.jpg", "about/1.jpg"},
      {"/img/team/1.jpg", "team/1.jpg"},
      {"/fonts/icons.woff2", "fonts/icons.woff2"},
      {"/css/theme/tile.png", "theme/tile.png"},
      {"/favicon.ico", "favicon.ico"},
      {"/img/touch.png", "img/touch.png"},
      {"/site.webmanifest", "site.webmanifest"},
      {"/img/hero.jpg", "img/hero.jpg"},
      {"/img/team/1@2x.jpg", "team/1@2x.jpg"},
      {"/media/poster.jpg", "media/poster.jpg"},
      {"/media/clip.mp4", "media/clip.mp4"},
      {"/media/clip.vtt", "media/clip.vtt"},
      {"/img/sprite.svg", "img/sprite.svg"},
      {"/fonts/icons.woff", "fonts/icons.woff"},
      {"/img/root.png", "img/root.png"}}},
};

void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

class FidelitySiteTest : public ::testing::TestWithParam<Layout> {
 protected:
  Site site{kFixtures + "/fidelity"};
  TempDir save;
};

TEST_P(FidelitySiteTest, FetchesWhatThePageLoadsAndRewritesItToLocalNames) {
  const Layout& l = GetParam();
  auto L = [&](const std::string& path) { return l.local.at(path); };
  // Stylesheets lie one folder below the save folder in both layouts.
  auto U = [&](const std::string& path) { return "../" + L(path); };
  CliRun run = RunCli({l.flag, "--log", site.Url("/index.html"), save / "index.html"});
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err << run.result.out;

  const std::vector<std::string> requests = site.Requests();
  EXPECT_EQ(requests,
            (std::vector<std::string>{
                "/index.html", "/css/site.css", "/css/theme/theme.css", "/img/about/1.jpg", "/img/team/1.jpg",
                "/fonts/icons.woff2?v=7.4", "/css/theme/tile.png", "/favicon.ico", "/img/touch.png",
                "/site.webmanifest", "/img/hero.jpg", "/img/team/1@2x.jpg", "/media/poster.jpg",
                "/media/clip.mp4", "/media/clip.vtt", "/img/sprite.svg", "/fonts/icons.woff?v=7.4",
                "/css/base/base.css", "/img/root.png"}));
  ExpectOnlyFilesRequested(requests);

  // The extra phase: its own line, then one item line per address.
  auto item = [&](const std::string& path) { return "#" + site.Url(path) + " 下载完成！"; };
  EXPECT_EQ(
      LinesFrom(run.result.out, "#开始下载其它资源：", "#开始本地化文件"),
      (std::vector<std::string>{"#开始下载其它资源：", item("/favicon.ico"), item("/img/touch.png"),
                                item("/site.webmanifest"), item("/img/hero.jpg"), item("/img/team/1@2x.jpg"),
                                item("/media/poster.jpg"), item("/media/clip.mp4"), item("/media/clip.vtt"),
                                item("/img/sprite.svg"), item("/fonts/icons.woff?v=7.4"),
                                item("/css/base/base.css"), item("/img/root.png")}));

  std::set<std::string> expected_files{"index.html"};
  for (const auto& [path, local] : l.local) expected_files.insert(local);
  const std::set<std::string> files = SavedFiles(save);
  EXPECT_EQ(files, expected_files);
  ExpectNamesWithoutQuery(files);
  // Two pictures named 1.jpg stay two files.
  EXPECT_EQ(ReadFile(save / L("/img/about/1.jpg")), "file img/about/1.jpg\n");
  EXPECT_EQ(ReadFile(save / L("/img/team/1.jpg")), "file img/team/1.jpg\n");
  // The mapping log names the files as saved.
  EXPECT_NE(run.mapping_log.find(MappingEntry(site.Url("/img/team/1.jpg"), save / L("/img/team/1.jpg"))),
            std::string::npos);

  EXPECT_EQ(
      ReadFile(save / "index.html"),
      CrLf("<!doctype html>\n<html>\n<head>\n<title>Fidelity</title>\n"
           "<link rel=\"icon\" href=\"" +
           L("/favicon.ico") +
           "\">\n"
           "<link rel=\"apple-touch-icon\" href=\"" +
           L("/img/touch.png") +
           "\">\n"
           "<link rel=\"manifest\" href=\"" +
           L("/site.webmanifest") +
           "\">\n"
           "<link rel=\"preload\" href=\"" +
           L("/fonts/icons.woff2") +
           "\" as=\"font\">\n"
           "<link rel=\"stylesheet\" href=\"" +
           L("/css/site.css") +
           "\">\n"
           "<style>\n.logo { background: url(data:image/png;base64,iVBORw0KGgo=) no-repeat; }\n</style>\n"
           "</head>\n<body>\n"
           "<a href=\"#top\">top</a> <a href=\"mailto:me@example.com\">mail</a> "
           "<a href=\"javascript:void(0)\">js</a>\n"
           "<div class=\"hero\" style=\"background-image: url('" +
           L("/img/hero.jpg") +
           "')\">hero</div>\n"
           "<img src=\"" +
           L("/img/about/1.jpg") +
           "\" alt=\"about\">\n"
           "<img src=\"" +
           L("/img/team/1.jpg") + "\" srcset=\"" + L("/img/team/1.jpg") + " 1x, " + L("/img/team/1@2x.jpg") +
           " 2x\" sizes=\"50vw\" alt=\"team\">\n"
           "<img src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\" alt=\"dot\">\n"
           "<video poster=\"" +
           L("/media/poster.jpg") + "\" src=\"" + L("/media/clip.mp4") + "\"><track src=\"" +
           L("/media/clip.vtt") +
           "\"></video>\n"
           "<svg><use href=\"" +
           L("/img/sprite.svg") +
           "#home\"></use><use href=\"#local\"></use></svg>\n"
           "<pre>\nconst here = import.meta.url;\nbody { background: url(sample.png); }\n\n\ndone\n</pre>\n"
           "</body>\n</html>\n"));

  EXPECT_EQ(ReadFile(save / L("/css/site.css")),
            CrLf("@import url(\"" + U("/css/theme/theme.css") +
                 "\");\n"
                 ".bg { background: url(\"data:image/svg+xml,%3csvg "
                 "xmlns='http://www.w3.org/2000/svg'%3e%3c/svg%3e\"); }\n"
                 "@font-face { font-family: icons; src: url(\"" +
                 U("/fonts/icons.woff2") +
                 "\") format(\"woff2\"), "
                 "url(" +
                 U("/fonts/icons.woff") + ") format(\"woff\"); }\n"));
  EXPECT_EQ(ReadFile(save / L("/css/theme/theme.css")),
            CrLf("@import \"" + U("/css/base/base.css") + "\";\n.theme { background: url(" +
                 U("/css/theme/tile.png") + "); }\n"));
  EXPECT_EQ(ReadFile(save / L("/css/base/base.css")),
            CrLf("@import url(\"" + U("/css/site.css") + "\");\n@import url(\"" + U("/css/base/base.css") +
                 "\");\n.base { background: url(" + U("/img/root.png") + "); }\n"));
}

INSTANTIATE_TEST_SUITE_P(Layouts, FidelitySiteTest, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                           return std::string(info.param.name);
                         });

// --classic runs only the classic collectors, but the mends hold: no
// request for what is no file, no query in a name, one file per address,
// the code sample and its empty lines kept.
TEST(ClassicTest, RunsTheClassicCollectorsWithTheMends) {
  Site site(kFixtures + "/fidelity");
  TempDir save;
  CliRun run = RunCli({"--layout=type", "--classic", site.Url("/index.html"), save / "index.html"});
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  EXPECT_EQ(run.result.out.find("开始下载其它资源"), std::string::npos);
  EXPECT_EQ(site.Requests(), (std::vector<std::string>{"/index.html", "/css/site.css", "/css/theme/theme.css",
                                                       "/img/about/1.jpg", "/img/team/1.jpg",
                                                       "/fonts/icons.woff2?v=7.4", "/css/theme/tile.png"}));
  EXPECT_EQ(SavedFiles(save),
            (std::set<std::string>{"index.html", "css/site.css", "css/theme.css", "images/1.jpg",
                                   "images/1~2.jpg", "other/icons.woff2", "images/tile.png"}));
  const std::string page = ReadFile(save / "index.html");
  // Links the classic collectors do not take stay as written, with their
  // integrity and crossorigin.
  EXPECT_NE(page.find("<link rel=\"icon\" href=\"/favicon.ico\">"), std::string::npos);
  EXPECT_NE(page.find("<link rel=\"stylesheet\" href=\"css/site.css\" integrity=\"sha384-xyz\" "
                      "crossorigin=\"anonymous\">"),
            std::string::npos);
  EXPECT_NE(page.find("<img src=\"images/1~2.jpg\" srcset=\"images/1~2.jpg 1x, img/team/1@2x.jpg 2x\""),
            std::string::npos);
  EXPECT_NE(
      page.find(CrLf("<pre>\nconst here = import.meta.url;\nbody { background: url(sample.png); }\n\n\ndone\n"
                     "</pre>")),
      std::string::npos);
  // The first url() of the font is the classic collector's; the second,
  // unquoted after a quoted one, it never sees.
  EXPECT_NE(ReadFile(save / "css/site.css")
                .find("url(\"../other/icons.woff2\") format(\"woff2\"), "
                      "url(../fonts/icons.woff?v=7.4)"),
            std::string::npos);
}

// Query variants, a resource that would land on the page's own file, and
// two folders' files of one name: every address its own file, the same
// address always the same one, and the links say which.
TEST(LocalNamesTest, OneFilePerAddress) {
  TempDir root;
  test::WriteFile(root / "index.html",
                  "<img src=\"img/a.png?v=1\"><img src=\"img/a.png?v=2\"><img src=\"IMG/a.png\">\n"
                  "<img src=\"img/a.png?v=1\" alt=again>\n"
                  "<link rel=\"preload\" href=\"/index.html?lang=en\" as=\"document\">\n");
  test::WriteFile(root / "img/a.png", "a");
  test::WriteFile(root / "IMG/a.png", "A");
  test::WriteFile(root / "index.html?lang=en", "");  // never asked for by name: the server drops the query
  Site site(root.path());
  TempDir save;
  CliRun run = RunCli({"--layout=web", "--log", site.Url("/index.html"), save / "index.html"});
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  EXPECT_EQ(SavedFiles(save),
            (std::set<std::string>{"index.html", "img/a.png", "img/a~2.png", "IMG/a.png", "index~2.html"}));
  EXPECT_EQ(ReadFile(save / "index.html"),
            "<img src=\"img/a.png\"><img src=\"img/a~2.png\"><img src=\"IMG/a.png\">\r\n"
            "<img src=\"img/a.png\" alt=again>\r\n"
            "<link rel=\"preload\" href=\"index~2.html\" as=\"document\">\r\n");
  EXPECT_NE(run.mapping_log.find(MappingEntry(site.Url("/img/a.png?v=2"), save / "img/a~2.png")),
            std::string::npos);
}

// A page without any of what the extra phase looks for gives the same
// transcript, requests and files with and without --classic.
TEST(ExtraPhaseTest, APageWithoutExtrasIsCopiedAsBefore) {
  std::string transcripts[2];
  std::vector<std::string> requests[2];
  std::set<std::string> files[2];
  std::string pages[2];
  for (int classic = 0; classic < 2; ++classic) {
    Site site(kFixtures + "/full");
    TempDir save;
    std::vector<std::string> args{"--layout=type"};
    if (classic) args.push_back("--classic");
    args.push_back(site.Url("/index.html"));
    args.push_back(save / "index.html");
    CliRun run = RunCli(args);
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    transcripts[classic] = run.result.out;
    requests[classic] = site.Requests();
    files[classic] = SavedFiles(save);
    pages[classic] = ReadFile(save / "index.html");
    // The port and the save folder differ from run to run.
    for (const std::string& varying : {site.Url(""), save.path()}) {
      for (size_t at; (at = transcripts[classic].find(varying)) != std::string::npos;) {
        transcripts[classic].replace(at, varying.size(), "X");
      }
    }
  }
  EXPECT_EQ(transcripts[0], transcripts[1]);
  EXPECT_EQ(requests[0], requests[1]);
  EXPECT_EQ(files[0], files[1]);
  EXPECT_EQ(pages[0], pages[1]);
}

// The real templates: no data: request reaches the server, no saved name
// holds a query, and every local link of the saved page names a saved file.
class TemplateFidelityTest : public ::testing::TestWithParam<const char*> {};

// The templates name hosts on the internet; no test may reach them, so the
// page is served with every https host moved to a loopback port on which
// nothing listens.
std::string Offline(const std::string& text, int closed_port) {
  std::string out;
  size_t pos = 0;
  for (size_t at; (at = text.find("https://", pos)) != std::string::npos;) {
    const size_t host = at + 8;
    size_t end = text.find_first_of("/\"' >", host);
    if (end == std::string::npos) end = text.size();
    out.append(text, pos, host - pos);
    out += "127.0.0.1:" + std::to_string(closed_port);
    pos = end;
  }
  return out + text.substr(pos);
}

int ClosedPort() {
  test::LoopbackServer gone;
  gone.Start();
  return gone.port();
}

TEST_P(TemplateFidelityTest, NoDataRequestsAndNamesABrowserFinds) {
  const int closed = ClosedPort();
  Site site(kSites + "/" + GetParam(), [closed](std::string page) { return Offline(page, closed); });
  for (const char* flag : {"--layout=type", "--layout=web"}) {
    SCOPED_TRACE(flag);
    TempDir save;
    CliRun run = RunCli({flag, site.Url("/index.html"), save / "index.html"});
    EXPECT_NE(run.result.out.find("#运行完成！"), std::string::npos) << run.result.out;
    ExpectOnlyFilesRequested(site.Requests());
    ExpectNamesWithoutQuery(SavedFiles(save));
    const std::string page = ReadFile(save / "index.html");
    for (const char* attr : {"href=\"", "src=\""}) {
      const std::string marker = attr;
      for (size_t at = page.find(marker); at != std::string::npos; at = page.find(marker, at + 1)) {
        const size_t from = at + marker.size();
        const std::string value = page.substr(from, page.find('"', from) - from);
        // Links that name no file, and the unreachable hosts, stay as written.
        if (value.empty() || value[0] == '#' || value.find(':') != std::string::npos) continue;
        EXPECT_TRUE(fs::is_regular_file(save / value)) << value;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Templates, TemplateFidelityTest,
                         ::testing::Values("html5-boilerplate", "startbootstrap-resume"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

}  // namespace
}  // namespace vantorel
