// What the offline check of a saved copy found, as plain data: the Qt
// check fills it, the report and the command line read it.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vantorel {

// A request the copy made that would have left the computer; it was blocked.
struct BlockedRequest {
  std::string url;   // user name and password masked
  std::string host;  // empty for addresses without one
};

struct CopyCheckSummary {
  std::vector<BlockedRequest> blocked;         // every blocked request, in order
  std::map<std::string, int> blocked_by_host;  // counts of `blocked` per host
  std::vector<std::string> missing_files;      // local paths asked for that do not exist
  std::vector<std::string> outside_files;      // existing local files outside the save folder
  std::vector<std::string> script_errors;      // "message (source:line)"
  bool page_loaded = false;                    // the saved page itself opened
  bool timed_out = false;                      // still loading at the time limit

  // The "缺少 N 个文件" count: files the copy needs and does not hold.
  size_t MissingCount() const { return missing_files.size() + outside_files.size(); }
  // True when the copy displays offline as saved: nothing missing, no network.
  bool Clean() const { return MissingCount() == 0 && blocked.empty(); }
};

}  // namespace vantorel
