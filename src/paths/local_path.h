// Where a downloaded file is saved, relative to SaveDir, in either layout.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vantorel {

// "IMG", "JS", "CSS", "SWF" or "OTHER" for a file extension (containment
// tests, letter case ignored).
std::string TypeFolderOf(std::string_view extension);

// `address` as the name rules read it: without its query and fragment and
// without any "user:password@" in front of the host.
std::string NameOfAddress(std::string_view address);

// `address` with the "." and ".." segments of its path resolved
// ("http://h/css/../img/a.png" -> "http://h/img/a.png"), query and fragment
// kept; the key under which a run knows an address.
std::string NormalisedAddress(std::string_view address);

// The local path of the file at `address` under `layout` (a SaveLayout),
// relative to SaveDir, with "/" as separator: at most one folder, then the
// file name. Never leads outside SaveDir; no name holds "?" or "#", a
// control byte, or more bytes than the file system takes. Creates nothing:
// whoever saves the file makes its folder. Two addresses may get the same
// path here; the run's registry keeps them apart (DistinctLocalPath).
std::string LocalPathOf(std::string_view address, int32_t layout);

// The `n`-th stand-in (n >= 2) for a local path already given to another
// address: "~n" before the extension of the file name, in the same folder
// ("images/1.jpg" -> "images/1~2.jpg", "c/README" -> "c/README~2").
std::string VariantOfLocalPath(std::string_view local_path, int n);

// `local_path` itself when `taken` says no, else its first variant that is
// not taken. The same taken set always gives the same answer.
std::string DistinctLocalPath(const std::string& local_path,
                              const std::function<bool(const std::string&)>& taken);

// The folder part of a local path ("img" of "img/a.gif"), empty when the
// file lies in SaveDir itself.
std::string FolderOfLocalPath(std::string_view local_path);

// `path` with every "\" turned into "/".
std::string ToWebSlashes(std::string_view path);

}  // namespace vantorel
