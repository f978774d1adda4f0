// Background images named by the page: url() in brace blocks and
// background= attributes.
#pragma once

#include <string_view>

#include "scan/found_link.h"
#include "services/text.h"
#include "state/scan_context.h"
#include "state/seen_links.h"

namespace vantorel {

// The url() links of the page's brace blocks, then its background= links,
// skipping every chunk `seen` holds or that this call took earlier.
FoundLinks CollectBackgroundImages(std::string_view page_text, CodePage cp, const ScanContext& ctx,
                                   const SeenLinks& seen);

}  // namespace vantorel
