// The read-only facts every scanner and link resolver needs, fixed when the
// run starts (the page address and its folder) or when the page is read
// (its base address).
#pragma once

#include <atomic>
#include <string>

namespace vantorel {

struct ScanContext {
  std::string page_url;   // the page address as the run started with it
  std::string page_base;  // PageBase: the page's folder address, ends in "/"
  std::string base_href;  // BaseHref: the page's <base href>, or empty
  // The run's stop flag: a long scan ends early once it is set (what it found
  // so far is then of no use, since the run ends too).
  const std::atomic<bool>* stop = nullptr;
};

}  // namespace vantorel
