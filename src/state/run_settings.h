// What a front end chooses for a run, and the settings the run fixes when it
// starts: the worker reads these, never the front end's boxes.
#pragma once

#include <cstdint>
#include <string>

namespace vantorel {

enum SaveLayout : int32_t { kByWebPath = 0, kByFileType = 1 };

// Picked by the front end before StartRun.
struct RunOptions {
  int32_t layout = kByWebPath;
  bool classic = false;
  uint64_t max_bytes = 0;  // size cap per file, 0 for the default
};

// Fixed by StartRun: the page address, the save path and the mapping-log
// switch are read from the host once, when the run starts.
struct RunSettings {
  int32_t layout = kByWebPath;
  std::string page_url;   // the trimmed page address
  std::string save_path;  // where the page itself is saved
  std::string save_dir;   // SaveDir: the save path up to its last "/", or empty
  std::string page_base;  // PageBase: the page's folder address, ends in "/"
  bool write_log = false;
  bool classic = false;
  uint64_t max_bytes = 0;
};

}  // namespace vantorel
