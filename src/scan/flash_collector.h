// Flash movies named by the page through src= and value= around ".swf".
#pragma once

#include <string_view>

#include "scan/found_link.h"
#include "services/text.h"
#include "state/scan_context.h"
#include "state/seen_links.h"

namespace vantorel {

// src= and value= links of the tags around each ".swf", in turns; value=
// links come back with page_link false. Chunks `seen` holds, or that this
// call took earlier, are skipped.
FoundLinks CollectFlashLinks(std::string_view page_text, CodePage cp, const ScanContext& ctx,
                             const SeenLinks& seen);

}  // namespace vantorel
