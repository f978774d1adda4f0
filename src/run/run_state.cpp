/*
 * Clears the links, folders, mapping log and base address gathered in the state, and asks the host
 * for the page address, giving an empty string without a host.
 */
#include "run/run_state.h"

#include "run/run_host.h"

namespace vantorel {

void ResetRunState(RunState& state) {
  state.seen_links.clear();
  state.mapping_log.clear();
  state.created_folders.clear();
  state.page_links.clear();
  state.css_image_links.clear();
  state.css_image_urls.clear();
  state.script_image_links.clear();
  state.downloaded_scripts.clear();
  state.css_import_links.clear();
  state.css_import_urls.clear();
  state.base_href.clear();
}

std::string CurrentPageUrl(const RunState& state) {
  return state.host ? state.host->PageUrl() : std::string();
}

}  // namespace vantorel
