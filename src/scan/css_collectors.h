// Links inside a downloaded stylesheet: url() imports and url() images.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "scan/found_link.h"
#include "services/text.h"
#include "state/scan_context.h"
#include "state/seen_links.h"

namespace vantorel {

// The statement pass shared with the page's brace blocks: cuts every unit
// (`left` ... `right`) out of `work`, keeps those naming a "url", quotes their
// bare url() values and returns them joined with spaces removed. A unit that
// never closes ends the pass; so does a set `stop`.
std::string GatherUrlUnits(std::string_view work, CodePage cp, std::string_view left, char right,
                           const std::atomic<bool>* stop = nullptr);

// "@import url(...)" statements of `css_text` (read in code page `cp`); links
// resolve against the folder of `css_address`. Chunks `seen` holds, or that
// this call took earlier, are skipped.
FoundLinks CollectCssImports(std::string_view css_text, CodePage cp, std::string_view css_address,
                             const ScanContext& ctx, const SeenLinks& seen);

// url(...) values inside "{...}" blocks, likewise.
FoundLinks CollectCssImages(std::string_view css_text, CodePage cp, std::string_view css_address,
                            const ScanContext& ctx, const SeenLinks& seen);

}  // namespace vantorel
