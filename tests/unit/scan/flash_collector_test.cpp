/*
 * Runs the Flash collector over small pages and compares what it finds with expected raw links and
 * addresses. The fixture hands run_.seen to the collector and afterwards appends the returned
 * chunks to it, so a second call on the same run_ skips what the first one took. Links from src=
 * are marked as page links and reach run_.raws; those from value= yield an address alone.
 */
#include "scan/flash_collector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/scan/page_collector_fixture.h"

namespace vantorel {
namespace {

using test::kBase;
using test::Links;
using Case = test::PageCase;
using FlashCollectorTest = test::PageCollectorTest;

TEST_F(FlashCollectorTest, TagsAroundSwf) {
  // A leading slash means different things in the two rules: src=/f/a.swf goes to the host root,
  // while value=/f/a.swf loses its slash and lands in the page folder as news/f/a.swf. Entities in
  // a value are not decoded, so the player configuration row keeps its &amp; in the address.
  const Case cases[] = {
      // Both chunks are new: the movie is listed twice, recorded raw once.
      {"object with param and embed",
       "<object><param name=\"movie\" value=\"flash/a.swf\"><embed src=\"flash/a.swf\"></object>",
       {"flash/a.swf"},
       {kBase + "flash/a.swf", kBase + "flash/a.swf"}},
      {"bare src", "<embed src=a.swf width=100>", {"a.swf"}, {kBase + "a.swf"}},
      {"bare value", "<param name=movie value=a.swf>", {}, {kBase + "a.swf"}},
      {"single-quoted value", "<param name='movie' value='a.swf'>", {}, {kBase + "a.swf"}},
      {"root-relative src goes to the site root",
       "<embed src=\"/f/a.swf\">",
       {"/f/a.swf"},
       {"http://www.example.com/f/a.swf"}},
      {"root-relative value stays in the page folder",
       "<param name=movie value=\"/f/a.swf\">",
       {},
       {kBase + "f/a.swf"}},
      {"absolute value",
       "<param name=movie value=\"http://cdn.example.org/a.swf\">",
       {},
       {"http://cdn.example.org/a.swf"}},
      {"absolute https value",
       "<param name=movie value=\"HTTPS://cdn.example.org/a.swf\">",
       {},
       {"HTTPS://cdn.example.org/a.swf"}},
      {"query kept", "<embed src=\"a.swf?v=1\">", {"a.swf?v=1"}, {kBase + "a.swf?v=1"}},
      {"upper case", "<EMBED SRC=\"A.SWF\">", {"A.SWF"}, {kBase + "A.SWF"}},
      {"bare src and bare value are not rewritten", "<embed src=a.swf value=b.swf>", {}, {}},
      {"player configuration",
       "<param name=\"flashvars\" value=\"file=player.swf&amp;go=1\">",
       {},
       {kBase + "file=player.swf&amp;go=1"}},
      {"swf in script code",
       "<script>var m = \"x.swf\";</script><embed src=\"a.swf\">",
       {"a.swf"},
       {kBase + "a.swf"}},
      {"swf in plain text only", "<p>see movie.swf</p>", {}, {}},
      {"UTF-8 text before the movie", "<p>新闻网</p><embed src=\"新.swf\">", {"新.swf"}, {kBase + "新.swf"}},
      {"tag without closing bracket",
       "<embed src=\"a.swf\"> <b>x</b> <embed src=\"b.swf\"",
       {"a.swf"},
       {kBase + "a.swf"}},
      {"swf with no bracket anywhere", "movie.swf", {}, {}},
      // The unclosed src= is dropped with what follows it; the value= in
      // front of it is still taken.
      {"src without closing quote", "<param value=\"v.swf\"><embed src=\"b.swf>", {}, {kBase + "v.swf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Many rows reuse a.swf. Without a fresh record its chunk would still be in run_.seen from an
    // earlier row and the link would be skipped.
    run_ = test::Recorded();
    const Links url_list = Collect(&CollectFlashLinks, c.html);
    EXPECT_EQ(run_.raws, c.page_links);
    EXPECT_EQ(url_list, c.urls);
  }
}

TEST_F(FlashCollectorTest, SeenLinksChunks) {
  // Plants a chunk as if an earlier call had taken it. It is in double quotes while the page uses
  // single ones, so the match relies on quotes being unified first.
  run_.seen.Append("src=\"taken.swf\"");
  const Links url_list = Collect(&CollectFlashLinks,
                                 "<embed src='taken.swf'><object><param name=movie value=\"m.swf\">"
                                 "<embed src=\"m.swf\"></object><embed src=\"M.SWF\">");
  // The param and the embed give different chunks, value= and src=, so m.swf is listed twice.
  // M.SWF differs from the second chunk in letter case alone and is skipped.
  EXPECT_EQ(url_list, (Links{kBase + "m.swf", kBase + "m.swf"}));
  EXPECT_EQ(run_.raws, Links{"m.swf"});
  EXPECT_EQ(run_.seen.Text(), "src=\"taken.swf\"value=\"m.swf\"src=\"m.swf\"");
}

// The value= rule reads against the page's folder even when a base tag
// names another; src= links go through the normal resolution.
TEST_F(FlashCollectorTest, ValueRuleIgnoresBaseHref) {
  // SetUp has already put kBase into page_base, so both bases are set and the two addresses below
  // show which one each rule reads.
  ctx_.base_href = "http://cdn.example.org/m/";
  const Links url_list =
      Collect(&CollectFlashLinks, "<embed src=\"a.swf\"><param name=movie value=\"b.swf\">");
  EXPECT_EQ(url_list, (Links{"http://cdn.example.org/m/a.swf", kBase + "b.swf"}));
}

}  // namespace
}  // namespace vantorel
