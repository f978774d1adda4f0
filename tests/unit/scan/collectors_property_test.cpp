// Random texts made of the collectors' markers, quotes and multi-byte
// characters of both code pages: every collector and FindBaseHref ends, and
// what the tag collectors record agrees with the chunks they register.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "paths/url_resolve.h"
#include "scan/base_href.h"
#include "scan/tag_collectors.h"
#include "scan/text_between.h"
#include "unit/scan/page_collector_fixture.h"

namespace vantorel {
namespace {

const char* const kAsciiPieces[] = {
    "<link ", "<script ", "<img ", "<image ", "<base ", "href=", "src=", ".css", "<IMG ",
    "SRC=",   "\"",       "'",     " ",       ">",      "=",     "?",    "a",    "/",
};
const char* const kUtf8Pieces[] = {
    "新闻",          // an even run of three-byte characters
    "新",            // an odd run
    "\xE3\x80\x80",  // full-width space
};
const char* const kGbkPieces[] = {
    "\xC4\xE3",  // one character
    "\xE3",      // a lone lead byte
    "\xA1\xA1",  // full-width space
};

// Texts of three kinds in turn: valid UTF-8, GBK bytes only, and both mixed
// (which is scanned as GBK).
std::string RandomText(std::mt19937& rng, int kind) {
  std::vector<const char*> pieces(std::begin(kAsciiPieces), std::end(kAsciiPieces));
  if (kind != 1) pieces.insert(pieces.end(), std::begin(kUtf8Pieces), std::end(kUtf8Pieces));
  if (kind != 0) pieces.insert(pieces.end(), std::begin(kGbkPieces), std::end(kGbkPieces));
  std::uniform_int_distribution<size_t> length(0, 200);
  std::uniform_int_distribution<size_t> piece(0, pieces.size() - 1);
  const size_t target = length(rng);
  std::string text;
  while (text.size() < target) text += pieces[piece(rng)];
  return text;
}

struct Chunk {
  std::string chunk;
  std::string value;
};

// Splits what a collector appended to SeenLinks into its chunks: `marker`,
// a double quote, the value and the closing double quote found at a
// character step of the scanned text's code page.
std::vector<Chunk> SplitChunks(const std::string& appended, const std::string& marker, CodePage cp) {
  std::vector<Chunk> chunks;
  const std::string opening = marker + "\"";
  size_t pos = 0;
  while (pos < appended.size()) {
    if (appended.compare(pos, opening.size(), opening) != 0) {
      ADD_FAILURE() << "not a chunk at byte " << pos << " of " << appended;
      break;
    }
    const size_t value_at = pos + opening.size();
    const long close = Find(appended, "\"", false, cp, static_cast<long>(value_at) + 1);
    if (close == kNotFound) {
      ADD_FAILURE() << "chunk without closing quote in " << appended;
      break;
    }
    const size_t end = static_cast<size_t>(close);  // one past the quote, 0-based
    chunks.push_back({appended.substr(pos, end - pos), appended.substr(value_at, end - 1 - value_at)});
    pos = end;
  }
  return chunks;
}

struct CollectorRow {
  const char* name;
  test::PageCollector collect;
  const char* marker;
  bool cut_query;
  bool script_images;
};

const CollectorRow kCollectors[] = {
    {"CollectStylesheetLinks", &CollectStylesheetLinks, "href=", true, false},
    {"CollectScriptLinks", &CollectScriptLinks, "src=", true, false},
    {"CollectImageLinks", &CollectImageLinks, "src=", false, false},
    {"CollectImageLinks on a script", &CollectImageLinks, "src=", false, true},
};

// The run's record of page links, script image links and SeenLinks.
struct Findings {
  ScanContext ctx;
  test::Recorded recorded;
  std::vector<std::string> script_image_links;
};

void CheckCollector(Findings& run, const CollectorRow& row, const std::string& text) {
  SCOPED_TRACE(row.name);
  const CodePage cp = DetectCodePage(text);
  std::vector<std::string>& raw_list = row.script_images ? run.script_image_links : run.recorded.raws;
  const size_t raw_before = raw_list.size();
  const std::string seen_before = run.recorded.seen.Text();

  const FoundLinks found = row.collect(text, cp, run.ctx, run.recorded.seen);
  ASSERT_EQ(run.recorded.seen.Text(), seen_before) << "a collector changes nothing";
  const std::vector<std::string> urls = run.recorded.Take(found, &raw_list);

  const std::string seen_after = run.recorded.seen.Text();
  ASSERT_EQ(seen_after.compare(0, seen_before.size(), seen_before), 0) << "SeenLinks only grows";
  const std::vector<Chunk> chunks = SplitChunks(seen_after.substr(seen_before.size()), row.marker, cp);
  const std::vector<std::string> added(raw_list.begin() + static_cast<long>(raw_before), raw_list.end());
  ASSERT_EQ(added.size(), chunks.size());
  ASSERT_EQ(urls.size(), chunks.size());
  std::string registry = seen_before;
  for (size_t k = 0; k < chunks.size(); ++k) {
    std::string value = chunks[k].value;
    if (row.cut_query && Contains(value, "?", false, cp)) value = TextBetween(value, "", "?", false, cp);
    EXPECT_EQ(added[k], value);
    EXPECT_EQ(urls[k], ResolveUrl(run.ctx, added[k], ""));
    EXPECT_FALSE(Contains(registry, chunks[k].chunk, true, cp)) << "chunk registered twice";
    registry += chunks[k].chunk;
  }
}

TEST(CollectorsPropertyTest, RandomMarkerSoupTerminatesAndRecordsRegisteredChunks) {
  std::mt19937 rng(20240611);
  for (int iteration = 0; iteration < 3000; ++iteration) {
    const std::string text = RandomText(rng, iteration % 3);
    SCOPED_TRACE("iteration " + std::to_string(iteration) + ": " + text);
    Findings run;
    run.ctx.page_base = "http://h.test/news/";

    run.ctx.base_href = FindBaseHref(text, DetectCodePage(text));
    EXPECT_EQ(RemoveSpaces(run.ctx.base_href, DetectCodePage(text)), run.ctx.base_href);
    // Run the collectors in the order of a run, sharing one SeenLinks.
    for (const CollectorRow& row : kCollectors) CheckCollector(run, row, text);
    if (HasFatalFailure() || HasFailure()) return;
  }
}

}  // namespace
}  // namespace vantorel
