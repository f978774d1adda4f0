// The read-only facts every scanner and link resolver needs, fixed when the
// run starts (the page address and its folder) or when the page is read
// (its base address).
#pragma once

#include <string>

namespace vantorel {

struct ScanContext {
  std::string page_url;   // the page address as the run started with it
  std::string page_base;  // PageBase: the page's folder address, ends in "/"
  std::string base_href;  // BaseHref: the page's <base href>, or empty
};

}  // namespace vantorel
