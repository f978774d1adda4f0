#include "run/run_control.h"

#include "run/resource_phases.h"
#include "run/run_state.h"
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

}  // namespace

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
  settings.save_dir = slash == std::string::npos ? std::string() : settings.save_path.substr(0, slash + 1);
  if (settings.layout != kByFileType) return;
  for (const char* folder : kTypeFolders) CreateFolder(settings.save_dir + folder);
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
  // Everything the worker reads of the front end is read here, once.
  RunSettings settings;
  settings.layout = state.options.layout;
  settings.classic = state.options.classic;
  settings.max_bytes = state.options.max_bytes;
  settings.page_url = address;
  settings.page_base = DerivePageBase(address);
  settings.save_path = host.SaveFilePath();
  settings.write_log = host.WriteMappingLog();
  state.settings = std::move(settings);
  PrepareSaveFolders(state);
  control.host = &host;
  control.stop_requested = false;
  control.running = true;
  control.worker = std::thread([&state] { RunWorker(state); });
  return StartResult::kStarted;
}

void DownloadPage(RunState& state) {
  const RunSettings& settings = state.settings;
  Status(state, "开始下载网页： " + settings.page_url);
  FetchResult page = Fetch(settings.page_url, &state.control.stop_requested);
  WriteWholeFile(settings.save_path, page.body);
  AddMappingEntry(state, settings.page_url, settings.save_path);
  RecordItemOf(state, settings.page_url, settings.save_path, page);
  if (page.ok) {
    Status(state, "下载网页： " + settings.page_url + " 完成！");
  } else {
    Status(state, "下载网页： " + settings.page_url + " 失败：" + page.reason);
  }
}

void RunWorker(RunState& state) {
  RunHost& host = *state.control.host;
  ResetRunFindings(state.found);
  state.record = RunRecord();
  host.AppendText("程序开始运行...\r\n");

  DownloadPage(state);

  if (!StopRequested(state)) {
    Status(state, "开始下载其它网页文件：");
    RunResourcePhases(state);
  }

  if (!StopRequested(state) && state.settings.write_log) {
    Status(state, "正在写出对应日志文本。。。");
    std::string reason;
    if (!WriteMappingLogFile(state.found.mapping_log, &reason)) Status(state, "对应日志写出失败：" + reason);
  }
  if (!StopRequested(state)) Status(state, "运行完成！\r\n\r\n");

  state.control.running = false;
  host.RunEnded();
}

void RequestStop(RunState& state) { state.control.stop_requested = true; }

void WaitForRun(RunState& state) {
  if (state.control.worker.joinable()) state.control.worker.join();
}

}  // namespace vantorel
