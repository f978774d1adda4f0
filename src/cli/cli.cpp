#include "cli/cli.h"

#include <csignal>
#include <filesystem>
#include <mutex>

#include "run/run_control.h"
#include "run/run_host.h"
#include "run/run_state.h"
#include "services/cookie_store.h"
#include "services/text.h"

namespace vantorel {

const char kCliUsage[] =
    "用法: vantorel-cli [--layout=type|web] [--log] [--cookies=FILE] PAGE_URL SAVE_PATH\n"
    "\n"
    "把 PAGE_URL 指向的网页及其所需的文件下载到本地, 网页保存为 SAVE_PATH。\n"
    "\n"
    "  --layout=type   按原文件类型保存到 css/ images/ js/ swf/ other/ (默认)\n"
    "  --layout=web    按原网页路径保存\n"
    "  --log           在程序所在文件夹写出对应日志.txt\n"
    "  --cookies=FILE  运行前载入 Netscape cookies.txt 文件中的 cookie\n"
    "  --help          显示本说明\n";

namespace {

// The run the signal handler stops; only an atomic store happens there.
std::atomic<bool>* interrupt_flag = nullptr;
volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) {
  interrupted = 1;
  if (interrupt_flag) interrupt_flag->store(true);
}

class TerminalHost : public RunHost {
 public:
  TerminalHost(const CliOptions& options, std::FILE* out, std::FILE* err)
      : page_url_(options.page_url), save_path_(options.save_path), write_log_(options.write_log),
        out_(out), err_(err) {}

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
    } else {
      *error = "未知的选项: " + arg;
      return false;
    }
  }
  if (options->help) return true;
  if (positional.size() != 2) {
    *error = "需要两个参数: PAGE_URL SAVE_PATH";
    return false;
  }
  options->page_url = positional[0];
  options->save_path = positional[1];
  return true;
}

int RunCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  CliOptions options;
  std::string error;
  if (!ParseCliArguments(args, &options, &error)) {
    std::fprintf(err, "%s\n\n%s", error.c_str(), kCliUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(kCliUsage, out);
    return 0;
  }
  // The transcript and the mapping log show where the page really went.
  if (!options.save_path.empty() && options.save_path[0] != '/') {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(options.save_path, ec);
    if (!ec) options.save_path = absolute.string();
  }
  if (!options.cookie_file.empty() && !LoadCookieFile(options.cookie_file, &error)) {
    std::fprintf(err, "无法载入 cookies 文件 %s：%s\n", options.cookie_file.c_str(), error.c_str());
    return 1;
  }
  // Unlike the window's save dialog, a terminal user can name a folder that
  // does not exist yet ("out/index.html"); create it rather than let every
  // save of the run fail unseen.
  if (!IsEmptyPageAddress(options.page_url)) {
    std::filesystem::path folder = std::filesystem::path(options.save_path).parent_path();
    std::error_code ec;
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  }

  RunState state;
  state.save_layout = options.by_web_path ? kByWebPath : kByFileType;
  TerminalHost host(options, out, err);

  interrupt_flag = &state.stop_requested;
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  struct sigaction previous_int = {}, previous_term = {};
  sigaction(SIGINT, &action, &previous_int);
  sigaction(SIGTERM, &action, &previous_term);

  StartResult started = StartRun(state, host);
  // A Ctrl+C that came before the worker existed still stops it.
  if (interrupted) RequestStop(state);
  WaitForRun(state);

  sigaction(SIGINT, &previous_int, nullptr);
  sigaction(SIGTERM, &previous_term, nullptr);
  interrupt_flag = nullptr;

  if (started == StartResult::kEmptyAddress) return 1;
  if (interrupted) return 130;
  return 0;
}

}  // namespace vantorel
