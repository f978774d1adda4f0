// The offline check of a saved copy, on hand-made copies in a temporary
// folder: what it finds missing, outside the folder or reaching for the
// network, and that nothing reaches the network.
#include "check/copy_check.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vantorel::test {
namespace {

namespace fs = std::filesystem;

void Write(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  WriteFile(path, text);
}

std::vector<std::string> Sorted(std::vector<std::string> list) {
  std::sort(list.begin(), list.end());
  return list;
}

std::vector<std::string> BlockedUrls(const CopyCheckResult& result) {
  std::vector<std::string> urls;
  for (const BlockedRequest& blocked : result.blocked) urls.push_back(blocked.url);
  return Sorted(urls);
}

// A loopback server that answers everything, so a request that got through
// would be seen.
struct Witness {
  LoopbackServer server;
  Witness() {
    server.server.Get(".*", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("{}", "application/json");
    });
    server.Start();
  }
};

// A copy with one resource missing, one script that fetches from the network
// and one image that only a script names: exactly those are found, and the
// fetch never left the machine.
TEST(CopyCheckTest, FindsTheMissingFileTheNetworkFetchAndTheScriptImage) {
  Witness witness;
  TempDir copy;
  const std::string fetched = witness.server.Url("/api/data.json");
  Write(copy / "index.html",
        "<!DOCTYPE html><html><head><link rel=\"stylesheet\" href=\"css/style.css\">"
        "<script src=\"js/app.js\"></script></head>"
        "<body><img src=\"images/logo.gif\"><img src=\"images/gone.gif\"></body></html>");
  Write(copy / "css/style.css", "body { background: url(../images/bg.gif); }");
  Write(copy / "images/bg.gif", "GIF89a");
  Write(copy / "images/logo.gif", "GIF89a");
  Write(copy / "js/app.js", "fetch('" + fetched +
                                "').catch(function () {});\n"
                                "setTimeout(function () {\n"
                                "  var img = new Image(); img.src = 'images/' + 'late' + '.png';\n"
                                "  document.body.appendChild(img);\n"
                                "}, 200);\n");

  const CopyCheckResult result = CheckCopy(copy / "index.html", copy.path());

  EXPECT_TRUE(result.page_loaded);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(Sorted(result.missing_files),
            (std::vector<std::string>{copy / "images/gone.gif", copy / "images/late.png"}));
  EXPECT_EQ(BlockedUrls(result), std::vector<std::string>{fetched});
  EXPECT_EQ(result.blocked.front().host, "127.0.0.1");
  EXPECT_EQ(result.blocked_by_host, (std::map<std::string, int>{{"127.0.0.1", 1}}));
  EXPECT_TRUE(result.outside_files.empty());
  EXPECT_TRUE(result.script_errors.empty()) << result.script_errors.front();
  EXPECT_TRUE(witness.server.Requests().empty());
}

// Files reached through a symlink or ".." that lead out of the save folder
// exist, but the copy does not hold them; addresses of other hosts are
// blocked under their host; script errors are collected.
TEST(CopyCheckTest, FindsFilesOutsideTheFolderOtherHostsAndScriptErrors) {
  Witness witness;
  TempDir root;
  const std::string copy = root / "copy";
  Write(root / "elsewhere/shared.css", "p { color: red; }");
  Write(root / "elsewhere/pic.gif", "GIF89a");
  Write(copy + "/images/inside.gif", "GIF89a");
  fs::create_directory_symlink(root / "elsewhere", copy + "/linked");
  // A symlink that stays inside is the copy's own file.
  fs::create_symlink(copy + "/images/inside.gif", copy + "/images/alias.gif");
  Write(copy + "/index.html",
        "<html><head><link rel=\"stylesheet\" href=\"../elsewhere/shared.css\">"
        "<script src=\"http://cdn.invalid/lib.js\"></script>"
        "<script src=\"" +
            witness.server.Url("/a.js") +
            "\"></script>"
            "<script>undefinedFunctionOfTheCopy();</script></head>"
            "<body><img src=\"linked/pic.gif\"><img src=\"images/alias.gif\">"
            "<img src=\"https://cdn.invalid/x.png\"></body></html>");

  const CopyCheckResult result = CheckCopy(copy + "/index.html", copy);

  const std::string elsewhere = fs::canonical(root / "elsewhere").string();
  EXPECT_EQ(Sorted(result.outside_files),
            (std::vector<std::string>{elsewhere + "/pic.gif", elsewhere + "/shared.css"}));
  EXPECT_TRUE(result.missing_files.empty());
  EXPECT_EQ(result.blocked_by_host, (std::map<std::string, int>{{"127.0.0.1", 1}, {"cdn.invalid", 2}}));
  ASSERT_EQ(result.script_errors.size(), 1u);
  EXPECT_NE(result.script_errors[0].find("undefinedFunctionOfTheCopy"), std::string::npos);
  EXPECT_TRUE(witness.server.Requests().empty());
}

TEST(CopyCheckTest, APageThatIsNotThereIsReportedMissing) {
  TempDir copy;
  const CopyCheckResult result = CheckCopy(copy / "index.html", copy.path());
  EXPECT_FALSE(result.page_loaded);
  EXPECT_EQ(result.missing_files, std::vector<std::string>{copy / "index.html"});
}

// A page that keeps asking never settles; the time limit ends the check.
TEST(CopyCheckTest, APageThatNeverSettlesEndsAtTheTimeLimit) {
  TempDir copy;
  Write(copy / "index.html",
        "<html><body><script>setInterval(function () {"
        " var i = new Image(); i.src = 'tick.gif?' + Math.random(); }, 50);</script></body></html>");
  CopyCheckOptions options;
  options.quiet_ms = 400;
  options.time_limit_ms = 1500;
  const CopyCheckResult result = CheckCopy(copy / "index.html", copy.path(), options);
  EXPECT_TRUE(result.page_loaded);
  EXPECT_TRUE(result.timed_out);
  // Only the file's name counts: the query does not make it another file.
  EXPECT_EQ(result.missing_files, std::vector<std::string>{copy / "tick.gif"});
}

}  // namespace
}  // namespace vantorel::test

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  vantorel::PrepareCopyCheckEnvironment();
  QGuiApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
