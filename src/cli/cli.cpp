/*
 * Runs one page copy from a terminal, from the arguments to the exit status. RunCli parses them
 * into CliOptions, loads cookies, makes the save folder, then starts the run and waits while a
 * TerminalHost hands it its inputs and prints its texts. Meanwhile SIGINT and SIGTERM reach
 * OnSignal, which shares two atomics with RunCli and stops the run through a pointer into its
 * state. Afterwards the run's record yields the summary, the status and the optional JSON report,
 * and the copy check, loaded from a module, can still turn a status of 0 into a lost save.
 */
#include "cli/cli.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <limits>
#include <mutex>

#include "report/report.h"
#include "run/run_control.h"
#include "run/run_state.h"
#include "services/cookie_store.h"
#include "services/file_store.h"
#include "services/text.h"
#include "state/run_host.h"

#if VANTOREL_HAVE_CHECK
#include <dlfcn.h>
#endif

namespace vantorel {

const char kCliUsage[] =
    "用法: vantorel-cli [--layout=type|web] [--log] [--cookies=FILE] [--max-size=N] [--classic]\n"
    "                   [--report=FILE] [--check] PAGE_URL SAVE_PATH\n"
    "\n"
    "把 PAGE_URL 指向的网页及其所需的文件下载到本地, 网页保存为 SAVE_PATH。\n"
    "\n"
    "  --layout=type   按原文件类型保存到 css/ images/ js/ swf/ other/ (默认)\n"
    "  --layout=web    按原网页路径保存\n"
    "  --log           在程序所在文件夹写出对应日志.txt\n"
    "  --cookies=FILE  运行前载入 Netscape cookies.txt 文件中的 cookie\n"
    "  --max-size=N    单个文件的大小上限, 字节数, 可带 K/M/G (1024 进制), 默认 1G\n"
    "  --classic       只用经典的收集规则 (不下载图标、srcset、style 属性中的图片等)\n"
    "  --report=FILE   把运行记录写成 JSON 文件\n"
    "  --check         运行后离线检查副本 (需要带 Qt WebEngine 构建)\n"
    "  --help          显示本说明\n"
    "\n"
    "退出码: 0 全部保存; 3 有文件无法保存; 4 网络故障; 5 TLS 故障; 8 服务器返回错误;\n"
    "        1 地址为空或 cookies 文件无法读取; 2 参数错误; 130 Ctrl+C; 143 SIGTERM\n";

namespace {

#if VANTOREL_HAVE_CHECK
// Loads the copy check from its module beside the program and runs it.
bool RunCopyCheck(const std::string& page_path, const std::string& save_folder, CopyCheckSummary* out,
                  std::string* why) {
  using Entry = bool (*)(const std::string&, const std::string&, CopyCheckSummary*);
  // RTLD_NOW resolves every symbol at once, so a library the module needs and cannot find shows up
  // here as an error text, not in the middle of the check.
  const std::string module_path = RunDirectory() + "/libvantorel-check.so";
  // Never unloaded: Qt WebEngine does not take being unloaded.
  void* module = dlopen(module_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    *why = dlerror();
    return false;
  }
  // dlsym knows no types, so Entry must be kept equal by hand to the signature of
  // VantorelCheckCopy in check_module.cpp.
  auto entry = reinterpret_cast<Entry>(dlsym(module, "VantorelCheckCopy"));
  if (!entry) {
    *why = "VantorelCheckCopy: " + module_path;
    return false;
  }
  return entry(page_path, save_folder, out);
}
#endif

// What the signal handler may touch: lock-free atomics only. The first
// signal that came is kept for the exit status; the run's stop flag is set
// directly so a transfer in progress breaks off at once.
std::atomic<int> caught_signal{0};
// Points into RunCli's local RunState, and so must be null once that is gone.
std::atomic<std::atomic<bool>*> stop_flag{nullptr};
// An atomic that takes a lock could hang the program if the signal interrupts the lock's holder.
static_assert(std::atomic<int>::is_always_lock_free, "signal handler needs a lock-free int");
static_assert(std::atomic<bool>::is_always_lock_free, "signal handler needs a lock-free bool");
static_assert(std::atomic<std::atomic<bool>*>::is_always_lock_free,
              "signal handler needs a lock-free pointer");

void OnSignal(int signal_number) {
  int none = 0;
  // Succeeds only from 0: after SIGINT (2), a SIGTERM finds 2 there and leaves it.
  caught_signal.compare_exchange_strong(none, signal_number);
  if (std::atomic<bool>* flag = stop_flag.load()) flag->store(true);
}

// Gives the run its inputs from the options and prints its texts. The mutex guards page_url_
// alone, since SetPageUrl can change it during the run; the save path and the log switch are
// const.
class TerminalHost : public RunHost {
 public:
  TerminalHost(const CliOptions& options, std::FILE* out, std::FILE* err)
      : page_url_(options.page_url),
        save_path_(options.save_path),
        write_log_(options.write_log),
        out_(out),
        err_(err) {}

  std::string PageUrl() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return page_url_;
  }
  void SetPageUrl(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    page_url_ = text;
  }
  std::string SaveFilePath() override { return save_path_; }
  bool WriteMappingLog() override { return write_log_; }
  void AppendText(const std::string& text) override {
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fflush(out_);
  }
  void ShowMessage(const std::string& text, const std::string&) override {
    std::fprintf(err_, "%s\n", text.c_str());
  }

 private:
  std::mutex mutex_;
  std::string page_url_;
  const std::string save_path_;
  const bool write_log_;
  std::FILE* out_;
  std::FILE* err_;
};

}  // namespace

bool ParseCliArguments(const std::vector<std::string>& args, CliOptions* options, std::string* error) {
  std::vector<std::string> positional;
  bool options_done = false;
  for (const std::string& arg : args) {
    // Only a leading double dash makes an option, so "-" and "-x" are positional. After a bare
    // "--" every argument is, which lets a path begin with dashes.
    if (options_done || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      positional.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--help") {
      options->help = true;
    } else if (arg == "--log") {
      options->write_log = true;
    } else if (arg == "--layout=type") {
      options->by_web_path = false;
    } else if (arg == "--layout=web") {
      options->by_web_path = true;
    } else if (arg.rfind("--cookies=", 0) == 0 && arg.size() > 10) {
      options->cookie_file = arg.substr(10);
    } else if (arg == "--classic") {
      options->classic = true;
    } else if (arg.rfind("--max-size=", 0) == 0) {
      if (!ParseByteSize(arg.substr(11), &options->max_bytes)) {
        *error = "无效的大小: " + arg + " (应为正整数字节数, 可带 K/M/G)";
        return false;
      }
    } else if (arg.rfind("--report=", 0) == 0 && arg.size() > 9) {
      options->report_file = arg.substr(9);
    } else if (arg == "--check") {
      // An ordinary if on the macro keeps the option known in both builds, so the user reads why
      // it is refused.
      if (!VANTOREL_HAVE_CHECK) {
        *error = "此版本不含副本检查: --check 需要带 Qt WebEngine 构建";
        return false;
      }
      options->check = true;
    } else {
      *error = "未知的选项: " + arg;
      return false;
    }
  }
  // Help needs no page or path, but a bad option anywhere has already failed in the loop above.
  if (options->help) return true;
  if (positional.size() != 2) {
    *error = "需要两个参数: PAGE_URL SAVE_PATH";
    return false;
  }
  options->page_url = positional[0];
  options->save_path = positional[1];
  return true;
}

bool ParseByteSize(const std::string& text, uint64_t* bytes) {
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0) return false;
  int shift = 0;
  // Exactly one character after the digits may be a suffix; "10KB" has two and fails in the branch
  // below.
  if (digits + 1 == text.size()) {
    switch (text[digits]) {
      case 'K':
      case 'k':
        shift = 10;
        break;
      case 'M':
      case 'm':
        shift = 20;
        break;
      case 'G':
      case 'g':
        shift = 30;
        break;
      default:
        return false;
    }
  } else if (digits != text.size()) {
    return false;
  }
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  uint64_t value = 0;
  for (size_t i = 0; i < digits; ++i) {
    const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    // Tests that value * 10 + digit fits without computing it, as the product itself could wrap.
    if (value > (kMax - digit) / 10) return false;
    value = value * 10 + digit;
  }
  // Shifting the limit down tests the shift without overflow. "2M" gives 2 << 20 = 2097152; with G
  // the highest count is 17179869183. On failure the caller's value is left as it was.
  if (value == 0 || value > (kMax >> shift)) return false;
  *bytes = value << shift;
  return true;
}

// Failures 5, 0 and 4 in that order give 5, then only mark unclassified, then give 4. kExitDone
// needs its own test because, being 0, it would never be replaced by a higher class.
int ExitStatusOf(const RunRecord& record) {
  int status = kExitDone;
  bool unclassified = false;
  for (const RecordItem& item : record.items) {
    if (item.outcome != ItemOutcome::kFailed) continue;
    const int failure = static_cast<int>(item.failure);
    if (failure == 0) {
      unclassified = true;
    } else if (status == kExitDone || failure < status) {
      status = failure;
    }
  }
  if (status == kExitDone && unclassified) return kExitRefused;
  return status;
}

std::string RunSummary(const RunRecord& record) {
  size_t saved = 0, failed = 0;
  for (const RecordItem& item : record.items) {
    if (item.outcome == ItemOutcome::kSaved) ++saved;
    if (item.outcome == ItemOutcome::kFailed) ++failed;
  }
  return "saved " + std::to_string(saved) + " files, " + std::to_string(failed) + " failed";
}

int RunCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  CliOptions options;
  std::string error;
  if (!ParseCliArguments(args, &options, &error)) {
    std::fprintf(err, "%s\n\n%s", error.c_str(), kCliUsage);
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(kCliUsage, out);
    return kExitDone;
  }
  // The transcript and the mapping log show where the page really went.
  if (!options.save_path.empty() && options.save_path[0] != '/') {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(options.save_path, ec);
    if (!ec) options.save_path = absolute.string();
  }
  if (!options.cookie_file.empty()) {
    // A folder passes the read check and parses as an empty file; refuse it
    // rather than run without the cookies the user asked for.
    std::error_code ec;
    bool loaded = false;
    if (std::filesystem::is_directory(options.cookie_file, ec)) {
      error = "这是一个文件夹";
    } else {
      loaded = LoadCookieFile(options.cookie_file, &error);
    }
    if (!loaded) {
      std::fprintf(err, "无法载入 cookies 文件 %s：%s\n", options.cookie_file.c_str(), error.c_str());
      return kExitRefused;
    }
  }
  // Unlike the window's save dialog, a terminal user can name a folder that
  // does not exist yet ("out/index.html"); create it rather than let every
  // save of the run fail unseen.
  if (!IsEmptyPageAddress(options.page_url)) {
    std::filesystem::path folder = std::filesystem::path(options.save_path).parent_path();
    std::error_code ec;
    // Folders that exist already are no error. The error code is not looked at, so the run goes on
    // even if none could be made.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  }

  RunState state;
  state.options.layout = options.by_web_path ? kByWebPath : kByFileType;
  state.options.classic = options.classic;
  state.options.max_bytes = options.max_bytes;
  TerminalHost host(options, out, err);

  // Clears what an earlier call in the same process may have left. The flag pointer is set before
  // the handlers are installed, so the first signal already finds it.
  caught_signal.store(0);
  stop_flag.store(&state.control.stop_requested);
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  struct sigaction previous_int = {}, previous_term = {};
  sigaction(SIGINT, &action, &previous_int);
  sigaction(SIGTERM, &action, &previous_term);

  StartResult started = StartRun(state, host);
  // A signal that came before the worker existed still stops it.
  if (caught_signal.load() != 0) RequestStop(state);
  WaitForRun(state);

  // The earlier handlers come back before the pointer is cleared, and both happen before the local
  // state it points into is destroyed.
  sigaction(SIGINT, &previous_int, nullptr);
  sigaction(SIGTERM, &previous_term, nullptr);
  stop_flag.store(nullptr);

  if (started == StartResult::kEmptyAddress) return kExitRefused;
  std::fprintf(err, "%s\n", RunSummary(state.record).c_str());
  std::fflush(err);
  int status = ExitStatusOf(state.record);
  // A signal outranks the failures: a run ended by SIGINT returns 130 even when items failed.
  switch (caught_signal.load()) {
    case SIGINT:
      status = kExitInterrupted;
      break;
    case SIGTERM:
      status = kExitTerminated;
      break;
    default:
      break;
  }
  // A copy that misses files has lost them as surely as a failed save.
  auto at_least_a_lost_save = [&status] {
    // Raises only a 0; a failure class or 130 keeps its own status.
    if (status == kExitDone) status = static_cast<int>(FailureClass::kSave);
  };

  CopyCheckSummary check;
  // Stays false when the check was not asked for, not built in, skipped or unable to run; the
  // report then gets a null pointer.
  bool checked = false;
#if VANTOREL_HAVE_CHECK
  std::error_code ec;
  // A stopped run leaves a partial copy whose gaps say little, and without a saved page there is
  // nothing to open.
  if (options.check && !state.record.stopped && std::filesystem::is_regular_file(options.save_path, ec)) {
    std::string why;
    checked = RunCopyCheck(options.save_path, state.settings.save_dir, &check, &why);
    if (checked) {
      std::fprintf(err, "%s\n", CopyCheckLine(check).c_str());
      if (check.MissingCount() != 0) at_least_a_lost_save();
    } else {
      std::fprintf(err, "无法进行副本离线检查：%s\n", why.c_str());
      at_least_a_lost_save();
    }
    std::fflush(err);
  }
#endif
  // Written last so that it can hold the check's result. The exit status is not passed to it, so a
  // failed write can still change that.
  if (!options.report_file.empty() &&
      !WriteWholeFile(options.report_file, RenderReportJson(state.record, checked ? &check : nullptr))) {
    std::fprintf(err, "无法写出报告 %s\n", options.report_file.c_str());
    at_least_a_lost_save();
  }
  return status;
}

}  // namespace vantorel
