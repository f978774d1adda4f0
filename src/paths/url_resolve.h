// Turning a link as written into the absolute address that is fetched.
#pragma once

#include <string>
#include <string_view>

#include "state/scan_context.h"

namespace vantorel {

// The host name of `address` in lower case, without scheme, credentials
// ("user:pw@"), path or port; empty when the address holds no ".".
std::string HostOf(std::string_view address);

// The absolute address of `link`. `base_dir` is empty for links of the page
// and of scripts, and the stylesheet's folder address for links found in a
// stylesheet. Reads PageBase and BaseHref of `ctx`.
std::string ResolveUrl(const ScanContext& ctx, std::string_view link, std::string_view base_dir);

}  // namespace vantorel
