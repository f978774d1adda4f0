#include "scan/text_between.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

struct Case {
  const char* name;
  const char* source;
  const char* left;
  const char* right;
  const char* dropped;  // result with the markers dropped
  const char* kept;     // result with the markers put back
};

TEST(TextBetweenTest, CutsBetweenMarkers) {
  const Case cases[] = {
      {"whole tag", "x<link rel=x>y", "<link ", ">", "rel=x", "<link rel=x>"},
      {"missing right marker", "<link rel=x", "<link ", ">", "", "<link >"},
      {"first left, nearest right after it", "a(b)c(d)", "(", ")", "b", "(b)"},
      {"right marker ending the left one is not taken", "abxb", "ab", "b", "x", "abxb"},
      {"right marker in front of the left one", ">a<link b>", "<link ", ">", "b", "<link b>"},
      {"empty inner text", "[]", "[", "]", "", "[]"},
      {"caller's markers put back", "<BASE HREF='x'>", "<base ", ">", "HREF='x'", "<base HREF='x'>"},
      {"letter case of the right marker ignored", "aXbYc", "x", "y", "b", "xby"},
      {"quoted attribute value", "<img src=\"a.gif\">", "src=\"", "\"", "a.gif", "src=\"a.gif\""},
      {"left marker at the very end", "ab<link ", "<link ", ">", "", "<link >"},
      {"query cut", "a.css?v=2", "", "?", "a.css", "a.css?"},
      {"form 2 takes the first right marker", "a?b?c", "", "?", "a", "a?"},
      {"form 2 right marker first", "?x", "", "?", "", "?"},
      {"form 2 missing right marker", "abc", "", ">", "", ">"},
      {"form 2 on an empty text", "", "", "?", "", "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CodePage cp = DetectCodePage(c.source);
    EXPECT_EQ(TextBetween(c.source, c.left, c.right, false, cp), c.dropped);
    EXPECT_EQ(TextBetween(c.source, c.left, c.right, true, cp), c.kept);
  }
}

// Markers are only found at character steps of the text's own code page.
TEST(TextBetweenTest, StepsByCharactersOfTheCodePage) {
  const std::string utf8 = "新闻<img src=a.gif>";
  ASSERT_EQ(DetectCodePage(utf8), CodePage::kUtf8);
  EXPECT_EQ(TextBetween(utf8, "<img ", ">", true, CodePage::kUtf8), "<img src=a.gif>");

  // Under GBK the byte after a lead byte belongs to it: "\xC4<" is one character.
  const std::string gbk = "\xC4<img a>\xC4\xE3<img b>";
  ASSERT_EQ(DetectCodePage(gbk), CodePage::kGbk);
  EXPECT_EQ(TextBetween(gbk, "<img ", ">", false, CodePage::kGbk), "b");

  // A GBK value keeps its two-byte characters whole, even one ending in ">".
  const std::string gbk_value = "<a \xC4>x>";
  EXPECT_EQ(TextBetween(gbk_value, "<a ", ">", false, CodePage::kGbk), "\xC4>x");
}

}  // namespace
}  // namespace vantorel
