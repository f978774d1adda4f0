// The one record of a download run: its settings, what the collectors found,
// the registries and the mapping log, plus the worker's control flags.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace vantorel {

class RunHost;

enum SaveLayout : int32_t { kByWebPath = 0, kByFileType = 1 };

struct RunState {
  int32_t save_layout = kByWebPath;
  std::string page_base;  // PageBase: the page's folder address, ends in "/"
  std::string save_dir;   // SaveDir: the save path up to its last "/", or empty
  std::string seen_links;  // SeenLinks: attribute chunks already collected
  std::string mapping_log;
  std::vector<std::string> page_links;  // raw links of the page collectors
  std::vector<std::string> css_image_links;
  std::vector<std::string> css_image_urls;
  std::vector<std::string> script_image_links;
  std::string base_href;
  std::vector<std::string> downloaded_scripts;  // full local paths
  std::string created_folders;  // folder names, each followed by CR LF
  std::vector<std::string> css_import_links;
  std::vector<std::string> css_import_urls;

  // The front end of the current run; set by StartRun.
  RunHost* host = nullptr;
  std::thread worker_thread;
  std::atomic<bool> running{false};
  std::atomic<bool> stop_requested{false};
};

// Empties what an earlier run left; keeps the layout, PageBase, SaveDir, the
// host and the worker's handle.
void ResetRunState(RunState& state);

// The page address as the host shows it now (empty without a host).
std::string CurrentPageUrl(const RunState& state);

// True once a stop has been requested for this run.
inline bool StopRequested(const RunState& state) { return state.stop_requested.load(); }

}  // namespace vantorel
