/*
 * Checks how whole pages and stylesheets are turned into text that works from disk. A page takes
 * one table of replacements and a flag that says whether its base tags go. A stylesheet takes a
 * pair of tables, and its own local path decides which of the two applies. In both, line ends
 * become CR LF and runs of empty lines shrink.
 */
#include "localise/page_localise.h"

#include <gtest/gtest.h>

#include "state/run_settings.h"

namespace vantorel {
namespace {

// A base tag with an address must go once links are local, because the browser would resolve
// "css/site.css" against it and leave the disk again.
TEST(LocalisePageText, Page) {
  struct Case {
    const char* name;
    const char* base_href;
    std::vector<std::string> page_links;
    const char* page;
    const char* result;
  };
  // In the first case "styles/site.css" is closed by "?", so "?v=3" survives behind the new name.
  // Cutting the BASE tag leaves an empty line, which must vanish with the others, so the collapse
  // has to see the text without the tag.
  const Case cases[] = {
      {"base tag removed with base href, query after a cut link kept",
       "http://h.com/news/",
       {"styles/site.css", "img/a.gif", "img/ab.gif"},
       "<html>\n<head>\n<BASE href=\"http://h.com/news/\">\n\n"
       "<link href=\"styles/site.css?v=3\" rel=stylesheet>\n</base>\n</head>\n"
       "<body><img src=\"IMG/A.GIF\"><img src='img/a b.gif'>\n\n\n</body>\n",
       "<html>\r\n<head>\r\n<link href=\"css/site.css?v=3\" rel=stylesheet>\r\n</head>\r\n"
       "<body><img src=\"images/a.gif\"><img src='img/a b.gif'>\r\n</body>\r\n"},
      {"base tag kept without base href",
       "",
       {"x.html"},
       "<base target=_top>\r\n\r\n<a href=\"x.html\">\r\n",
       "<base target=_top>\r\n<a href=\"other/x.html\">\r\n"},
      {"no page links: line ends, empty lines and base tag still treated",
       "http://b.com/",
       {},
       "<head><base href=\"http://b.com/\"></head>\n\n<img src=a.gif>\n",
       "<head></head>\r\n<img src=a.gif>\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanContext ctx;
    ctx.page_base = "http://h.com/news/";
    ctx.base_href = c.base_href;
    const std::string base_href = c.base_href;
    // The flag is set only for a page with a base href; "<base target=_top>" moves no link and
    // stays.
    EXPECT_EQ(LocalisePageText(c.page, DetectCodePage(c.page),
                               PageLinkReplacements(ctx, kByFileType, c.page_links), !base_href.empty()),
              c.result);
  }
}

// A stylesheet in a folder below SaveDir reaches the local copies through
// "../"; one saved directly in SaveDir must not climb out of it.
TEST(LocaliseStylesheetText, StylesheetsAtEitherDepth) {
  // Links and addresses are parallel lists, so entry i of one belongs to entry i of the other.
  // "*.png" and the empty link name no file and get no form.
  const StylesheetForms forms =
      StylesheetLinkForms(kByWebPath, {"/static/pics/bg.png", "*.png", "", "b.gif"},
                          {"http://h.com/static/pics/bg.png", "http://h.com/css/*.png", "http://h.com/css/",
                           "http://h.com/img/b.gif"},
                          {"more.css"}, {"http://h.com/css/more.css"});
  const std::string deep =
      "body{background:url(/static/pics/bg.png)}\n\n.x{background:url(*.png)}\n"
      "@import \"more.css\";\n.y{background:url('B.GIF?v=1')}\n";
  const std::string root = "a{background:url(/static/pics/bg.png)}\r\n\r\nb{background:url(b.gif)}";

  // "css/a.css" lies one folder down, so "pics/bg.png" is reached as "../pics/bg.png". Local paths
  // hold one folder at most, which makes a single step up enough. An import from the same folder
  // also goes up and back: "../css/more.css".
  EXPECT_EQ(LocaliseStylesheetText(deep, DetectCodePage(deep), "css/a.css", forms),
            "body{background:url(../pics/bg.png)}\r\n.x{background:url(*.png)}\r\n"
            "@import \"../css/more.css\";\r\n.y{background:url('../img/b.gif?v=1')}\r\n");
  // "root.css" has no folder part, so its links take the forms without "../".
  EXPECT_EQ(LocaliseStylesheetText(root, DetectCodePage(root), "root.css", forms),
            "a{background:url(pics/bg.png)}\r\nb{background:url(img/b.gif)}");
}

TEST(StylesheetLinkForms, ImagesThenImportsInEitherLayout) {
  const StylesheetForms by_type =
      StylesheetLinkForms(kByFileType, {"i/a.gif", "x*.gif"}, {"http://h.com/i/a.gif", "http://h.com/x*.gif"},
                          {"b.css"}, {"http://h.com/s/b.css"});
  // "x*.gif" drops out, which leaves one image followed by one import.
  ASSERT_EQ(by_type.in_save_dir.size(), 2u);
  EXPECT_EQ(by_type.in_save_dir[0].raw, "i/a.gif");
  EXPECT_EQ(by_type.in_save_dir[0].local, "images/a.gif");
  EXPECT_EQ(by_type.in_save_dir[1].raw, "b.css");
  EXPECT_EQ(by_type.in_save_dir[1].local, "css/b.css");
  // Both tables hold the same links in the same order and differ only in the leading "../".
  ASSERT_EQ(by_type.below_save_dir.size(), 2u);
  EXPECT_EQ(by_type.below_save_dir[0].local, "../images/a.gif");
  EXPECT_EQ(by_type.below_save_dir[1].local, "../css/b.css");
}

}  // namespace
}  // namespace vantorel
