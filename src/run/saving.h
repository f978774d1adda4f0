// Saving what a run downloads: every file goes below the save folder through
// the safe writes (temporary file and rename, no symlink followed), with its
// mapping entry, its record item and its status lines.
#pragma once

#include <string>
#include <vector>

#include "services/file_store.h"
#include "services/web_fetch.h"

namespace vantorel {

struct RunState;

// Notes the phase a status line opens ("开始下载IMG图片..." and the like), so
// the items downloaded after it are recorded with its kind and text. Lines
// that open no download phase change nothing.
void NotePhaseLine(RunState& state, const std::string& line);

// The folder every save of the run goes below: SaveDir, or "." when the save
// path names no folder.
std::string SaveRoot(const RunState& state);

// The folder of a full path (up to its last "/", or "." when it names none)
// and the name after it: a save path as root and relative for the safe
// writes.
struct PathBelow {
  std::string root;
  std::string name;
};
PathBelow SplitSavePath(const std::string& path);

// The local path of `address` (relative to SaveDir) and its full path.
std::string LocalPathFor(RunState& state, const std::string& address);

// Makes the folder of a file about to be saved at `local_path` (relative to
// SaveDir), once per run; only the web layout has folders of its own (the
// type folders are made at start).
FileError EnsureSaveFolder(RunState& state, const std::string& local_path);

// Downloads `address` to its saved path, as the current phase's kind, and
// records its mapping entry and record item. Texts that are scanned later
// (stylesheets) come into memory under the text cap; everything else is
// streamed to disk under the run's size cap. A failed download never
// replaces a file that exists. A save failure comes back as a failed result
// of class kSave. Returns the result for the item line.
FetchResult FetchAndSave(RunState& state, const std::string& address);

// A downloaded script: its text for scanning (up to its first zero byte,
// empty when nothing of this run was saved) and its full saved path.
struct SavedScript {
  std::string text;
  std::string path;
};

// Downloads and saves a script of the script phase with its mapping entry,
// record item and item line, and lists it for localisation.
SavedScript SaveScript(RunState& state, const std::string& address);

// Replaces the text of the saved file at `path` (a full path below SaveDir)
// with `text`, keeping every byte from the file's first zero byte on. A file
// that cannot be read or written gives the line "path 本地化失败：reason".
bool RewriteSavedFile(RunState& state, const std::string& path, const std::string& text);

// Appends one mapping entry (source line, save-path line, 70 hyphens).
void AddMappingEntry(RunState& state, const std::string& source, const std::string& save_path);

// The saved file of `address` as text (up to its first zero byte); empty
// when it cannot be read.
std::string ReadBackText(RunState& state, const std::string& address);

// Rewrites the saved page and every stylesheet of `stylesheet_urls`, then
// every downloaded script, with a status line for each file. Files kept from
// an earlier run are left alone; a stop ends the step.
void LocaliseSavedFiles(RunState& state, const std::vector<std::string>& stylesheet_urls);

// Adds the item of one download to the run record, with the current phase's
// kind and text. `path` is the full local path, empty when nothing is there.
void RecordItemOf(RunState& state, const std::string& address, const std::string& path,
                  const FetchResult& result);

// "address 下载完成！", "address 下载失败：reason" or, when the download
// worked and the save did not, "address 保存失败：reason". Control bytes of
// the address are shown escaped.
std::string ItemLine(const std::string& address, const FetchResult& result);
// The same for nested items: "---->address下载完成！" ...
std::string NestedItemLine(const std::string& address, const FetchResult& result);

}  // namespace vantorel
