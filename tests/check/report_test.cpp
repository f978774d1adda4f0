// The report page of the side panel: counts, lists, the check line, the
// login hint, the links, and escaping of everything that came from a site.
#include "report/report.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

// The defaults describe an ordinary answer with status 200, so a test spells out only what makes
// its item special.
RecordItem Item(const std::string& address, ItemKind kind, ItemOutcome outcome,
                const std::string& reason = "", bool login_wall = false, long status = 200,
                const std::string& type = "") {
  RecordItem item;
  item.address = address;
  item.kind = kind;
  item.outcome = outcome;
  item.reason = reason;
  item.login_wall = login_wall;
  item.http_status = status;
  item.content_type = type;
  return item;
}

// Six items whose totals the tests below rely on: four saved, one failed, one skipped. The two
// login walls are among the saved ones, one known by its status 403 and the other by an HTML type
// on a script. The page and the stylesheet must stay first, since CheckLineStates keeps just those
// two.
RunRecord SmallRun() {
  RunRecord record;
  record.page_url = "http://a.test/index.html";
  record.save_path = "/save/index.html";
  record.items = {
      Item("http://a.test/index.html", ItemKind::kPage, ItemOutcome::kSaved),
      Item("http://a.test/a.css", ItemKind::kStylesheet, ItemOutcome::kSaved),
      Item("http://a.test/gone.gif", ItemKind::kImage, ItemOutcome::kFailed, "HTTP 404"),
      Item("http://a.test/member.gif", ItemKind::kImage, ItemOutcome::kSaved, "", true, 403),
      Item("http://a.test/l.js", ItemKind::kScript, ItemOutcome::kSaved, "", true, 200,
           "text/html; charset=gbk"),
      Item("http://a.test/twice.gif", ItemKind::kImage, ItemOutcome::kSkipped),
  };
  return record;
}

// The search goes on one character after each hit, so overlapping occurrences would be counted
// too.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(ReportTest, CountsItems) {
  const ReportCounts counts = CountItems(SmallRun());
  EXPECT_EQ(counts.saved, 4u);
  EXPECT_EQ(counts.failed, 1u);
  EXPECT_EQ(counts.skipped, 1u);
  // Login walls overlap with the saved items, so the four numbers add up to eight for six items.
  EXPECT_EQ(counts.login_walls, 2u);
}

TEST(ReportTest, PageShowsCountsListsCheckAndLinks) {
  CopyCheckSummary check;
  check.page_loaded = true;
  check.missing_files = {"/save/images/late.png"};
  // A file outside the save folder counts as missing from the copy: one missing and one outside
  // give the 2 in the check line. The 3 network requests are the blocked list, two for cdn.test
  // and one for stats.test.
  check.outside_files = {"/elsewhere/shared.css"};
  check.blocked = {{"https://cdn.test/x.js", "cdn.test"},
                   {"https://cdn.test/y.js", "cdn.test"},
                   {"http://stats.test/p", "stats.test"}};
  check.blocked_by_host = {{"cdn.test", 2}, {"stats.test", 1}};
  check.script_errors = {"Uncaught ReferenceError: x is not defined (/save/js/a.js:3)"};
  const std::string html = RenderReportHtml(SmallRun(), &check);

  EXPECT_NE(html.find("已保存 <b>4</b>"), std::string::npos);
  EXPECT_NE(html.find("失败 <b>1</b>"), std::string::npos);
  EXPECT_NE(html.find("可能需要登录 <b>2</b>"), std::string::npos);
  EXPECT_NE(html.find(">副本离线检查：缺少 2 个文件，仍访问网络 3 次<"), std::string::npos);
  // Paths below the save folder are shown relative to it.
  EXPECT_NE(html.find(">images/late.png<"), std::string::npos);
  // This path is not below /save, so it keeps its full form.
  EXPECT_NE(html.find(">/elsewhere/shared.css<"), std::string::npos);
  EXPECT_NE(html.find(">cdn.test</span> 2 次"), std::string::npos);
  EXPECT_NE(html.find("x is not defined"), std::string::npos);
  EXPECT_NE(html.find("gone.gif</span><span class=\"reason\">HTTP 404"), std::string::npos);
  // The login wall items carry no reason text, so the page derives one: the status when it is a
  // refusal like 403, else the content type, here with "; charset=gbk" cut off.
  EXPECT_NE(html.find("member.gif</span><span class=\"reason\">HTTP 403"), std::string::npos);
  EXPECT_NE(html.find("l.js</span><span class=\"reason\">得到的是网页（text/html）"), std::string::npos);
  // Skipped items are counted but not listed.
  EXPECT_EQ(Count(html, "twice.gif"), 0u);
  EXPECT_NE(html.find("“网站登录”"), std::string::npos);
  EXPECT_NE(html.find("href=\"vantorel:open-copy\""), std::string::npos);
  EXPECT_NE(html.find("href=\"vantorel:open-folder\""), std::string::npos);
}

// The check line has several states: not done for a null summary, still running when the third
// argument is true, and otherwise the result, clean or with its problems.
TEST(ReportTest, CheckLineStates) {
  RunRecord record = SmallRun();
  record.items.resize(2);  // nothing failed, no login wall
  const std::string unchecked = RenderReportHtml(record, nullptr);
  EXPECT_NE(unchecked.find("副本离线检查：未进行"), std::string::npos);
  EXPECT_EQ(unchecked.find("网站登录"), std::string::npos);
  EXPECT_EQ(unchecked.find("失败的文件"), std::string::npos);
  EXPECT_NE(RenderReportHtml(record, nullptr, true).find("副本离线检查：正在检查……"), std::string::npos);

  CopyCheckSummary clean;
  clean.page_loaded = true;
  EXPECT_EQ(CopyCheckLine(clean), "副本离线检查：缺少 0 个文件，仍访问网络 0 次");
  EXPECT_NE(RenderReportHtml(record, &clean).find("check clean"), std::string::npos);

  // page_loaded is left at its default, so the page must report both that the copy can't be opened
  // and that time ran out.
  CopyCheckSummary broken;
  broken.timed_out = true;
  const std::string page = RenderReportHtml(record, &broken);
  EXPECT_NE(page.find("保存的网页打不开"), std::string::npos);
  EXPECT_NE(page.find("检查到时仍在加载"), std::string::npos);
}

TEST(ReportTest, TextsFromTheSiteAreEscaped) {
  RunRecord record;
  record.page_url = "http://a.test/?q=<script>alert(1)</script>&x=\"'";
  record.save_path = "/save/index.html";
  record.items = {
      Item("http://a.test/\x1b[31m\xff.gif", ItemKind::kImage, ItemOutcome::kFailed, "<b>bad</b>")};
  CopyCheckSummary check;
  check.script_errors = {"<img src=x onerror=alert(1)>"};
  check.blocked = {{"http://e.test/\"><script>", "e.test"}};
  check.blocked_by_host = {{"<h>", 1}};
  const std::string html = RenderReportHtml(record, &check);
  // The counts must be zero for the whole page, so the report's own markup can't use a script or
  // img tag without breaking this test.
  EXPECT_EQ(Count(html, "<script"), 0u);
  EXPECT_EQ(Count(html, "<img"), 0u);
  EXPECT_EQ(Count(html, "<b>bad"), 0u);
  EXPECT_EQ(Count(html, "<h>"), 0u);
  EXPECT_NE(html.find("?q=&lt;script&gt;alert(1)&lt;/script&gt;&amp;x=&quot;&#39;"), std::string::npos);
  // The escape byte is shown, not sent to the page; the stray byte is
  // replaced.
  EXPECT_NE(html.find("http://a.test/%1B[31m\xEF\xBF\xBD.gif"), std::string::npos);
}

// Items 0 to 199 are listed and the other 50 are summed up in one line, while the count at the top
// still says 250.
TEST(ReportTest, LongListsAreCut) {
  RunRecord record;
  for (int i = 0; i < 250; ++i) {
    record.items.push_back(Item("http://a.test/" + std::to_string(i) + ".gif", ItemKind::kImage,
                                ItemOutcome::kFailed, "HTTP 404"));
  }
  const std::string html = RenderReportHtml(record, nullptr);
  EXPECT_NE(html.find("失败 <b>250</b>"), std::string::npos);
  EXPECT_NE(html.find("/199.gif"), std::string::npos);
  EXPECT_EQ(html.find("/200.gif"), std::string::npos);
  EXPECT_NE(html.find("另有 50 项"), std::string::npos);
}

TEST(ReportTest, ShowableText) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  // The control row splits its literal because "\x1b" followed directly by "b" would be read as
  // one longer hex escape. Invalid UTF-8 gets one replacement character per byte: the cut sequence
  // E4 B8 gives two and the surrogate ED A0 80 gives three. A valid four-byte character passes
  // through unchanged.
  const Case cases[] = {
      {"plain", "abc 中文", "abc 中文"},
      {"controls",
       "a\x1b"
       "b\x7f",
       "a%1Bb%7F"},
      {"line ends and tabs stay", "a\tb\r\nc", "a\tb\r\nc"},
      {"stray byte", "a\xC0z", "a\xEF\xBF\xBDz"},
      {"cut sequence at the end", "a\xE4\xB8", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"four bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShowableText(c.in), c.out);
  }
}

}  // namespace
}  // namespace vantorel
