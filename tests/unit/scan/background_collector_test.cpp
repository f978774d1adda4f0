/*
 * Runs the background image collector over small pages and compares the raw links and their
 * absolute addresses with the expected ones. The collector works in two passes, first url( inside
 * brace blocks and then background= attributes, and its results come in that order whatever their
 * order in the page. The fixture's Collect feeds the findings into the run's record, which later
 * calls consult to skip links already taken. The tests cover the link forms, that skipping, and
 * the removal of the page address.
 */
#include "scan/background_collector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/scan/page_collector_fixture.h"

namespace vantorel {
namespace {

using test::kBase;
using test::Links;
using Case = test::PageCase;
using BackgroundCollectorTest = test::PageCollectorTest;

// The first url( of a block settles how the whole block is read. After a quoted one a bare one is
// passed over; after a bare one a quoted one yields the empty link, which resolves to kBase
// itself. A block, tag or quote that is never closed adds nothing, but links found before it are
// kept. A url( in a style attribute without braces is not a block, so that case finds nothing.
TEST_F(BackgroundCollectorTest, BlocksAndAttributes) {
  const Case cases[] = {
      {"style rule, bare",
       "<style>body{background:url(images/bg.gif) no-repeat}</style>",
       {"images/bg.gif"},
       {kBase + "images/bg.gif"}},
      {"style rule, single quotes",
       "<style>body{background:url('images/bg.gif')}</style>",
       {"images/bg.gif"},
       {kBase + "images/bg.gif"}},
      {"style rule, double quotes and spaces",
       "<style>body{ background : url( \"images/bg.gif\" ) }</style>",
       {"images/bg.gif"},
       {kBase + "images/bg.gif"}},
      {"query kept", "<style>a{background:url(a.gif?v=1)}</style>", {"a.gif?v=1"}, {kBase + "a.gif?v=1"}},
      {"quoted then bare",
       "<style>a{background:url('x.gif');b:url(y.gif)}</style>",
       {"x.gif"},
       {kBase + "x.gif"}},
      {"bare then quoted",
       "<style>a{background:url(x.gif);b:url('y.gif')}</style>",
       {"x.gif", ""},
       {kBase + "x.gif", kBase}},
      {"braces in script code",
       "<script>function f(){el.style.background=\"url(a.gif)\";}</script>",
       {"a.gif"},
       {kBase + "a.gif"}},
      {"inline style attribute", "<div style=\"background:url(a.gif)\">x</div>", {}, {}},
      {"body background quoted", "<body background='bg.jpg'>", {"bg.jpg"}, {kBase + "bg.jpg"}},
      {"cell background bare", "<td background=bg.jpg>", {"bg.jpg"}, {kBase + "bg.jpg"}},
      {"attribute in capitals", "<TD BACKGROUND=\"bg.jpg\" width=3>", {"bg.jpg"}, {kBase + "bg.jpg"}},
      {"same image twice",
       "<body background=bg.jpg><td background='bg.jpg'>",
       {"bg.jpg"},
       {kBase + "bg.jpg"}},
      {"blocks before attributes",
       "<td background=b.jpg><style>p{background:url(a.gif)}</style>",
       {"a.gif", "b.jpg"},
       {kBase + "a.gif", kBase + "b.jpg"}},
      {"root-relative",
       "<body background=/img/bg.jpg>",
       {"/img/bg.jpg"},
       {"http://www.example.com/img/bg.jpg"}},
      {"UTF-8 text before the links",
       "<p>新{background:url(x.gif)}</p><p>新<td background=a.jpg></p>",
       {"x.gif", "a.jpg"},
       {kBase + "x.gif", kBase + "a.jpg"}},
      {"block without closing brace",
       "a{background:url(x.gif)} b{background:url(y.gif)",
       {"x.gif"},
       {kBase + "x.gif"}},
      {"url without closing quote",
       "a{background:url(\"x.gif\")}b{background:url(\"y.gif)}",
       {"x.gif"},
       {kBase + "x.gif"}},
      {"tag without closing bracket",
       "<td background=a.jpg><td background=b.jpg",
       {"a.jpg"},
       {kBase + "a.jpg"}},
      {"attribute without closing quote",
       "<td background=\"a.jpg\"><td background=\"b.jpg>",
       {"a.jpg"},
       {kBase + "a.jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Start each case with an empty record. Several cases use the same link, such as
    // images/bg.gif, and a chunk left by the case before would make the collector skip it.
    run_ = test::Recorded();
    const Links url_list = Collect(&CollectBackgroundImages, c.html);
    EXPECT_EQ(run_.raws, c.page_links);
    EXPECT_EQ(url_list, c.urls);
  }
}

// A url( chunk taken earlier is skipped; a src= chunk of the same file is
// another attribute, so background= still takes it.
TEST_F(BackgroundCollectorTest, SeenLinksChunks) {
  // Chunks are stored with double quotes however the page writes the link, so the bare url(x.gif)
  // below matches the stored url("x.gif" and is dropped.
  run_.seen.Append("url(\"x.gif\"src=\"bg.jpg\"");
  // An earlier entry shows that new links are appended to the list, while the returned addresses
  // cover this call alone.
  run_.raws = {"earlier.gif"};
  const Links url_list = Collect(&CollectBackgroundImages,
                                 "<style>a{background:url(x.gif)}b{background:url(y.gif)}</style>"
                                 "<img src=bg.jpg><body background=bg.jpg>");
  EXPECT_EQ(url_list, (Links{kBase + "y.gif", kBase + "bg.jpg"}));
  EXPECT_EQ(run_.raws, (Links{"earlier.gif", "y.gif", "bg.jpg"}));
  EXPECT_EQ(run_.seen.Text(), "url(\"x.gif\"src=\"bg.jpg\"url(\"y.gif\"background=\"bg.jpg\"");
}

// Only the attribute pass drops the page address, and only in its exact case.
TEST_F(BackgroundCollectorTest, PageAddressRemovedBeforeAttributePass) {
  // The page address has to be a prefix of the links for the removal to show. The body link
  // shrinks to i/bg.jpg and is then resolved against kBase, so its final address differs from the
  // one in the page. The style link and the upper-case one stay whole and, being absolute, keep
  // their address.
  ctx_.page_url = "http://www.example.com/";
  const Links url_list = Collect(&CollectBackgroundImages,
                                 "<style>a{background:url(http://www.example.com/i/a.gif)}</style>"
                                 "<body background=\"http://www.example.com/i/bg.jpg\">"
                                 "<td background=\"HTTP://WWW.EXAMPLE.COM/i/td.jpg\">");
  EXPECT_EQ(run_.raws,
            (Links{"http://www.example.com/i/a.gif", "i/bg.jpg", "HTTP://WWW.EXAMPLE.COM/i/td.jpg"}));
  EXPECT_EQ(url_list,
            (Links{"http://www.example.com/i/a.gif", kBase + "i/bg.jpg", "HTTP://WWW.EXAMPLE.COM/i/td.jpg"}));
}

}  // namespace
}  // namespace vantorel
