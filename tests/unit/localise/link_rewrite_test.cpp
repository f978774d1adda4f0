/*
 * Checks the steps that rewrite the text of a saved page. Raw links go through
 * PageLinkReplacements into a table of local names, ReplaceLinksOnePass applies that table in one
 * walk over the text, and the positions it reports let RemoveLoadChecks find the tags that were
 * touched. NormaliseLineEnds and RemoveEmptyLines treat the line structure apart from the links.
 * Most tests run a table of cases and name the current one through SCOPED_TRACE.
 */
#include "localise/link_rewrite.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "state/run_settings.h"
#include "support/test_support.h"

namespace vantorel {
namespace {

// A link counts only when it stands whole. Before it must come the start of the text or an opening
// character such as a quote, a space, "=", "(" or a comma; after it the end of the text or a
// closing one such as a quote, ")", ">", "?", "#" or ";". A slash or letter before it, or a dot or
// letter after it, means the match is part of a longer name.
TEST(ReplaceLinksOnePass, Cases) {
  struct Case {
    const char* name;
    std::vector<LinkReplacement> links;
    const char* text;
    const char* result;
  };
  // In the first case "1.jpg" also ends "banner1.jpg", but the letter r before it blocks the match
  // there; a plain search would give "bannerimages/1.jpg". Where two links fit, the longer is
  // tried first: "a.gif?v" is followed by "=", which closes nothing, so "a.gif" is taken and
  // "?v=1" stays behind it. Replaced text is not read again, so a.gif ends as b.gif and not as
  // c.gif.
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

// The walk must move by characters and not by bytes, because the second byte of a character can
// have the value of an ASCII sign, as 0x5C has that of a backslash, and would then pass for an
// opening or closing character.
TEST(ReplaceLinksOnePass, StepsByCharactersOfTheCodePage) {
  // Under GBK a byte of 0x80 or more takes the next byte with it: the quote
  // after it is no quote, so the first link has no opening character.
  const std::string text = "\xB1\"a.gif\" \"a.gif\"";
  // The second a.gif is replaced because its quote follows a space and so is a character of its
  // own.
  EXPECT_EQ(ReplaceLinksOnePass(text, {{"a.gif", "L"}}, CodePage::kGbk), "\xB1\"a.gif\" \"L\"");
  // The character before a link right after a replaced one is the replaced
  // link's last character in the original text.
  EXPECT_EQ(ReplaceLinksOnePass("a.gif,a.gif", {{"a.gif", "L"}}, CodePage::kUtf8), "L,L");
  // A link that ends inside a character: the walk steps on from the link's
  // end, where C3 takes the quote with it, so "a" has no opening character.
  EXPECT_EQ(ReplaceLinksOnePass("q\xE3\\\xC3\"a", {{"q\xE3", "L"}, {"a", "M"}}, CodePage::kUtf8),
            "L\\\xC3\"a");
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
    // The second function gets the output of the first: "a\n\n\n\nb" becomes four CR LF pairs, and
    // these shrink to one. A single pair at the start of the text stays, and a lone CR counts as
    // no line end in either step.
    const std::string normalised = NormaliseLineEnds(c.text);
    EXPECT_EQ(normalised, c.normalised);
    EXPECT_EQ(RemoveEmptyLines(normalised), c.without_empty);
  }
}

TEST(PageLinkReplacements, WebFormOfEachLink) {
  // Run in an empty folder, to see that the forms are names only.
  test::TempDir dir;
  // The current folder belongs to the whole process, so it is kept here and put back at the end,
  // before TempDir removes the folder the process stands in.
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  ScanContext ctx;
  // The port is part of the host, so neither layout lets 8443 into a local name.
  ctx.page_base = "https://h.com:8443/news/";

  const std::vector<std::string> raws = {"img/a.gif", "/s/x.css", "", "//c.com/j.js?v=1"};
  const std::vector<LinkReplacement> by_type = PageLinkReplacements(ctx, kByFileType, raws);
  // There is one entry for each raw link, in the same order, even for the empty one. The indexes
  // below rely on that, so a wrong size ends the test here.
  ASSERT_EQ(by_type.size(), 4u);
  EXPECT_EQ(by_type[0].raw, "img/a.gif");
  EXPECT_EQ(by_type[0].local, "images/a.gif");
  EXPECT_EQ(by_type[1].local, "css/x.css");
  EXPECT_EQ(by_type[2].local, "");
  EXPECT_EQ(by_type[3].local, "js/j.js");

  // This layout keeps the innermost folder of the address, so "/s/x.css" gives "s/x.css".
  // "//c.com/j.js?v=1" borrows the page's scheme, lies at the root of its host and loses its
  // query, which leaves "j.js".
  const std::vector<LinkReplacement> by_path = PageLinkReplacements(ctx, kByWebPath, raws);
  EXPECT_EQ(by_path[0].local, "img/a.gif");
  EXPECT_EQ(by_path[1].local, "s/x.css");
  EXPECT_EQ(by_path[2].local, "");
  EXPECT_EQ(by_path[3].local, "j.js");
  // A form that was created on disk while being worked out would have left a folder such as
  // "images" here.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  std::filesystem::current_path(cwd);
}

// Text between <pre and </pre>, or <textarea and </textarea>, is shown as
// written: its empty lines stay. Everywhere else they go.
TEST(RemoveEmptyLines, KeepsTextShownAsWritten) {
  struct Case {
    const char* name;
    const char* text;
    const char* expected;
  };
  // In the first case the two CR LF pairs before <pre and the two after </pre> each shrink to one,
  // while the three between x and y stay. The tag name must end after "pre", which is why
  // <preview> protects nothing, and a block without an end tag protects the text down to its last
  // byte.
  const Case cases[] = {
      {"pre keeps its empty lines", "a\r\n\r\n<pre>x\r\n\r\n\r\ny</pre>\r\n\r\nb",
       "a\r\n<pre>x\r\n\r\n\r\ny</pre>\r\nb"},
      {"letter case and attributes", "<PRE class=\"code\">\r\n\r\n</Pre>\r\n\r\n",
       "<PRE class=\"code\">\r\n\r\n</Pre>\r\n"},
      {"textarea", "<textarea>\r\n\r\n</textarea>\r\n\r\n<p>", "<textarea>\r\n\r\n</textarea>\r\n<p>"},
      {"pre never closed keeps the rest", "a\r\n\r\n<pre>\r\n\r\nb", "a\r\n<pre>\r\n\r\nb"},
      {"a longer tag name is no pre", "<preview>\r\n\r\n</preview>", "<preview>\r\n</preview>"},
      {"two blocks", "<pre>1\r\n\r\n</pre>\r\n\r\n\r\n<pre>2\r\n\r\n</pre>",
       "<pre>1\r\n\r\n</pre>\r\n<pre>2\r\n\r\n</pre>"},
      {"code alone is not kept", "<code>\r\n\r\n</code>", "<code>\r\n</code>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RemoveEmptyLines(c.text), c.expected);
  }
}

// integrity and crossorigin go from exactly the tags in which a link was
// replaced; every other byte stays.
TEST(RemoveLoadChecks, OnlyTagsWithAReplacedLink) {
  // A browser refuses a script or stylesheet whose bytes do not match its integrity hash, and
  // rewriting links changes those bytes. With crossorigin the load also needs an answer that
  // allows it, which a file on disk cannot give.
  const std::vector<LinkReplacement> links = {{"https://cdn.x/a.css", "css/a.css"}, {"b.js", "js/b.js"}};
  struct Case {
    const char* name;
    const char* text;
    const char* expected;
  };
  // The white space before an attribute goes with it, so a single space is left between its
  // neighbours. The end of a tag is searched for outside quotes: the ">" in alt="a>b" must not
  // hide the crossorigin behind it.
  const Case cases[] = {
      {"both attributes, quoted and bare",
       "<link href=\"https://cdn.x/a.css\" integrity=\"sha384-abc\" crossorigin=anonymous rel=stylesheet>",
       "<link href=\"css/a.css\" rel=stylesheet>"},
      {"crossorigin without a value, upper case names",
       "<script CROSSORIGIN src=b.js INTEGRITY='sha256-x'></script>", "<script src=js/b.js></script>"},
      {"a tag without a replaced link keeps them",
       "<script src=\"c.js\" integrity=\"x\"></script><script src=\"b.js\" integrity=\"y\"></script>",
       "<script src=\"c.js\" integrity=\"x\"></script><script src=\"js/b.js\"></script>"},
      {"tags after the last replaced link keep them",
       "<script src=\"b.js\" integrity=\"y\"></script><img src=\"c.gif\" crossorigin>",
       "<script src=\"js/b.js\"></script><img src=\"c.gif\" crossorigin>"},
      {"a quoted > inside the tag", "<img alt=\"a>b\" crossorigin src=\"b.js\">",
       "<img alt=\"a>b\" src=\"js/b.js\">"},
      {"text outside tags untouched", "integrity b.js crossorigin", "integrity js/b.js crossorigin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // `at` collects where links were replaced. It belongs to the text returned by the same call,
    // so the two must be passed on together.
    std::vector<size_t> at;
    const std::string replaced = ReplaceLinksOnePass(c.text, links, CodePage::kUtf8, &at);
    EXPECT_EQ(RemoveLoadChecks(replaced, at), c.expected);
  }
}

// The forms take the registry's names as data; links that name no file get
// no form.
TEST(PageLinkReplacements, NamesFromTheRegistryAndNoFormForNonFiles) {
  ScanContext ctx;
  ctx.page_base = "http://h.com/";
  // The address arrives absolute, already resolved against page_base. The lambda has an answer for
  // any address, so a blank form for "data:" or "#top" cannot come from a name that was not found.
  const LocalNameOf names = [](const std::string& address) {
    return address == "http://h.com/b/1.jpg" ? std::string("images/1~2.jpg") : std::string("images/1.jpg");
  };
  const std::vector<LinkReplacement> forms = PageLinkReplacements(
      ctx, names, {"a/1.jpg", "b/1.jpg", "data:image/png;base64,AA", "#top", "mailto:x@h.com"});
  ASSERT_EQ(forms.size(), 5u);
  EXPECT_EQ(forms[0].local, "images/1.jpg");
  EXPECT_EQ(forms[1].local, "images/1~2.jpg");
  // Links that name no file keep their slot, but with both strings empty. As an empty raw link
  // replaces nothing, "#top" comes through the pass below unchanged.
  for (size_t i = 2; i < forms.size(); ++i) EXPECT_TRUE(forms[i].raw.empty() && forms[i].local.empty()) << i;
  EXPECT_EQ(ReplaceLinksOnePass("<img src=\"a/1.jpg\"><img src=\"b/1.jpg\"><a href=\"#top\">", forms,
                                CodePage::kUtf8),
            "<img src=\"images/1.jpg\"><img src=\"images/1~2.jpg\"><a href=\"#top\">");
}

}  // namespace
}  // namespace vantorel
