// What a run has found so far: the collected links and their chunks, the
// downloaded scripts, the mapping log and the folders made for saved files.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "state/seen_links.h"

namespace vantorel {

struct RunFindings {
  SeenLinks seen_links;                 // attribute chunks already collected
  std::string base_href;                // BaseHref of the page, or empty
  std::vector<std::string> page_links;  // raw links of the page collectors
  std::vector<std::string> css_image_links;
  std::vector<std::string> css_image_urls;
  std::vector<std::string> script_image_links;
  std::vector<std::string> css_import_links;
  std::vector<std::string> css_import_urls;
  std::vector<std::string> downloaded_scripts;  // full local paths
  std::string mapping_log;
  // Folders made below SaveDir; names compare exactly, since this file
  // system tells "R" and "r" apart.
  std::set<std::string> created_folders;
  // The run's local names: each address asked for so far and the local path
  // it was given, and every local path given out. Compared exactly, for the
  // reason above.
  std::map<std::string, std::string> local_names;
  std::set<std::string> taken_local_paths;
};

// Empties everything an earlier run found.
void ResetRunFindings(RunFindings& found);

}  // namespace vantorel
