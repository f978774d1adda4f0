// Starting, running and stopping a download run.
#pragma once

#include <string>
#include <string_view>

namespace vantorel {

struct RunState;
class RunHost;

enum class StartResult { kStarted, kEmptyAddress, kBusy };

extern const char kEmptyAddressMessage[];  // "请输入欲下载的网页地址！"
extern const char kEmptyAddressTitle[];    // "提示"

// Trims the address box, refuses an empty address with the message box,
// puts "http://" before an address without a scheme, fixes the run's settings (options, page address, save
// path, mapping-log switch, PageBase, SaveDir), prepares the type folders and starts the worker thread. A
// start while a run is going is refused with kBusy.
StartResult StartRun(RunState& state, RunHost& host);

// True for an address that trims to nothing or to the bare "http://".
bool IsEmptyPageAddress(std::string_view address);

// `address` with "http://" in front when it names no scheme.
std::string WithDefaultScheme(std::string_view address);

// The address of the page's folder, ending in "/".
std::string DerivePageBase(std::string_view address);

// SaveDir from the settings' save path; the five type folders when the
// settings' layout is ByFileType.
void PrepareSaveFolders(RunState& state);

// Downloads the page to the save path byte for byte (a failed download
// keeps a file saved there before) and records its mapping entry and record
// item, with its status lines. True when this run's bytes were written.
bool DownloadPage(RunState& state);

// The body of the worker thread: one whole run.
void RunWorker(RunState& state);

// Asks a running worker to stop: the transfer in progress is broken off and
// no further download starts. Returns at once.
void RequestStop(RunState& state);

// Waits until the worker thread (if any) has ended.
void WaitForRun(RunState& state);

}  // namespace vantorel
