// The download phases between the saved page and its localisation.
#pragma once

#include <string>

#include "services/web_fetch.h"

namespace vantorel {

struct RunState;

// Reads the saved page back, collects its links and downloads, in order,
// scripts, stylesheets, imported stylesheets, images, background images,
// Flash movies and stylesheet images, then localises the saved files.
void RunResourcePhases(RunState& state);

// Downloads `address` to SaveDir + MapLocalPath(address) and records the
// mapping entry; returns the fetch result for the item line.
FetchResult FetchAndSave(RunState& state, const std::string& address);

// The saved file of `address` as text (up to its first zero byte).
std::string ReadBackText(RunState& state, const std::string& address);

// "address 下载完成！" or "address 下载失败：reason".
std::string ItemLine(const std::string& address, const FetchResult& result);
// "---->address下载完成！" or "---->address下载失败：reason".
std::string NestedItemLine(const std::string& address, const FetchResult& result);

}  // namespace vantorel
