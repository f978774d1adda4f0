// The download phases between the saved page and its localisation, and the
// saving, mapping and item lines they share.
#pragma once

#include <string>
#include <vector>

#include "scan/found_link.h"
#include "services/web_fetch.h"

namespace vantorel {

struct RunState;

// Reads the saved page back, collects its links and downloads, in order,
// scripts, stylesheets, imported stylesheets, images, background images,
// Flash movies and stylesheet images, then localises the saved files.
void RunResourcePhases(RunState& state);

// The full local path of `address`: SaveDir + its local path.
std::string SavedPathOf(const RunState& state, const std::string& address);

// Makes the folder of a file about to be saved at `local_path` (relative to
// SaveDir), once per run; only the web layout has folders of its own.
void EnsureSaveFolder(RunState& state, const std::string& local_path);

// Downloads `address` to its saved path and records the mapping entry;
// returns the fetch result for the item line.
FetchResult FetchAndSave(RunState& state, const std::string& address);

// Appends one mapping entry (source line, save-path line, 70 hyphens).
void AddMappingEntry(RunState& state, const std::string& source, const std::string& save_path);

// The saved file of `address` as text (up to its first zero byte).
std::string ReadBackText(const RunState& state, const std::string& address);

// Records what a page collector found: each raw link marked as a page link
// goes to `raw_links`, each address to `urls`, each chunk to SeenLinks.
void TakeFoundLinks(RunState& state, const FoundLinks& found, std::vector<std::string>& raw_links,
                    std::vector<std::string>& urls);

// Rewrites the saved page and every stylesheet of `stylesheet_urls`, then
// every downloaded script, with a status line for each file.
void LocaliseSavedFiles(RunState& state, const std::vector<std::string>& stylesheet_urls);

// Adds the item of one download to the run record.
void RecordItemOf(RunState& state, const std::string& address, const std::string& path,
                  const FetchResult& result);

// "address 下载完成！" or "address 下载失败：reason".
std::string ItemLine(const std::string& address, const FetchResult& result);
// "---->address下载完成！" or "---->address下载失败：reason".
std::string NestedItemLine(const std::string& address, const FetchResult& result);

}  // namespace vantorel
