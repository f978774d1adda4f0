// Runs the scanners of the engine and the plain reference scanners over one
// text and tells where they part: used by the differential test and by the
// fuzz target.
#pragma once

#include <string>
#include <string_view>

namespace vantorel::reference {

// Which collectors a comparison runs.
enum class Family { kAll, kTags, kBackgrounds, kFlash, kStylesheets };

// The page collectors of `family` in the run's order, then (for kAll and
// kStylesheets) both stylesheet collectors, over `text` with one SeenLinks
// each side. Empty when both sides found the same links, addresses, lists and
// SeenLinks text; else what differed first.
std::string CompareEngines(std::string_view text, const std::string& page_url, const std::string& page_base,
                           Family family = Family::kAll);

}  // namespace vantorel::reference
