/*
 * Turns the front end's address and save path into fixed settings, then carries out one download
 * run on a worker thread. StartRun fills the settings, prepares the folders and starts RunWorker,
 * which saves the page, runs the resource phases and writes the mapping log. The two sides share
 * the RunState: the settings are set before the thread starts, and a stop travels through an
 * atomic flag that the worker checks between steps and hands to the page fetch. The worker clears
 * the running flag before it calls RunEnded, but its thread stays joinable until StartRun or
 * WaitForRun joins it.
 */
#include "run/run_control.h"

#include "run/resource_phases.h"
#include "run/run_state.h"
#include "run/saving.h"
#include "services/file_store.h"
#include "services/text.h"
#include "services/web_fetch.h"
#include "state/run_host.h"
#include "state/status.h"

namespace vantorel {

const char kEmptyAddressMessage[] = "请输入欲下载的网页地址！";
const char kEmptyAddressTitle[] = "提示";

namespace {

const char* const kTypeFolders[] = {"css/", "images/", "js/", "swf/", "other/"};

void Status(const RunState& state, const std::string& message) { AppendStatus(state.control.host, message); }

// True when `address` begins with a scheme ("http://", "ftp://" ...).
bool HasScheme(std::string_view address) {
  size_t i = 0;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (address.empty() || !letter(address[0])) return false;
  while (i < address.size() && (letter(address[i]) || (address[i] >= '0' && address[i] <= '9') ||
                                address[i] == '+' || address[i] == '-' || address[i] == '.'))
    ++i;
  // For "localhost:8080/" the scan stops at the colon, and ":80" is not "://", so a host with a
  // port does not pass for a scheme. When the scan reaches the end, comparing at that position is
  // still valid and simply fails.
  return address.compare(i, 3, "://") == 0;
}

}  // namespace

std::string WithDefaultScheme(std::string_view address) {
  if (address.empty() || HasScheme(address)) return std::string(address);
  return "http://" + std::string(address);
}

bool IsEmptyPageAddress(std::string_view address) {
  std::string trimmed = Trim(address, DetectCodePage(address));
  return trimmed.empty() || trimmed == "http://";
}

std::string DerivePageBase(std::string_view address) {
  const CodePage cp = DetectCodePage(address);
  if (!address.empty() && address.back() == '/') return std::string(address);
  long dot = FindReverse(address, ".", false, cp);
  std::string_view tail = dot == kNotFound ? address : address.substr(static_cast<size_t>(dot));
  static const char* const kPageWords[] = {"html", "htm", "asp", "aspx", "php", "jsp"};
  bool is_page = false;
  for (const char* word : kPageWords) {
    if (Contains(tail, word, true, cp)) is_page = true;
  }
  if (!is_page) return std::string(address) + "/";
  long slash = FindReverse(address, "/", false, cp);
  if (slash == kNotFound) return {};
  return std::string(address.substr(0, static_cast<size_t>(slash)));
}

void PrepareSaveFolders(RunState& state) {
  RunSettings& settings = state.settings;
  const size_t slash = settings.save_path.rfind('/');
  // The slash is kept because local paths are appended directly: "/tmp/site/index.html" gives
  // "/tmp/site/". A bare file name gives an empty SaveDir, which SaveRoot reads as ".".
  settings.save_dir = slash == std::string::npos ? std::string() : settings.save_path.substr(0, slash + 1);
  if (settings.layout != kByFileType) return;
  // A type folder that cannot be made (or is a symlink) fails each save into
  // it with its reason; nothing is written through it.
  for (const char* folder : kTypeFolders) EnsureFolderBelow(SaveRoot(state), folder);
}

StartResult StartRun(RunState& state, RunHost& host) {
  RunControl& control = state.control;
  if (control.running.load()) return StartResult::kBusy;
  // A worker that has ended still holds its thread handle until joined.
  if (control.worker.joinable()) control.worker.join();

  std::string address = host.PageUrl();
  address = Trim(address, DetectCodePage(address));
  host.SetPageUrl(address);
  if (IsEmptyPageAddress(address)) {
    host.ShowMessage(kEmptyAddressMessage, kEmptyAddressTitle);
    return StartResult::kEmptyAddress;
  }
  // As a browser does: "example.com/page" means "http://example.com/page".
  const std::string with_scheme = WithDefaultScheme(address);
  if (with_scheme != address) {
    address = with_scheme;
    host.SetPageUrl(address);
  }
  // Everything the worker reads of the front end is read here, once.
  RunSettings settings;
  settings.layout = state.options.layout;
  settings.classic = state.options.classic;
  settings.max_bytes = state.options.max_bytes;
  settings.page_url = address;
  settings.page_base = DerivePageBase(address);
  settings.save_path = host.SaveFilePath();
  settings.write_log = host.WriteMappingLog();
  // Must come before PrepareSaveFolders, which reads the save path and layout from the state and
  // fills in SaveDir there.
  state.settings = std::move(settings);
  PrepareSaveFolders(state);
  // Only the pointer is kept, so the host must outlive the run.
  control.host = &host;
  control.stop_requested = false;
  // Set before the thread exists: set afterwards, it could overwrite the false of a worker that
  // had already finished, and every later start would be refused as busy.
  control.running = true;
  control.worker = std::thread([&state] { RunWorker(state); });
  return StartResult::kStarted;
}

bool DownloadPage(RunState& state) {
  const RunSettings& settings = state.settings;
  const std::string shown = ShownAddress(settings.page_url);
  state.saving.kind = ItemKind::kPage;
  state.saving.phase = "开始下载网页： " + shown;
  Status(state, state.saving.phase);

  FetchOptions options;
  options.stop = &state.control.stop_requested;
  // The page is held in memory, so a cap of 0 or one above the memory cap falls back to the memory
  // cap.
  options.max_bytes = settings.max_bytes != 0 && settings.max_bytes < kDefaultMemoryCap ? settings.max_bytes
                                                                                        : kDefaultMemoryCap;
  FetchResult page = Fetch(settings.page_url, options);

  // The page goes below its own folder under its own name; a save path
  // ending in "/" names a folder, not a file.
  const PathBelow page_file = SplitSavePath(settings.save_path);
  const std::string& root = page_file.root;
  const std::string& name = page_file.name;
  FileError error = FileError::kNone;
  bool written = false;
  if (name.empty()) {
    error = FileError::kPathIsFolder;
  } else if (page.ok || !FileExistsBelow(root, name)) {
    // A failed download never replaces a copy saved before.
    error = WriteFileBelow(root, name, page.body);
    written = error == FileError::kNone;
  }
  // Also true when a failed download left an earlier copy in place; `written` stays false then, so
  // the page still gets its mapping entry but RunWorker skips the resource phases.
  const bool saved = error == FileError::kNone;
  if (saved) AddMappingEntry(state, settings.page_url, settings.save_path);
  // Only a fetch that worked turns into a save failure; a failed fetch keeps its own reason.
  if (!saved && page.ok) {
    page.ok = false;
    page.reason = FileErrorReason(error);
    page.failure = FailureClass::kSave;
    page.save_error = error;
  }
  RecordItemOf(state, settings.page_url, saved ? settings.save_path : std::string(), page);
  if (page.ok) {
    Status(state, "下载网页： " + shown + " 完成！");
  } else if (page.failure == FailureClass::kSave) {
    Status(state, "下载网页： " + shown + " 保存失败：" + page.reason);
  } else {
    Status(state, "下载网页： " + shown + " 失败：" + page.reason);
  }
  return written;
}

void RunWorker(RunState& state) {
  RunHost& host = *state.control.host;
  ResetRunFindings(state.found);
  state.saving = SaveProgress();
  state.record = RunRecord();
  state.record.page_url = ShownAddress(state.settings.page_url);
  state.record.save_path = state.settings.save_path;
  host.AppendText("程序开始运行...\r\n");

  // Without this run's page on disk (it could not be saved, or a failed
  // download left the earlier copy as it was) there is nothing to scan or
  // localise.
  const bool page_written = DownloadPage(state);

  if (!StopRequested(state) && page_written) {
    Status(state, "开始下载其它网页文件：");
    RunResourcePhases(state);
  }

  // Depends on the stop flag and the setting alone, so the log is written even when the page was
  // not.
  if (!StopRequested(state) && state.settings.write_log) {
    Status(state, "正在写出对应日志文本。。。");
    std::string reason;
    if (!WriteMappingLogFile(state.found.mapping_log, &reason)) Status(state, "对应日志写出失败：" + reason);
  }
  if (StopRequested(state)) {
    state.record.stopped = true;
    Status(state, "运行已停止！");
  } else {
    Status(state, "运行完成！\r\n\r\n");
  }

  state.control.running = false;
  host.RunEnded();
}

// Has no effect on a later run, because StartRun clears the flag.
void RequestStop(RunState& state) { state.control.stop_requested = true; }

void WaitForRun(RunState& state) {
  // Must not be reached from the worker thread itself, for example inside RunEnded, since a thread
  // cannot join itself.
  if (state.control.worker.joinable()) state.control.worker.join();
}

}  // namespace vantorel
