// The one record of a download run, split by who uses it: the options a
// front end picks, the settings fixed at start, what the run found, its
// structured record and the worker's control.
#pragma once

#include <atomic>
#include <set>
#include <string>
#include <thread>

#include "state/run_findings.h"
#include "state/run_record.h"
#include "state/run_settings.h"
#include "state/scan_context.h"

namespace vantorel {

class RunHost;

struct RunControl {
  RunHost* host = nullptr;  // the front end of the current run; set by StartRun
  std::thread worker;
  std::atomic<bool> running{false};
  std::atomic<bool> stop_requested{false};
};

// Where the saving of a run stands: the download phase going on (for the
// record of its items), the files this run wrote and those kept from an
// earlier run because their new download failed (not localised again).
struct SaveProgress {
  ItemKind kind = ItemKind::kOther;
  std::string phase;                    // the line that opened the phase
  std::set<std::string> written_paths;  // full local paths
  std::set<std::string> kept_paths;
};

struct RunState {
  RunOptions options;
  RunSettings settings;
  RunFindings found;
  RunRecord record;
  RunControl control;
  SaveProgress saving;
};

// True once a stop has been requested for this run.
inline bool StopRequested(const RunState& state) { return state.control.stop_requested.load(); }

// What the scanners and link resolution read: the settings fixed at start and
// the page's base address.
inline ScanContext ScanContextOf(const RunState& state) {
  return ScanContext{state.settings.page_url, state.settings.page_base, state.found.base_href,
                     &state.control.stop_requested};
}

}  // namespace vantorel
