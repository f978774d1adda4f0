/*
 * Pins the text a run shows and logs, and what is left of a RunState after a reset. Status lines
 * go out through the host the state points to, so the tests read them back from the fake host's
 * transcript, while mapping entries gather in the state itself as one growing string. Both replace
 * the login part of an address with ***. A reset drops what the run collected but leaves the
 * settings and the host pointer alone.
 */
#include "run/status.h"

#include <gtest/gtest.h>

#include "run/run_state.h"
#include "support/test_support.h"

namespace vantorel {
namespace {

// Masking covers what stands between // and the @ before the host, with or without a password. An
// @ behind the first slash of the path is part of the file's address and stays.
TEST(AppendStatus, HashMessageCrLfWithPasswordsMasked) {
  struct Case {
    const char* name;
    const char* message;
    const char* line;
  } cases[] = {
      {"empty message", "", "#\r\n"},
      {"plain", "开始下载JS文件...", "#开始下载JS文件...\r\n"},
      {"credentials masked", "开始下载网页： http://bob:pw@h.com/a.html", "#开始下载网页： http://***@h.com/a.html\r\n"},
      {"user only masked", "https://bob@h.com/", "#https://***@h.com/\r\n"},
      {"at sign in the path stays", "http://h.com/u@x/a.gif 下载完成！", "#http://h.com/u@x/a.gif 下载完成！\r\n"},
      {"two addresses", "http://a:b@x.y/ http://c:d@z.w", "#http://***@x.y/ http://***@z.w\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new host for each case keeps its transcript down to the one line just appended.
    test::FakeHost host;
    RunState state;
    state.host = &host;
    AppendStatus(state, c.message);
    EXPECT_EQ(host.Transcript(), c.line);
  }
}

TEST(MappingEntry, ThreeLinesEachEndingInCrLf) {
  const std::string hyphens(70, '-');
  EXPECT_EQ(MappingEntry("http://h.com/a.css", "/out/css/a.css"),
            "源地址：http://h.com/a.css\r\n保存地址：/out/css/a.css\r\n" + hyphens + "\r\n");
  EXPECT_EQ(MappingEntry("", ""), "源地址：\r\n保存地址：\r\n" + hyphens + "\r\n");
  EXPECT_EQ(MappingEntry("http://u:p@h.com/", "/x"), "源地址：http://***@h.com/\r\n保存地址：/x\r\n" + hyphens + "\r\n");

  RunState state;
  AddMappingEntry(state, "a", "b");
  AddMappingEntry(state, "a", "b");  // the same file twice gets two entries
  EXPECT_EQ(state.mapping_log, MappingEntry("a", "b") + MappingEntry("a", "b"));
}

TEST(ResetRunState, EmptiesWhatARunCollectedAndKeepsItsSettings) {
  test::FakeHost host;
  RunState state;
  state.save_layout = kByFileType;
  state.page_base = "http://h/";
  state.save_dir = "/out/";
  state.host = &host;
  state.seen_links = "src=\"a\"";
  state.mapping_log = "x";
  state.created_folders = "img\r\n";
  state.base_href = "http://b/";
  // The same lists are filled here and checked after the reset. A list added to RunState has to go
  // into both loops, or a reset that forgets it goes unnoticed.
  for (auto* list : {&state.page_links, &state.css_image_links, &state.css_image_urls, &state.script_image_links,
                     &state.downloaded_scripts, &state.css_import_links, &state.css_import_urls}) {
    list->push_back("x");
  }
  ResetRunState(state);
  EXPECT_EQ(state.save_layout, kByFileType);
  EXPECT_EQ(state.page_base, "http://h/");
  EXPECT_EQ(state.save_dir, "/out/");
  EXPECT_EQ(state.host, &host);
  EXPECT_EQ(state.seen_links, "");
  EXPECT_EQ(state.mapping_log, "");
  EXPECT_EQ(state.created_folders, "");
  EXPECT_EQ(state.base_href, "");
  for (auto* list : {&state.page_links, &state.css_image_links, &state.css_image_urls, &state.script_image_links,
                     &state.downloaded_scripts, &state.css_import_links, &state.css_import_urls}) {
    EXPECT_TRUE(list->empty());
  }
}

}  // namespace
}  // namespace vantorel
