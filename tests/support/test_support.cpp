/*
 * Gives the tests a recording run host, throwaway folders, a loopback HTTP server, file helpers
 * and a runner for child processes. What the host and the server record may be written on one
 * thread while a test reads it on another, so each object guards its records with one mutex and
 * hands out copies. The server's address is of use only after Start(), because the port is not
 * known before binding. RunCommand forks, lets DrainPipes read both streams of the child to their
 * end, and then collects the exit status.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vantorel::test {

// The lock covers access through these methods. A test that touches the public fields directly
// does so without the mutex, so it should do that while no other thread uses the host.
std::string FakeHost::PageUrl() {
  std::lock_guard<std::mutex> lock(mutex_);
  return page_url;
}
void FakeHost::SetPageUrl(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  page_url = text;
}
std::string FakeHost::SaveFilePath() {
  std::lock_guard<std::mutex> lock(mutex_);
  return save_file_path;
}
bool FakeHost::WriteMappingLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  return write_mapping_log;
}
void FakeHost::AppendText(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  transcript_ += text;
}
void FakeHost::ShowMessage(const std::string& text, const std::string& title) {
  std::lock_guard<std::mutex> lock(mutex_);
  messages.push_back(title + "|" + text);
}
void FakeHost::RunEnded() {
  std::lock_guard<std::mutex> lock(mutex_);
  ended_ = true;
}
std::string FakeHost::Transcript() {
  std::lock_guard<std::mutex> lock(mutex_);
  return transcript_;
}
bool FakeHost::Ended() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ended_;
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "vantorel-test-XXXXXX").string();
  // mkdtemp writes the final name over the six X's, so it needs a writable buffer that ends in a
  // null byte.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

TempDir::~TempDir() {
  // With an error_code, a failed removal is not thrown as a filesystem_error, which would end the
  // program if it left a destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

LoopbackServer::LoopbackServer() {
  // Recorded before the answer goes out: a logger runs after it is sent, so a
  // client could have its answer before the request shows here.
  server.set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(req.method + " " + req.target);
  });
}

void LoopbackServer::Start() {
  // Binding on the calling thread means port_ is set, or the failure thrown, before the listener
  // thread exists. The wait at the end lets a test connect as soon as Start() returns.
  port_ = server.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
  thread_ = std::thread([this] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackServer::~LoopbackServer() {
  // stop() has to come before join(): it makes listen_after_bind() return, and without that the
  // join would wait forever. The thread is not joinable when Start() was not called or threw.
  server.stop();
  if (thread_.joinable()) thread_.join();
}

std::string LoopbackServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LoopbackServer::Requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<std::string> ListFiles(const std::string& root) {
  std::vector<std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), root).string());
  }
  // Directory iteration has no defined order; sorting lets tests compare the list with a literal
  // one.
  std::sort(files.begin(), files.end());
  return files;
}

std::string ReadFile(const std::string& path) {
  // Binary mode keeps CR LF bytes as they are. A file that cannot be opened gives an empty string,
  // just like an empty file.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& data) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

namespace {
// Waits on both pipes at once. Reading one to its end first could hang, with the child blocked on
// writing to the other, full pipe.
void DrainPipes(int out_fd, int err_fd, std::string& out, std::string& err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  int open_count = 2;
  char buffer[65536];
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < 2; ++k) {
      // POLLHUP can arrive while data is still buffered, so a pipe is given up only when read()
      // returns 0 or an error.
      if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
      if (n > 0) {
        (k == 0 ? out : err).append(buffer, static_cast<size_t>(n));
      } else {
        ::close(fds[k].fd);
        // poll() ignores negative descriptors, so the slot stays in the array without waking the
        // loop again.
        fds[k].fd = -1;
        --open_count;
      }
    }
  }
}
}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& cwd) {
  CommandResult result;
  int out_pipe[2], err_pipe[2];
  // O_CLOEXEC closes the original pipe ends at exec, while the copies dup2 makes on 1 and 2 stay
  // open. If a pipe cannot be made, the caller gets exit_code -1.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) return result;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    // _exit leaves out the exit handlers and buffer flushes that belong to the parent. 126 reports
    // a folder that cannot be entered, 127 a program that cannot be started.
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    std::vector<char*> args;
    // execv does not search PATH, so argv[0] must be a path to the program.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // The parent has closed its write ends by now; otherwise end of file would never arrive.
  // Draining comes before waitpid because a child blocked on a full pipe does not exit.
  DrainPipes(out_pipe[0], err_pipe[0], result.out, result.err);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal is reported as a shell would: signal 6 gives 134.
  if (WIFEXITED(status))
    result.exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    result.exit_code = 128 + WTERMSIG(status);
  return result;
}

}  // namespace vantorel::test
