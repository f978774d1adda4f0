// Where a downloaded file is saved, relative to SaveDir, in either layout.
#pragma once

#include <string>
#include <string_view>

namespace vantorel {

struct RunState;

// "IMG", "JS", "CSS", "SWF" or "OTHER" for a file extension (containment
// tests, letter case ignored).
std::string TypeFolderOf(std::string_view extension);

// The local path of the file at `address`, relative to SaveDir, with "/" as
// separator. Under ByWebPath it creates the innermost web folder once per run
// (recorded in CreatedFolders). Never leads outside SaveDir.
std::string MapLocalPath(RunState& state, std::string_view address);

// `path` with every "\" turned into "/".
std::string ToWebSlashes(std::string_view path);

}  // namespace vantorel
