/*
 * Checks the two stylesheet collectors, one for @import statements and one for url( values in
 * brace blocks. Each takes the stylesheet's text and address, and resolves relative links against
 * the stylesheet's folder instead of the page's. A collector gets SeenLinks as const and just
 * returns its findings, so the fixture does the run's share: it files them in paired lists and
 * registers their chunks. That shared registry is why the order of calls matters, since a link
 * taken by one collector is skipped by the other.
 */
#include "scan/css_collectors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/scan/page_collector_fixture.h"

namespace vantorel {
namespace {

using Links = std::vector<std::string>;

const std::string kSheet = "http://www.example.com/css/site.css";
// The folder of kSheet. Change the two together, because expected addresses are built from kDir
// while the collectors are given kSheet.
const std::string kDir = "http://www.example.com/css/";

using CssCollector = FoundLinks (*)(std::string_view, CodePage, std::string_view, const ScanContext&,
                                    const SeenLinks&);

// What the run keeps of the stylesheet collectors' findings: the paired
// lists of each collector and SeenLinks.
class CssCollectorsTest : public ::testing::Test {
 protected:
  // The page lies in /news/ and the stylesheet in /css/, so a link resolved against the wrong one
  // of them gives a visibly different address.
  void SetUp() override {
    ctx_.page_url = "http://www.example.com/news/index.html";
    ctx_.page_base = "http://www.example.com/news/";
  }

  // Forgets all findings but keeps ctx_. Table cases need this between them, since many repeat a
  // link like a.css or x.gif that would otherwise count as seen.
  void Reset() {
    seen_ = SeenLinks();
    import_links_.clear();
    import_urls_.clear();
    image_links_.clear();
    image_urls_.clear();
  }

  // Runs `collect` and appends to `links`/`urls` and SeenLinks as the run
  // does; returns the addresses of this call.
  Links Collect(CssCollector collect, std::string_view css, std::string_view address, Links& links,
                Links& urls) {
    Links url_list;
    // The collector is called once, before the first pass of the loop, so the chunks appended
    // below count from the next call on. Repeats within one stylesheet are already dropped by the
    // collector itself.
    for (const FoundLink& link : collect(css, DetectCodePage(css), address, ctx_, seen_)) {
      links.push_back(link.raw);
      urls.push_back(link.address);
      url_list.push_back(link.address);
      seen_.Append(link.chunk);
    }
    return url_list;
  }
  Links Imports(std::string_view css, std::string_view address) {
    return Collect(&CollectCssImports, css, address, import_links_, import_urls_);
  }
  Links Images(std::string_view css, std::string_view address) {
    return Collect(&CollectCssImages, css, address, image_links_, image_urls_);
  }

  ScanContext ctx_;
  SeenLinks seen_;
  // Entries at the same index of a links list and its urls list belong together. They grow over
  // several calls until Reset.
  Links import_links_, import_urls_, image_links_, image_urls_;
};

struct Case {
  const char* name;
  const char* css;
  Links links;  // raw links, as recorded
  Links urls;   // their absolute addresses
};

// A statement counts when it has url( and a closing semicolon; a media list after the link is
// ignored. Spaces are taken out of the link itself, so 'my file.css' is recorded and resolved as
// myfile.css. Comments are not skipped, so an import inside one is collected too.
TEST_F(CssCollectorsTest, ImportStatements) {
  const Case cases[] = {
      {"bare", "@import url(a.css);", {"a.css"}, {kDir + "a.css"}},
      {"single quotes", "@import url('a.css');", {"a.css"}, {kDir + "a.css"}},
      {"double quotes", "@import url(\"a.css\");", {"a.css"}, {kDir + "a.css"}},
      {"spaces inside parentheses", "@import url( a.css );", {"a.css"}, {kDir + "a.css"}},
      {"media list", "@import url(a.css) screen, print;", {"a.css"}, {kDir + "a.css"}},
      {"upper case", "@IMPORT URL(a.css);", {"a.css"}, {kDir + "a.css"}},
      {"quoted string without url", "@import \"a.css\";", {}, {}},
      {"spaces inside the link", "@import url('my file.css');", {"myfile.css"}, {kDir + "myfile.css"}},
      {"same link twice", "@import url(a.css);\n@import url('a.css') print;", {"a.css"}, {kDir + "a.css"}},
      {"two links in order",
       "@import url(b.css);@import url(a.css);",
       {"b.css", "a.css"},
       {kDir + "b.css", kDir + "a.css"}},
      {"root-relative", "@import url(/s/b.css);", {"/s/b.css"}, {"http://www.example.com/s/b.css"}},
      {"inside a comment", "/* @import url(c.css); */", {"c.css"}, {kDir + "c.css"}},
      {"url( in a rule block is no import", "a{background:url(x.gif)}", {}, {}},
      {"UTF-8 text before the import", "/* 新闻网 */新闻网@import url(a.css);", {"a.css"}, {kDir + "a.css"}},
      {"statement without closing semicolon",
       "@import url(a.css);\n@import url(b.css)",
       {"a.css"},
       {kDir + "a.css"}},
      {"link without closing quote",
       "@import url(\"a.css\");@import url(\"b.css);",
       {"a.css"},
       {kDir + "a.css"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    const Links url_list = Imports(c.css, kSheet);
    EXPECT_EQ(import_links_, c.links);
    EXPECT_EQ(import_urls_, c.urls);
    EXPECT_EQ(url_list, c.urls);
    EXPECT_TRUE(image_links_.empty());
    // Rebuilds the expected registry: a.css becomes url("a.css" with double quotes and no closing
    // parenthesis, whichever quotes the stylesheet used. This common form is what makes url(a.css)
    // and url('a.css') the same link.
    std::string chunks;
    for (const std::string& link : c.links) chunks += "url(\"" + link + "\"";
    EXPECT_EQ(seen_.Text(), chunks);
  }
}

// A url( counts when it stands inside a closed brace block, so the one in an @import statement
// yields nothing here. Blocks nested in @media are still searched one by one, giving p.gif and
// then q.gif.
TEST_F(CssCollectorsTest, ImageBlocks) {
  const Case cases[] = {
      {"two quoted values",
       "a{background:url('x.gif');cursor:url(\"y.cur\")}",
       {"x.gif", "y.cur"},
       {kDir + "x.gif", kDir + "y.cur"}},
      {"two bare values",
       "a{background:url(x.gif);list-style:url(y.gif)}",
       {"x.gif", "y.gif"},
       {kDir + "x.gif", kDir + "y.gif"}},
      // The first url( decides the quoting for the block: the quoted second
      // value gets doubled quotes and comes out as the empty link.
      {"bare then quoted", "a{background:url(x.gif);b:url('y.gif')}", {"x.gif", ""}, {kDir + "x.gif", kDir}},
      {"quoted then bare", "a{background:url('x.gif');b:url(y.gif)}", {"x.gif"}, {kDir + "x.gif"}},
      {"spaces around the link", "a{ background : url( 'x y.gif' ) }", {"xy.gif"}, {kDir + "xy.gif"}},
      {"query kept", "a{background:url(a.gif?v=1)}", {"a.gif?v=1"}, {kDir + "a.gif?v=1"}},
      {"nested blocks",
       "@media print{a{background:url(p.gif)}b{background:url(q.gif)}}",
       {"p.gif", "q.gif"},
       {kDir + "p.gif", kDir + "q.gif"}},
      {"inside a comment", "a{/* url(c.gif) */color:red}", {"c.gif"}, {kDir + "c.gif"}},
      {"block without url", "a{color:red}b{margin:0}", {}, {}},
      {"url( outside any block", "@import url(a.css);a{color:red}", {}, {}},
      {"same image in two blocks",
       "a{background:url(x.gif)}b{background:url('x.gif') repeat}",
       {"x.gif"},
       {kDir + "x.gif"}},
      {"root-relative",
       "a{background:url(/img/x.gif)}",
       {"/img/x.gif"},
       {"http://www.example.com/img/x.gif"}},
      {"UTF-8 text before the block", "/* 新闻网 */新{background:url(x.gif)}", {"x.gif"}, {kDir + "x.gif"}},
      {"block without closing brace",
       "a{background:url(x.gif)} b{background:url(y.gif)",
       {"x.gif"},
       {kDir + "x.gif"}},
      {"link without closing quote",
       "a{background:url(\"x.gif\")}b{background:url(\"y.gif)}",
       {"x.gif"},
       {kDir + "x.gif"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    const Links url_list = Images(c.css, kSheet);
    EXPECT_EQ(image_links_, c.links);
    EXPECT_EQ(image_urls_, c.urls);
    EXPECT_EQ(url_list, c.urls);
    EXPECT_TRUE(import_links_.empty());
  }
}

// Both collectors record url("...") chunks, so what one took the other skips;
// a chunk of another attribute does not count.
TEST_F(CssCollectorsTest, SharedSeenLinks) {
  seen_.Append("href=\"a.css\"");
  const std::string css = "@import url(a.css);\nbody{background:url(a.css)}\np{background:url(b.gif)}";
  // Imports have to run first. They register url("a.css", so the body rule naming the same file is
  // skipped and the image pass returns b.gif alone; the other way round, a.css would be taken as
  // an image.
  const Links imports = Imports(css, kSheet);
  const Links images = Images(css, kSheet);
  EXPECT_EQ(imports, Links{kDir + "a.css"});
  EXPECT_EQ(import_links_, Links{"a.css"});
  EXPECT_EQ(images, Links{kDir + "b.gif"});
  EXPECT_EQ(image_links_, Links{"b.gif"});
  EXPECT_EQ(image_urls_, Links{kDir + "b.gif"});
  EXPECT_EQ(seen_.Text(), "href=\"a.css\"url(\"a.css\"url(\"b.gif\"");

  // A second stylesheet importing the same link adds nothing; a new one is
  // appended to the same paired lists, and the caller's list is its own.
  const Links second = Imports("@import url('a.css');@import url(c.css);", "http://www.example.com/s/x.css");
  // The new link is resolved against its own stylesheet, giving /s/c.css. The skipped a.css would
  // lie in /s/ as well, not in /css/, but links are compared as written and not by address.
  EXPECT_EQ(second, Links{"http://www.example.com/s/c.css"});
  EXPECT_EQ(import_links_, (Links{"a.css", "c.css"}));
  EXPECT_EQ(import_urls_, (Links{kDir + "a.css", "http://www.example.com/s/c.css"}));
}

TEST_F(CssCollectorsTest, PageAddressRemovedInExactCase) {
  ctx_.page_url = "http://www.example.com/";
  const Links url_list = Imports(
      "@import url(http://www.example.com/lib/x.css);"
      "@import url(HTTP://WWW.EXAMPLE.COM/lib/y.css);",
      kSheet);
  EXPECT_EQ(import_links_, (Links{"lib/x.css", "HTTP://WWW.EXAMPLE.COM/lib/y.css"}));
  EXPECT_EQ(url_list, (Links{kDir + "lib/x.css", "HTTP://WWW.EXAMPLE.COM/lib/y.css"}));
}

TEST_F(CssCollectorsTest, BaseFolderOfTheStylesheet) {
  struct FolderCase {
    const char* name;
    const char* address;
    std::string url;
  };
  // The folder reaches up to the last slash of the address, so c.css?v=1 falls away and /a/b/
  // remains. An address with no slash has no folder, and the link is resolved against the
  // page_base from SetUp.
  const FolderCase cases[] = {
      {"nested folder", "http://www.example.com/a/b/c.css?v=1", "http://www.example.com/a/b/x.gif"},
      {"no slash: read like a page link", "c.css", "http://www.example.com/news/x.gif"},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases look for x.gif, so without a reset the second would find nothing.
    Reset();
    EXPECT_EQ(Images("a{background:url(x.gif)}", c.address), Links{c.url});
  }
}

}  // namespace
}  // namespace vantorel
