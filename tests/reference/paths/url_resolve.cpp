#include "reference/paths/url_resolve.h"

#include "paths/url_resolve.h"
#include "reference/run/run_state.h"
#include "state/scan_context.h"

namespace vantorel::reference {

// The reference scanners resolve links exactly as the engine does, so that a
// difference between the two can only come from scanning.
std::string HostOf(std::string_view address) { return vantorel::HostOf(address); }

std::string ResolveUrl(const RunState& state, std::string_view link, std::string_view base_dir) {
  ScanContext ctx;
  ctx.page_url = state.page_url;
  ctx.page_base = state.page_base;
  ctx.base_href = state.base_href;
  return vantorel::ResolveUrl(ctx, link, base_dir);
}

}  // namespace vantorel::reference
