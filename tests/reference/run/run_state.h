// The part of the old shared run record that the plain scanners read and
// fill; the reference scanners below keep their original shape around it.
#pragma once

#include <string>
#include <vector>

namespace vantorel::reference {

struct RunState {
  std::string page_url;   // the address box as it stood during the scan
  std::string page_base;  // PageBase: the page's folder address, ends in "/"
  std::string seen_links;
  std::vector<std::string> page_links;
  std::vector<std::string> css_image_links;
  std::vector<std::string> css_image_urls;
  std::vector<std::string> script_image_links;
  std::string base_href;
  std::vector<std::string> css_import_links;
  std::vector<std::string> css_import_urls;
};

inline std::string CurrentPageUrl(const RunState& state) { return state.page_url; }

}  // namespace vantorel::reference
