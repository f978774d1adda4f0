#include "state/status.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vantorel {
namespace {

TEST(AppendStatus, HashMessageCrLfWithPasswordsMasked) {
  struct Case {
    const char* name;
    const char* message;
    const char* line;
  } cases[] = {
      {"empty message", "", "#\r\n"},
      {"plain", "开始下载JS文件...", "#开始下载JS文件...\r\n"},
      {"credentials masked", "开始下载网页： http://bob:pw@h.com/a.html", "#开始下载网页： http://***@h.com/a.html\r\n"},
      {"user only masked", "https://bob@h.com/", "#https://***@h.com/\r\n"},
      {"at sign in the path stays", "http://h.com/u@x/a.gif 下载完成！", "#http://h.com/u@x/a.gif 下载完成！\r\n"},
      {"two addresses", "http://a:b@x.y/ http://c:d@z.w", "#http://***@x.y/ http://***@z.w\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeHost host;
    AppendStatus(&host, c.message);
    EXPECT_EQ(host.Transcript(), c.line);
  }
  AppendStatus(nullptr, "no host: nothing is shown");
}

TEST(MappingEntry, ThreeLinesEachEndingInCrLf) {
  const std::string hyphens(70, '-');
  EXPECT_EQ(MappingEntry("http://h.com/a.css", "/out/css/a.css"),
            "源地址：http://h.com/a.css\r\n保存地址：/out/css/a.css\r\n" + hyphens + "\r\n");
  EXPECT_EQ(MappingEntry("", ""), "源地址：\r\n保存地址：\r\n" + hyphens + "\r\n");
  EXPECT_EQ(MappingEntry("http://u:p@h.com/", "/x"), "源地址：http://***@h.com/\r\n保存地址：/x\r\n" + hyphens + "\r\n");
}

}  // namespace
}  // namespace vantorel
