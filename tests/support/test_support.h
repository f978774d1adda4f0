// Shared test helpers: a recording run host, fresh temporary folders, a
// loopback HTTP server and a way to run the command-line program.
#pragma once

#include <httplib.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "state/run_host.h"

namespace vantorel::test {

// A run host whose boxes are plain fields; everything appended is recorded.
class FakeHost : public RunHost {
 public:
  std::string page_url = "http://";
  std::string save_file_path;
  bool write_mapping_log = false;
  std::vector<std::string> messages;  // "title|text" of each message box

  std::string PageUrl() override;
  void SetPageUrl(const std::string& text) override;
  std::string SaveFilePath() override;
  bool WriteMappingLog() override;
  void AppendText(const std::string& text) override;
  void ShowMessage(const std::string& text, const std::string& title) override;
  void RunEnded() override;

  std::string Transcript();
  bool Ended();

 private:
  std::mutex mutex_;
  std::string transcript_;
  bool ended_ = false;
};

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

// An httplib server on 127.0.0.1 and a port of its own, listening on a
// thread until destroyed. Register handlers on `server` before Start().
class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();
  httplib::Server server;
  void Start();
  int port() const { return port_; }
  // "http://127.0.0.1:PORT" + path
  std::string Url(const std::string& path = "/") const;
  // Every request line seen so far ("GET /a.css"), in order.
  std::vector<std::string> Requests();

 private:
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

// Every regular file below `root`, as sorted paths relative to it.
std::vector<std::string> ListFiles(const std::string& root);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);

struct CommandResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};
// Runs `argv` (no shell) with `cwd` as current folder; captures both streams.
CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& cwd = "");

}  // namespace vantorel::test
