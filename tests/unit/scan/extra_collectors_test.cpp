/*
 * Checks four text functions against fixed inputs: the extra links of a page, the links of a
 * stylesheet, the blanking of code samples and the resolving of dot segments. The two link
 * collectors take a ScanContext that each test builds itself, so no state passes between tests.
 * Expected links stand in the order found, since both link tests compare by position.
 */
#include "scan/extra_collectors.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "paths/local_path.h"

namespace vantorel {
namespace {

// Drops the kind, so the page table below checks raw text, address and order but not how a link
// was classed.
std::vector<std::pair<std::string, std::string>> RawAndAddress(const ExtraLinks& links) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const ExtraLink& l : links) out.emplace_back(l.raw, l.address);
  return out;
}

TEST(CollectPageExtras, TakesWhatThePageLoadsAndNothingElse) {
  ScanContext ctx;
  ctx.page_base = "http://h.com/p/";
  struct Case {
    const char* name;
    const char* page;
    std::vector<std::pair<std::string, std::string>> links;
  };
  // In the srcset row a comma inside a name stays part of it, while the one after the 2x
  // descriptor ends the candidate even without a space. The stylesheet link yields nothing here,
  // though icon and preload links do.
  const std::vector<Case> cases = {
      {"srcset with descriptors and a comma in a name",
       "<img srcset=\"a.jpg 1x, b,c.jpg 2x,d.jpg\">",
       {{"a.jpg", "http://h.com/p/a.jpg"},
        {"b,c.jpg", "http://h.com/p/b,c.jpg"},
        {"d.jpg", "http://h.com/p/d.jpg"}}},
      {"rel tokens in any case, bare values",
       "<LINK REL='Shortcut Icon' href=/f.ico><link rel=stylesheet href=s.css><link rel=preload "
       "href=x.woff2>",
       {{"/f.ico", "http://h.com/f.ico"}, {"x.woff2", "http://h.com/p/x.woff2"}}},
      {"use of the page itself is left out, fragment kept in the text",
       "<use href=\"#i\"/><use xlink:href=\"s.svg#i\"/>",
       {{"s.svg", "http://h.com/p/s.svg"}}},
      {"input only of type image",
       "<input type=text src=a.png><input type=IMAGE src=b.png>",
       {{"b.png", "http://h.com/p/b.png"}}},
      {"style attribute and block, data: left out",
       "<div style=\"background:url( 'h.jpg' )\"></div><style>@import 'x.css';a{b:url(data:x)}</style>",
       {{"h.jpg", "http://h.com/p/h.jpg"}, {"x.css", "http://h.com/p/x.css"}}},
      {"comments, scripts and textarea text are no markup",
       "<!-- <img srcset=a.jpg> --><script>'<img srcset=b.jpg>'</script><textarea><img "
       "srcset=c.jpg></textarea>",
       {}},
      {"&amp; stands for & in the address",
       "<video poster=\"v.jpg?a=1&amp;b=2\">",
       {{"v.jpg?a=1&amp;b=2", "http://h.com/p/v.jpg?a=1&b=2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RawAndAddress(CollectPageExtras(c.page, CodePage::kUtf8, ctx)), c.links);
  }
}

TEST(CollectStylesheetLinksAll, EveryFormOfImportAndUrl) {
  ScanContext ctx;
  // The context is left empty: relative names resolve against the stylesheet's own address, so
  // ../i/c.png climbs from /css/ to /i/. The url() in the comment and the one in the content
  // string must not count.
  const ExtraLinks links = CollectStylesheetLinksAll(
      "/* url(gone.png) */ @import \"a.css\"; @import url(b.css) screen;\n"
      ".x{content:\"url(no.png)\";background:URL( \"../i/c.png?v=1\" )}\n"
      "@font-face{src:url(\"f.woff2\") format(\"woff2\"),url(f.woff)}",
      CodePage::kUtf8, "http://h.com/css/s.css?v=2", ctx);
  // Stops the test on a wrong count, because the lines below index up to links[4].
  ASSERT_EQ(links.size(), 5u);
  EXPECT_EQ(links[0].address, "http://h.com/css/a.css");
  EXPECT_EQ(links[0].kind, ExtraKind::kStylesheet);
  EXPECT_EQ(links[1].address, "http://h.com/css/b.css");
  EXPECT_EQ(links[1].kind, ExtraKind::kStylesheet);
  EXPECT_EQ(links[2].raw, "../i/c.png?v=1");
  EXPECT_EQ(links[2].address, "http://h.com/i/c.png?v=1");
  EXPECT_EQ(links[2].kind, ExtraKind::kImage);
  EXPECT_EQ(links[3].raw, "f.woff2");
  EXPECT_EQ(links[4].raw, "f.woff");
  EXPECT_EQ(links[4].kind, ExtraKind::kOther);
}

TEST(TextWithoutCodeSamples, EmptiesPreCodeAndTextarea) {
  // Tags stay and keep their letter case; just the text between them goes. The presentation
  // element shows that a name merely starting with pre is no match.
  EXPECT_EQ(
      TextWithoutCodeSamples("a<pre class=x>url(a.png)</pre>b<CODE>x{url(b)}</CODE><textarea>t</textarea>"
                             "<presentation>url(k.png)</presentation>"),
      "a<pre class=x></pre>b<CODE></CODE><textarea></textarea><presentation>url(k.png)</presentation>");
  EXPECT_EQ(TextWithoutCodeSamples("x<code>never closed url(a)"), "x<code>");
}

TEST(NormalisedAddress, DotSegments) {
  // Dots after the question mark are left alone, surplus parent steps stop at the root, and text
  // without a scheme and host comes back unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"http://h.com/css/../img/a.png", "http://h.com/img/a.png"},
      {"http://h.com/a/./b/../../c.css?x=/../y", "http://h.com/c.css?x=/../y"},
      {"https://h.com/../../a", "https://h.com/a"},
      {"http://h.com/a/..", "http://h.com/"},
      {"http://h.com", "http://h.com"},
      {"relative/../x", "relative/../x"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(NormalisedAddress(in), out) << in;
}

}  // namespace
}  // namespace vantorel
