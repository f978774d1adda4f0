/*
 * Checks that script text takes the page's link table and CR LF line ends but, unlike page text,
 * keeps its empty lines.
 */
#include "localise/script_localise.h"

#include <gtest/gtest.h>

#include "state/run_settings.h"

namespace vantorel {
namespace {

TEST(LocaliseScriptText, ImageLinksGetThePageFormsAndEmptyLinesStay) {
  ScanContext ctx;
  ctx.page_base = "http://h.com/";
  const std::vector<LinkReplacement> forms = PageLinkReplacements(ctx, kByFileType, {"img/x.gif"});
  const std::string script =
      "var a='<img src=\"img/x.gif\">';\n\nvar b=\"IMG/X.GIF\";\r\nvar c='/img/x.gif';\n";
  // '/img/x.gif' stays: the slash before "img/x.gif" is no opening character.
  EXPECT_EQ(LocaliseScriptText(script, DetectCodePage(script), forms),
            "var a='<img src=\"images/x.gif\">';\r\n\r\nvar b=\"images/x.gif\";\r\nvar c='/img/x.gif';\r\n");
  EXPECT_EQ(LocaliseScriptText("nothing here\n", CodePage::kUtf8, forms), "nothing here\r\n");
}

}  // namespace
}  // namespace vantorel
