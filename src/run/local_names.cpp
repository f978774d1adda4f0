/*
 * Gives out names from two collections in the run's findings: a map from resolved address to path
 * and a set of used paths. A miss in the map picks a free path and enters it in both, so the two
 * stay in step.
 */
#include "run/local_names.h"

#include "paths/local_path.h"
#include "run/run_state.h"

namespace vantorel {

namespace {

// The saved page's path relative to SaveDir: no resource may be saved over it.
std::string PageLocalPath(const RunSettings& settings) {
  // With save_dir "/s/", "/s/a.html" gives "a.html"; a path that does not start with save_dir is
  // returned whole.
  const std::string& path = settings.save_path;
  if (path.compare(0, settings.save_dir.size(), settings.save_dir) == 0)
    return path.substr(settings.save_dir.size());
  return path;
}

}  // namespace

std::string AssignLocalPath(RunState& state, const std::string& address) {
  RunFindings& found = state.found;
  // "css/../img/a.png" and "img/a.png" are one file.
  const std::string key = NormalisedAddress(address);
  auto known = found.local_names.find(key);
  if (known != found.local_names.end()) return known->second;
  const std::string page = PageLocalPath(state.settings);
  const std::string local =
      DistinctLocalPath(LocalPathOf(key, state.settings.layout), [&](const std::string& candidate) {
        // If "img/1.jpg" is taken, the next address landing there gets "img/1~2.jpg".
        return candidate == page || found.taken_local_paths.count(candidate) > 0;
      });
  found.taken_local_paths.insert(local);
  found.local_names.emplace(key, local);
  return local;
}

// Only looks; unlike AssignLocalPath it never reserves a name.
bool HasLocalPath(const RunState& state, const std::string& address) {
  return state.found.local_names.count(NormalisedAddress(address)) > 0;
}

LocalNameOf LocalNamesOf(RunState& state) {
  return [&state](const std::string& address) { return AssignLocalPath(state, address); };
}

}  // namespace vantorel
