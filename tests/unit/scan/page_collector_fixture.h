// Shared set-up of the collector tests: a run whose page lies at
// kBase + "index.html", a record of what the collectors found kept the way
// the run keeps it, and the case row the page tables use.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "scan/found_link.h"
#include "services/text.h"
#include "state/scan_context.h"
#include "state/seen_links.h"

namespace vantorel::test {

using Links = std::vector<std::string>;

inline const std::string kBase = "http://www.example.com/news/";

using PageCollector = FoundLinks (*)(std::string_view, CodePage, const ScanContext&, const SeenLinks&);

// What a run keeps of the collectors' findings: raw page links, addresses
// and SeenLinks, appended in the order they were found.
struct Recorded {
  SeenLinks seen;
  Links raws;  // raw links marked as page links
  Links urls;  // every address

  // Appends `found` and returns its addresses.
  Links Take(const FoundLinks& found, Links* raw_list = nullptr) {
    Links added;
    for (const FoundLink& link : found) {
      if (link.page_link) (raw_list ? *raw_list : raws).push_back(link.raw);
      urls.push_back(link.address);
      added.push_back(link.address);
      seen.Append(link.chunk);
    }
    return added;
  }
};

class PageCollectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_.page_url = kBase + "index.html";
    ctx_.page_base = kBase;
  }

  // Runs `collect` over `text` in its own code page, against and into run_.
  Links Collect(PageCollector collect, std::string_view text) {
    return run_.Take(collect(text, DetectCodePage(text), ctx_, run_.seen));
  }

  ScanContext ctx_;
  Recorded run_;
};

// One page and what a collector must record from it.
struct PageCase {
  const char* name;
  const char* html;
  Links page_links;  // raw links appended to PageLinks
  Links urls;        // absolute addresses appended to the caller's list
};

}  // namespace vantorel::test
