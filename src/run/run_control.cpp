#include "run/run_control.h"

#include "run/resource_phases.h"
#include "run/run_host.h"
#include "run/run_state.h"
#include "run/status.h"
#include "services/file_store.h"
#include "services/text.h"
#include "services/web_fetch.h"

namespace vantorel {

const char kEmptyAddressMessage[] = "请输入欲下载的网页地址！";
const char kEmptyAddressTitle[] = "提示";

namespace {

const char* const kTypeFolders[] = {"css/", "images/", "js/", "swf/", "other/"};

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

void PrepareSaveFolders(RunState& state, RunHost& host) {
  const std::string save_path = host.SaveFilePath();
  size_t slash = save_path.rfind('/');
  state.save_dir = slash == std::string::npos ? std::string() : save_path.substr(0, slash + 1);
  if (state.save_layout != kByFileType) return;
  for (const char* folder : kTypeFolders) CreateFolder(state.save_dir + folder);
}

StartResult StartRun(RunState& state, RunHost& host) {
  if (state.running.load()) return StartResult::kBusy;
  // A worker that has ended still holds its thread handle until joined.
  if (state.worker_thread.joinable()) state.worker_thread.join();

  std::string address = host.PageUrl();
  address = Trim(address, DetectCodePage(address));
  host.SetPageUrl(address);
  if (IsEmptyPageAddress(address)) {
    host.ShowMessage(kEmptyAddressMessage, kEmptyAddressTitle);
    return StartResult::kEmptyAddress;
  }
  state.page_base = DerivePageBase(address);
  PrepareSaveFolders(state, host);
  state.host = &host;
  state.stop_requested = false;
  state.running = true;
  state.worker_thread = std::thread([&state] { RunWorker(state); });
  return StartResult::kStarted;
}

void DownloadPage(RunState& state) {
  RunHost& host = *state.host;
  AppendStatus(state, "开始下载网页： " + host.PageUrl());
  FetchResult page = Fetch(host.PageUrl(), &state.stop_requested);
  const std::string save_path = host.SaveFilePath();
  WriteWholeFile(save_path, page.body);
  AddMappingEntry(state, host.PageUrl(), save_path);
  if (page.ok) {
    AppendStatus(state, "下载网页： " + host.PageUrl() + " 完成！");
  } else {
    AppendStatus(state, "下载网页： " + host.PageUrl() + " 失败：" + page.reason);
  }
}

void RunWorker(RunState& state) {
  RunHost& host = *state.host;
  ResetRunState(state);
  host.AppendText("程序开始运行...\r\n");

  DownloadPage(state);

  if (!StopRequested(state)) {
    AppendStatus(state, "开始下载其它网页文件：");
    RunResourcePhases(state);
  }

  if (!StopRequested(state) && host.WriteMappingLog()) {
    AppendStatus(state, "正在写出对应日志文本。。。");
    std::string reason;
    if (!WriteMappingLogFile(state, &reason)) AppendStatus(state, "对应日志写出失败：" + reason);
  }
  if (!StopRequested(state)) AppendStatus(state, "运行完成！\r\n\r\n");

  state.running = false;
  host.RunEnded();
}

void RequestStop(RunState& state) { state.stop_requested = true; }

void WaitForRun(RunState& state) {
  if (state.worker_thread.joinable()) state.worker_thread.join();
}

}  // namespace vantorel
