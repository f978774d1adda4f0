// What every fuzz target asks of a local path: it stays inside the save
// folder.
#pragma once

#include <string>

namespace vantorel::fuzz {

// At most one folder, and no part that is empty, "." or "..".
inline bool StaysInside(const std::string& local) {
  size_t start = 0;
  int parts = 0;
  for (;;) {
    size_t slash = local.find('/', start);
    std::string part = local.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == ".." || ++parts > 2) return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

}  // namespace vantorel::fuzz
