#include "localise/link_rewrite.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "state/run_settings.h"
#include "support/test_support.h"

namespace vantorel {
namespace {

TEST(ReplaceLinksOnePass, Cases) {
  struct Case {
    const char* name;
    std::vector<LinkReplacement> links;
    const char* text;
    const char* result;
  };
  const Case cases[] = {
      {"short link inside a longer one stays apart",
       {{"1.jpg", "images/1.jpg"}, {"banner1.jpg", "images/banner1.jpg"}},
       "<img src=\"1.jpg\"><img src=\"banner1.jpg\">",
       "<img src=\"images/1.jpg\"><img src=\"images/banner1.jpg\">"},
      {"link that ends another is still rewritten",
       {{"logo.png", "news/logo.png"}, {"/static/logo.png", "static/logo.png"}},
       "<img src=\"logo.png\"><img src=\"/static/logo.png\">",
       "<img src=\"news/logo.png\"><img src=\"static/logo.png\">"},
      {"opening and closing characters",
       {{"a.gif", "L"}},
       "url(a.gif) href='a.gif' src=a.gif> a.gif?v=1 a.gif#x x,a.gif;\ta.gif\r\na.gif\\\" =a.gif,",
       "url(L) href='L' src=L> L?v=1 L#x x,L;\tL\r\nL\\\" =L,"},
      {"start and end of text", {{"a.gif", "L"}}, "a.gif", "L"},
      {"not whole: letter before, slash before, letter after, dot after",
       {{"a.gif", "L"}},
       "xa.gif /a.gif a.gifx \"a.gif.bak\" [a.gif]",
       "xa.gif /a.gif a.gifx \"a.gif.bak\" [a.gif]"},
      {"letter case ignored", {{"img/a.gif", "images/a.gif"}}, "SRC=\"IMG/A.GIF\"", "SRC=\"images/a.gif\""},
      {"longest link wins",
       {{"a.php", "short"}, {"a.php?x=1", "long"}},
       "\"a.php?x=1\" \"a.php?y=2\"",
       "\"long\" \"short?y=2\""},
      {"longest must stand whole, else a shorter one",
       {{"a.gif?v", "long"}, {"a.gif", "short"}},
       "\"a.gif?v=1\"",
       "\"short?v=1\""},
      {"empty raw link replaces nothing", {{"", "X"}}, "a \"\" b", "a \"\" b"},
      {"link recorded without spaces misses the spaced one",
       {{"img/ab.gif", "images/ab.gif"}},
       "<img src=\"img/a b.gif\">",
       "<img src=\"img/a b.gif\">"},
      {"replacement is not searched again",
       {{"a.gif", "b.gif"}, {"b.gif", "c.gif"}, {"w", "w w"}},
       "\"a.gif\" \"b.gif\" w",
       "\"b.gif\" \"c.gif\" w w"},
      {"same link in two letter cases: first wins",
       {{"A.gif", "first"}, {"a.GIF", "second"}},
       "'a.gif'",
       "'first'"},
      {"Chinese text around links",
       {{"a.gif", "images/a.gif"}, {"新/b.gif", "images/b.gif"}},
       "新闻<img src=\"a.gif\">图片 新/b.gif 新a.gif",
       "新闻<img src=\"images/a.gif\">图片 images/b.gif 新a.gif"},
      {"no links", {}, "\"a.gif\"", "\"a.gif\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReplaceLinksOnePass(c.text, c.links, DetectCodePage(c.text)), c.result);
  }
}

TEST(ReplaceLinksOnePass, StepsByCharactersOfTheCodePage) {
  // Under GBK a byte of 0x80 or more takes the next byte with it: the quote
  // after it is no quote, so the first link has no opening character.
  const std::string text = "\xB1\"a.gif\" \"a.gif\"";
  EXPECT_EQ(ReplaceLinksOnePass(text, {{"a.gif", "L"}}, CodePage::kGbk), "\xB1\"a.gif\" \"L\"");
  // The character before a link right after a replaced one is the replaced
  // link's last character in the original text.
  EXPECT_EQ(ReplaceLinksOnePass("a.gif,a.gif", {{"a.gif", "L"}}, CodePage::kUtf8), "L,L");
}

TEST(LineEnds, NormaliseAndRemoveEmptyLines) {
  struct Case {
    const char* name;
    const char* text;
    const char* normalised;
    const char* without_empty;
  };
  const Case cases[] = {
      {"LF becomes CR LF", "a\nb\n", "a\r\nb\r\n", "a\r\nb\r\n"},
      {"CR LF stays", "a\r\nb", "a\r\nb", "a\r\nb"},
      {"leading LF", "\nx", "\r\nx", "\r\nx"},
      {"run of empty lines collapses", "a\n\n\n\nb", "a\r\n\r\n\r\n\r\nb", "a\r\nb"},
      {"mixed ends", "a\r\n\nb\r\n\r\n", "a\r\n\r\nb\r\n\r\n", "a\r\nb\r\n"},
      {"lone CR untouched", "a\r\rb", "a\r\rb", "a\r\rb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string normalised = NormaliseLineEnds(c.text);
    EXPECT_EQ(normalised, c.normalised);
    EXPECT_EQ(RemoveEmptyLines(normalised), c.without_empty);
  }
}

TEST(PageLinkReplacements, WebFormOfEachLink) {
  // Run in an empty folder, to see that the forms are names only.
  test::TempDir dir;
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  ScanContext ctx;
  ctx.page_base = "https://h.com:8443/news/";

  const std::vector<std::string> raws = {"img/a.gif", "/s/x.css", "", "//c.com/j.js?v=1"};
  const std::vector<LinkReplacement> by_type = PageLinkReplacements(ctx, kByFileType, raws);
  ASSERT_EQ(by_type.size(), 4u);
  EXPECT_EQ(by_type[0].raw, "img/a.gif");
  EXPECT_EQ(by_type[0].local, "images/a.gif");
  EXPECT_EQ(by_type[1].local, "css/x.css");
  EXPECT_EQ(by_type[2].local, "");
  EXPECT_EQ(by_type[3].local, "js/j.js");

  const std::vector<LinkReplacement> by_path = PageLinkReplacements(ctx, kByWebPath, raws);
  EXPECT_EQ(by_path[0].local, "img/a.gif");
  EXPECT_EQ(by_path[1].local, "s/x.css");
  EXPECT_EQ(by_path[2].local, "");
  EXPECT_EQ(by_path[3].local, "j.js");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  std::filesystem::current_path(cwd);
}

}  // namespace
}  // namespace vantorel
