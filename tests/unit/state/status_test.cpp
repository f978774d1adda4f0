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
      {"credentials masked", "开始下载网页： http://bob:pw@h.com/a.html",
       "#开始下载网页： http://***@h.com/a.html\r\n"},
      {"user only masked", "https://bob@h.com/", "#https://***@h.com/\r\n"},
      {"at sign in the path stays", "http://h.com/u@x/a.gif 下载完成！",
       "#http://h.com/u@x/a.gif 下载完成！\r\n"},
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
  EXPECT_EQ(MappingEntry("http://u:p@h.com/", "/x"),
            "源地址：http://***@h.com/\r\n保存地址：/x\r\n" + hyphens + "\r\n");
  // Control bytes never reach the log raw, in either line.
  EXPECT_EQ(MappingEntry("http://h.com/\x1b[2Ja.gif", "/out/\x1b[2Ja.gif"),
            "源地址：http://h.com/%1B[2Ja.gif\r\n保存地址：/out/%1B[2Ja.gif\r\n" + hyphens + "\r\n");
}

TEST(ShownAddress, CredentialsMaskedAndControlBytesEscaped) {
  EXPECT_EQ(ShownAddress("http://u:p@h.com/a\x1b.gif"), "http://***@h.com/a%1B.gif");
  EXPECT_EQ(ShownAddress("https://user:pw@h.com"), "https://***@h.com");
  EXPECT_EQ(ShownAddress("/out/a\tb"), "/out/a%09b");
}

}  // namespace
}  // namespace vantorel
