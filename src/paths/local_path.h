// Where a downloaded file is saved, relative to SaveDir, in either layout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantorel {

// "IMG", "JS", "CSS", "SWF" or "OTHER" for a file extension (containment
// tests, letter case ignored).
std::string TypeFolderOf(std::string_view extension);

// The local path of the file at `address` under `layout` (a SaveLayout),
// relative to SaveDir, with "/" as separator: at most one folder, then the
// file name. Never leads outside SaveDir. Creates nothing: whoever saves the
// file makes its folder.
std::string LocalPathOf(std::string_view address, int32_t layout);

// The folder part of a local path ("img" of "img/a.gif"), empty when the
// file lies in SaveDir itself.
std::string FolderOfLocalPath(std::string_view local_path);

// `path` with every "\" turned into "/".
std::string ToWebSlashes(std::string_view path);

}  // namespace vantorel
