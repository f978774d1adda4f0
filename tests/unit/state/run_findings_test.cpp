#include "state/run_findings.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

TEST(ResetRunFindings, EmptiesWhatARunFound) {
  RunFindings found;
  found.seen_links.Append("src=\"a\"");
  found.mapping_log = "x";
  found.created_folders = {"img"};
  found.base_href = "http://b/";
  for (auto* list :
       {&found.page_links, &found.css_image_links, &found.css_image_urls, &found.script_image_links,
        &found.downloaded_scripts, &found.css_import_links, &found.css_import_urls}) {
    list->push_back("x");
  }
  ResetRunFindings(found);
  EXPECT_EQ(found.seen_links.Text(), "");
  EXPECT_FALSE(found.seen_links.Contains("src=\"a\"", CodePage::kUtf8));
  EXPECT_EQ(found.mapping_log, "");
  EXPECT_TRUE(found.created_folders.empty());
  EXPECT_EQ(found.base_href, "");
  for (auto* list :
       {&found.page_links, &found.css_image_links, &found.css_image_urls, &found.script_image_links,
        &found.downloaded_scripts, &found.css_import_links, &found.css_import_urls}) {
    EXPECT_TRUE(list->empty());
  }
}

}  // namespace
}  // namespace vantorel
