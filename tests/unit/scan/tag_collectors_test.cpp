/*
 * Tests the tag collectors from the inside out: first the quoting of bare values, then the
 * gathering of repaired tags, then the stylesheet, script and image collectors built around such
 * tags. The table tests go through CheckCases, which gives each row a new context and an empty
 * SeenLinks. The sequence tests at the end instead keep one run_ over several calls. A collector
 * gets SeenLinks as const and returns its chunks; Recorded::Take appends them, and only then does
 * the next call see them.
 */
#include "scan/tag_collectors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/scan/page_collector_fixture.h"

namespace vantorel {
namespace {

using Strings = std::vector<std::string>;
using Collector = test::PageCollector;

// Ends in a slash because At() simply appends the link to it.
constexpr char kPageBase[] = "http://h.test/news/";

std::string At(const char* link) { return std::string(kPageBase) + link; }

TEST(QuoteBareValuesTest, QuotesEveryValueAfterAnEqualsSign) {
  struct Case {
    const char* name;
    const char* tag;
    const char* quoted;
  };
  // The rewrite works on characters, not on parsed attributes: a space becomes a quote, an equals
  // sign gets a quote after it, and the closing bracket gets one before it. So src=a.gif width=10
  // turns into src="a.gif"width="10". A value that already has quotes ends up with two on each
  // side, which is why this suits tags with bare values.
  const Case cases[] = {
      {"bare values", "<img src=a.gif width=10>", "<img\"src=\"a.gif\"width=\"10\">"},
      {"quoted value gets doubled quotes", "<a b=\"c\">", "<a\"b=\"\"c\"\">"},
      {"attribute without value", "<a b c=d>", "<a\"b\"c=\"d\">"},
      {"full-width space left alone",
       "<a b=c\xE3\x80\x80"
       "d>",
       "<a\"b=\"c\xE3\x80\x80"
       "d\">"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QuoteBareValues(c.tag, DetectCodePage(c.tag)), c.quoted);
  }
}

TEST(GatherTagsTest, KeepsDistinctFilteredTagsRepaired) {
  struct Case {
    const char* name;
    const char* text;
    const char* open_marker;
    const char* filter_word;
    const char* attr_marker;
    int probe_length;
    const char* buffer;
  };
  // Two repairs are possible. If the value at the attribute marker is quoted, spaces are removed,
  // full-width ones included, and single quotes become double. If it is bare, or the marker is
  // absent, the tag goes through the quoting tested above. The result is one string of tags in
  // text order, without those lacking the filter word and without repeats that differ in letter
  // case alone.
  const Case cases[] = {
      {"tag without the filter word dropped", "<img alt=x><img src=a>", "<img ", "src", "src=", 7,
       "<img\"src=\"a\">"},
      {"quoted value left as is, spaces removed",
       "<img src=\"a b\xE3\x80\x80"
       "c\" width=1>",
       "<img ", "src", "src=", 7, "<imgsrc=\"abc\"width=1>"},
      {"identical tags in any case handled once", "<img src='a'> x <IMG SRC='a'>", "<img ", "src", "src=", 7,
       "<imgsrc=\"a\">"},
      {"tags kept in order", "<img src='b'><p><img src='a'>", "<img ", "src", "src=", 7,
       "<imgsrc=\"b\"><imgsrc=\"a\">"},
      {"empty filter keeps every tag; no marker means unquoted", "<td background=a.gif><td class=x>", "<td ",
       "", "background=", 13, "<td\"background=\"a.gif\"><td\"class=\"x\">"},
      {"text from an unterminated tag on is dropped", "<img src=a><img src=b", "<img ", "src", "src=", 7,
       "<img\"src=\"a\">"},
      {"text without the marker", "<p>plain</p>", "<img ", "src", "src=", 7, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GatherTags(c.text, DetectCodePage(c.text), c.open_marker, c.filter_word, c.attr_marker,
                         c.probe_length),
              c.buffer);
  }
}

// The collector is part of the row, so one checker serves all three tables. The expected chunks
// are written as a single string with no separator, in the order the links were found.
struct CollectorCase {
  const char* name;
  Collector collect;
  const char* text;
  Strings raw;       // the raw links found
  Strings urls;      // their addresses
  const char* seen;  // the chunks, one after another
};

void CheckCases(const std::vector<CollectorCase>& cases) {
  for (const CollectorCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScanContext ctx;
    ctx.page_base = kPageBase;
    // Being new for each row and const, it lets rows repeat the same link without affecting one
    // another.
    const SeenLinks seen;
    const FoundLinks found = c.collect(c.text, DetectCodePage(c.text), ctx, seen);
    Strings raw, urls;
    std::string chunks;
    for (const FoundLink& link : found) {
      raw.push_back(link.raw);
      urls.push_back(link.address);
      chunks += link.chunk;
      // These three collectors mark their links as page links, which is what later sends the raw
      // text to a raw list in Recorded::Take.
      EXPECT_TRUE(link.page_link);
    }
    EXPECT_EQ(raw, c.raw);
    EXPECT_EQ(urls, c.urls);
    EXPECT_EQ(chunks, c.seen);
    EXPECT_EQ(seen.size(), 0u) << "a collector changes nothing";
  }
}

TEST(CollectStylesheetLinksTest, Cases) {
  const Collector f = &CollectStylesheetLinks;
  // The query is cut from both the raw link and the address but stays in the chunk. The .css test
  // looks at the whole tag, so /s.php?f=a.css passes it and is then cut to /s.php. When two chunks
  // differ in letter case alone, the first spelling is the one kept.
  CheckCases({
      {"version query cut from the link, kept in the chunk",
       f,
       "<link rel=\"stylesheet\" href=\"css/a.css?v=3\">",
       {"css/a.css"},
       {At("css/a.css")},
       "href=\"css/a.css?v=3\""},
      {"no .css in the tag", f, "<link rel='icon' href='favicon.ico'>", {}, {}, ""},
      {".css only in the query",
       f,
       "<link href='/s.php?f=a.css'>",
       {"/s.php"},
       {"http://h.test/s.php"},
       "href=\"/s.php?f=a.css\""},
      {"upper case and bare values",
       f,
       "<LINK REL=stylesheet HREF=a.css>",
       {"a.css"},
       {At("a.css")},
       "href=\"a.css\""},
      {"two identical tags",
       f,
       "<link href=a.css><p><link href=a.css>",
       {"a.css"},
       {At("a.css")},
       "href=\"a.css\""},
      {"same stylesheet in another letter case",
       f,
       "<link rel=x href=\"A.css\"><link href='a.css' type=text/css>",
       {"A.css"},
       {At("A.css")},
       "href=\"A.css\""},
      {"links in order",
       f,
       "<link href=b.css /><link href='a.css'>",
       {"b.css", "a.css"},
       {At("b.css"), At("a.css")},
       "href=\"b.css\"href=\"a.css\""},
      {"absolute address unchanged",
       f,
       "<link href=\"https://cdn.test/x.css\">",
       {"https://cdn.test/x.css"},
       {"https://cdn.test/x.css"},
       "href=\"https://cdn.test/x.css\""},
      {"link tag in a script",
       f,
       "document.write(\"<link href='s/x.css' rel='stylesheet'>\");",
       {"s/x.css"},
       {At("s/x.css")},
       "href=\"s/x.css\""},
      {"unterminated tag",
       f,
       "<link href=a.css><link href=b.css",
       {"a.css"},
       {At("a.css")},
       "href=\"a.css\""},
  });
}

TEST(CollectScriptLinksTest, Cases) {
  const Collector f = &CollectScriptLinks;
  // The opening marker includes the space after the tag name, so a script tag without attributes
  // is not matched at all. As with stylesheets, the query is cut from the link and kept in the
  // chunk.
  CheckCases({
      {"no space after the tag name", f, "<script>var a;</script>", {}, {}, ""},
      {"no src", f, "<script type='text/javascript'>x</script>", {}, {}, ""},
      {"src before type",
       f,
       "<script src='a.js' type='text/javascript'></script>",
       {"a.js"},
       {At("a.js")},
       "src=\"a.js\""},
      {"query cut",
       f,
       "<script src=\"j/b.js?v=1\"></script>",
       {"j/b.js"},
       {At("j/b.js")},
       "src=\"j/b.js?v=1\""},
      {"upper case, bare, root-relative",
       f,
       "<SCRIPT SRC=/x.js></SCRIPT>",
       {"/x.js"},
       {"http://h.test/x.js"},
       "src=\"/x.js\""},
      {"several scripts",
       f,
       "<script src=a.js></script><script src=\"b.js\"></script>",
       {"a.js", "b.js"},
       {At("a.js"), At("b.js")},
       "src=\"a.js\"src=\"b.js\""},
  });
}

TEST(CollectImageLinksTest, Cases) {
  const Collector f = &CollectImageLinks;
  // Unlike the other two collectors, this one keeps the query in the link. The img tags are read
  // before the image tags, whatever their order in the text. An empty src is still a link and
  // resolves to the page folder itself. In the row with data-src=x, the first marker is bare, so
  // the whole tag gets bare-value quoting; the quoted src then starts with two quotes and reads as
  // empty.
  CheckCases({
      {"bare value before another",
       f,
       "<img src=logo.gif width=10>",
       {"logo.gif"},
       {At("logo.gif")},
       "src=\"logo.gif\""},
      {"quoted value before a bare one",
       f,
       "<img alt='x' src=a.gif>",
       {"a.gif"},
       {At("a.gif")},
       "src=\"a.gif\""},
      {"spaces inside the value dropped",
       f,
       "<img src=\"x y.gif\">",
       {"xy.gif"},
       {At("xy.gif")},
       "src=\"xy.gif\""},
      {"query kept", f, "<img src=\"a.gif?1\">", {"a.gif?1"}, {At("a.gif?1")}, "src=\"a.gif?1\""},
      {"empty value", f, "<img src=\"\">", {""}, {kPageBase}, "src=\"\""},
      {"mixed tag rewritten", f, "<img src=a.gif alt='b c'>", {"a.gif"}, {At("a.gif")}, "src=\"a.gif\""},
      {"quoted src after a bare value",
       f,
       "<img width=10 src='a.gif'>",
       {"a.gif"},
       {At("a.gif")},
       "src=\"a.gif\""},
      {"img and image of the same address",
       f,
       "<image src=\"a.gif\"><img src=\"a.gif\">",
       {"a.gif"},
       {At("a.gif")},
       "src=\"a.gif\""},
      {"img links before image links",
       f,
       "<image src=\"b.gif\"><img src=\"a.gif\">",
       {"a.gif", "b.gif"},
       {At("a.gif"), At("b.gif")},
       "src=\"a.gif\"src=\"b.gif\""},
      {"probe sees the first marker only",
       f,
       "<img data-src=x src='a b.gif'>",
       {"x", ""},
       {At("x"), kPageBase},
       "src=\"x\"src=\"\""},
      {"data-src and src both quoted",
       f,
       "<img data-src=\"d.gif\" src=\"a.gif\">",
       {"d.gif", "a.gif"},
       {At("d.gif"), At("a.gif")},
       "src=\"d.gif\"src=\"a.gif\""},
      {"UTF-8 text in front", f, "新闻<img src=a.gif>", {"a.gif"}, {At("a.gif")}, "src=\"a.gif\""},
      {"odd run of UTF-8 characters in front",
       f,
       "新<img src=a.gif>",
       {"a.gif"},
       {At("a.gif")},
       "src=\"a.gif\""},
      {"UTF-8 value", f, "<img src=\"图/新.gif\">", {"图/新.gif"}, {At("图/新.gif")}, "src=\"图/新.gif\""},
      {"UTF-8 full-width space in the value",
       f,
       "<img src=\"a\xE3\x80\x80"
       "b.gif\">",
       {"ab.gif"},
       {At("ab.gif")},
       "src=\"ab.gif\""},
      {"GBK text in front", f, "\xC4\xE3<img src=a.gif>", {"a.gif"}, {At("a.gif")}, "src=\"a.gif\""},
      {"GBK value and full-width space",
       f,
       "<img src='\xC4\xE3\xA1\xA1.gif'>",
       {"\xC4\xE3.gif"},
       {At("\xC4\xE3.gif")},
       "src=\"\xC4\xE3.gif\""},
      {"lone GBK lead byte swallows the bracket", f, "\xE3<img src=a.gif>", {}, {}, ""},
      {"unterminated tag", f, "<img src=a.gif><img src=b.gif", {"a.gif"}, {At("a.gif")}, "src=\"a.gif\""},
      {"unterminated quoted value",
       f,
       "<img src=\"b.gif\"><img src=\"a.gif>",
       {"b.gif"},
       {At("b.gif")},
       "src=\"b.gif\""},
  });
}

// The image collector also reads the scripts' texts.
TEST(CollectImageLinksTest, ScriptTexts) {
  const Collector f = &CollectImageLinks;
  // In the second row the added quote after each equals sign also hits the one in the query:
  // i/a.png?x=1 becomes i/a.png?x="1", and the link ends at that quote.
  CheckCases({
      {"img and image links of a script",
       f,
       "document.write('<image src=\"t.gif\">');document.write('<img src=\"s.gif\">');",
       {"s.gif", "t.gif"},
       {At("s.gif"), At("t.gif")},
       "src=\"s.gif\"src=\"t.gif\""},
      {"bare value cut after its own equals sign",
       f,
       "x='<img src=i/a.png?x=1 border=0>'",
       {"i/a.png?x="},
       {At("i/a.png?x=")},
       "src=\"i/a.png?x=\""},
  });
}

// SeenLinks is shared by every collector of a run.
class CollectorSequenceTest : public ::testing::Test {
 protected:
  CollectorSequenceTest() { ctx_.page_base = kPageBase; }
  // Without raw_list the raw links go to run_.raws; with it they go to the caller's list. Either
  // way the addresses and chunks are added to run_.
  Strings Collect(Collector collect, std::string_view text, Strings* raw_list = nullptr) {
    return run_.Take(collect(text, DetectCodePage(text), ctx_, run_.seen), raw_list);
  }
  ScanContext ctx_;
  test::Recorded run_;
};

TEST_F(CollectorSequenceTest, SkipsChunksSeenByAnyCollector) {
  const Strings scripts = Collect(&CollectScriptLinks, "<script src=\"x.gif\"></script>");
  // X.GIF is skipped although a different collector took x.gif: both write the chunk as src="...",
  // and the comparison ignores letter case and the kind of quote.
  const Strings images = Collect(&CollectImageLinks, "<img src='X.GIF'><img src=y.gif>");
  EXPECT_EQ(scripts, Strings({At("x.gif")}));
  EXPECT_EQ(images, Strings({At("y.gif")}));
  EXPECT_EQ(run_.raws, Strings({"x.gif", "y.gif"}));
  EXPECT_EQ(run_.seen.Text(), "src=\"x.gif\"src=\"y.gif\"");

  // Calling again on the same text adds nothing.
  const Strings again = Collect(&CollectImageLinks, "<img src=y.gif>");
  EXPECT_TRUE(again.empty());
  EXPECT_EQ(run_.raws.size(), 2u);
}

// Within one call, a chunk taken earlier counts as seen, so a tag that
// repeats in another letter case or quoting is taken once.
TEST_F(CollectorSequenceTest, ChunksOfTheSameCallCountAsSeen) {
  // A separate empty list is passed instead of run_.seen, so the repeat can be recognised only by
  // the collector itself. The img tags give a.gif and b.gif first, then A.GIF from the image tag
  // matches the first chunk and is dropped.
  const SeenLinks seen;
  const FoundLinks found =
      CollectImageLinks("<img src=a.gif><image src='A.GIF'><img src=\"b.gif\">", CodePage::kUtf8, ctx_, seen);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].chunk, "src=\"a.gif\"");
  EXPECT_EQ(found[1].chunk, "src=\"b.gif\"");
  EXPECT_EQ(seen.size(), 0u);
}

TEST_F(CollectorSequenceTest, SameAddressUnderAnotherAttributeIsCollectedAgain) {
  const Strings css = Collect(&CollectStylesheetLinks, "<link href=\"a.css\">");
  // The attribute name is part of the chunk, so href="a.css" and src="a.css" count as different,
  // and the raw link and its address are recorded twice.
  const Strings scripts = Collect(&CollectScriptLinks, "<script src=\"a.css\"></script>");
  EXPECT_EQ(css, Strings({At("a.css")}));
  EXPECT_EQ(scripts, Strings({At("a.css")}));
  EXPECT_EQ(run_.raws, Strings({"a.css", "a.css"}));
}

TEST_F(CollectorSequenceTest, ScriptAndPageImagesGoToTheirOwnRawLists) {
  Strings script_image_links;
  Collect(&CollectImageLinks, "<img src=p.gif>");
  // Only the raw links are kept apart. The chunk of p.gif from the page call is still in
  // run_.seen, so the script call returns s.gif alone.
  const Strings script_images =
      Collect(&CollectImageLinks, "'<img src=s.gif><img src=p.gif>'", &script_image_links);
  EXPECT_EQ(run_.raws, Strings({"p.gif"}));
  EXPECT_EQ(script_image_links, Strings({"s.gif"}));
  EXPECT_EQ(script_images, Strings({At("s.gif")}));
}

TEST_F(CollectorSequenceTest, BaseHrefTakesPrecedenceOverPageBase) {
  // page_base stays set from the constructor. The second image shows that a root-relative link
  // takes just the host of the base and drops its /root/ folder.
  ctx_.base_href = "http://b.test/root/";
  const Strings images = Collect(&CollectImageLinks, "<img src=a.gif><img src=/r.gif>");
  EXPECT_EQ(images, Strings({"http://b.test/root/a.gif", "http://b.test/r.gif"}));
}

}  // namespace
}  // namespace vantorel
