// What a collector hands back for each link it takes, in the order it took
// them; the run appends them to its lists and to SeenLinks.
#pragma once

#include <string>
#include <vector>

namespace vantorel {

struct FoundLink {
  std::string raw;      // the link as written (after the collector's clean-up)
  std::string address;  // the absolute address that is fetched
  std::string chunk;    // the attribute chunk that goes to SeenLinks
  // False for links that are fetched but not recorded among the page links
  // (the Flash movie parameters), so localisation leaves them as written.
  bool page_link = true;
};

using FoundLinks = std::vector<FoundLink>;

}  // namespace vantorel
