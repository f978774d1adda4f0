#include "services/web_fetch.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include "services/cookie_store.h"
#include "services/file_store.h"
#include "support/test_support.h"

namespace vantorel {
namespace {

using test::LoopbackServer;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

bool SendAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A bare TCP server on 127.0.0.1 for replies no HTTP library would send.
// Each connection runs on a thread of its own: its first request is read (up
// to the blank line; unless `read_request` is false) and handed to `answer`
// with the connection's number from 0; after `answer` returns, a second request arriving on the same
// connection within a moment is counted as a reuse and the connection is
// closed.
class RawServer {
 public:
  using Answer = std::function<void(int fd, int connection, const std::atomic<bool>& done)>;

  explicit RawServer(Answer answer, bool read_request = true)
      : answer_(std::move(answer)), read_request_(read_request) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listen_fd_, 64) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen on a loopback port");
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
  }

  ~RawServer() {
    done_ = true;
    acceptor_.join();
    for (std::thread& t : connections_) t.join();
    ::close(listen_fd_);
  }

  std::string Url(const std::string& path, const std::string& scheme = "http") const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
  }
  int connections() const { return count_; }
  int reuses() const { return reuses_; }

 private:
  void AcceptLoop() {
    while (!done_) {
      pollfd p{listen_fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      int number = count_++;
      connections_.emplace_back([this, fd, number] {
        if (!read_request_ || ReadRequest(fd)) {
          answer_(fd, number, done_);
          pollfd p{fd, POLLIN, 0};
          char byte;
          if (::poll(&p, 1, 100) > 0 && ::recv(fd, &byte, 1, MSG_PEEK) > 0) ++reuses_;
        }
        ::close(fd);
      });
    }
  }

  static bool ReadRequest(int fd) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      request.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }

  Answer answer_;
  bool read_request_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> done_{false};
  std::atomic<int> count_{0};
  std::atomic<int> reuses_{0};
  std::thread acceptor_;
  std::vector<std::thread> connections_;
};

class FetchTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearCookies(); }
  LoopbackServer site;
};

TEST_F(FetchTest, SendsOneHttp10GetWithFixedHeaders) {
  httplib::Request seen;
  site.server.Get("/a/page.html", [&](const httplib::Request& req, httplib::Response& res) {
    seen = req;
    res.set_content("hello", "text/html");
  });
  site.Start();

  FetchResult r = Fetch(site.Url("/a/./b/../page.html?q=1 2#frag"));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "hello");
  EXPECT_EQ(seen.version, "HTTP/1.0");
  EXPECT_EQ(seen.get_header_value("User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
  EXPECT_EQ(seen.get_header_value("Accept"), "*/*");
  EXPECT_FALSE(seen.has_header("Referer"));
  EXPECT_FALSE(seen.has_header("Cookie"));
  // Dot segments resolved, the fragment cut, the space sent as %20.
  EXPECT_EQ(site.Requests(), std::vector<std::string>{"GET /a/page.html?q=1%202"});
}

TEST_F(FetchTest, FollowsRedirectsAndReturnsErrorBodiesWithTheirStatus) {
  site.server.Get("/old", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/new"); });
  site.server.Get("/new", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("moved here", "text/plain");
  });
  site.server.Get("/loop",
                  [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
  site.server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("no such page", "text/html");
  });
  site.Start();

  FetchResult moved = Fetch(site.Url("/old"));
  EXPECT_TRUE(moved.ok);
  EXPECT_EQ(moved.body, "moved here");
  EXPECT_EQ(moved.failure, FailureClass::kNone);
  EXPECT_EQ(moved.redirects, 1);
  EXPECT_EQ(moved.effective_url, site.Url("/new"));
  EXPECT_EQ(moved.content_type, "text/plain");
  EXPECT_EQ(moved.bytes, 10u);

  FetchResult missing = Fetch(site.Url("/missing"));
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.reason, "HTTP 404");
  EXPECT_EQ(missing.failure, FailureClass::kServer);
  EXPECT_EQ(missing.body, "no such page");
  EXPECT_EQ(FetchUrl(site.Url("/missing")), "no such page");

  FetchResult loop = Fetch(site.Url("/loop"));
  EXPECT_FALSE(loop.ok);
  EXPECT_EQ(loop.reason, "重定向次数过多");
}

TEST_F(FetchTest, FailuresGiveEmptyBytesAndAReason) {
  site.Start();
  int port = site.port();
  site.server.stop();

  struct Case {
    const char* name;
    std::string address;
    std::string reason;
  } cases[] = {
      {"connection refused", "http://127.0.0.1:" + std::to_string(port) + "/x", "无法连接"},
      {"not http", "ftp://127.0.0.1/x", "不支持的地址"},
      {"no scheme", "127.0.0.1/x", "不支持的地址"},
      {"file scheme", "file:///etc/passwd", "不支持的地址"},
      {"empty", "", "不支持的地址"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FetchResult r = Fetch(c.address);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_EQ(r.failure, FailureClass::kNetwork);
    EXPECT_EQ(FetchUrl(c.address), "");
  }
}

TEST_F(FetchTest, UsesCredentialsWrittenInTheAddress) {
  std::string authorization;
  site.server.Get("/private", [&](const httplib::Request& req, httplib::Response& res) {
    authorization = req.get_header_value("Authorization");
    res.set_content("ok", "text/plain");
  });
  site.Start();
  std::string address = "http://bob:s3cret@127.0.0.1:" + std::to_string(site.port()) + "/private";
  EXPECT_TRUE(Fetch(address).ok);
  EXPECT_EQ(authorization, "Basic Ym9iOnMzY3JldA==");
}

TEST_F(FetchTest, CookiesGoOnlyToTheirOwnHostAndResponsesAddToTheStore) {
  std::vector<std::string> cookies_seen;
  site.server.Get("/set", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "session=abc; Path=/");
    res.set_content("set", "text/plain");
  });
  site.server.Get("/show", [&](const httplib::Request& req, httplib::Response& res) {
    cookies_seen.push_back(req.get_header_value("Cookie"));
    res.set_content("shown", "text/plain");
  });
  site.Start();
  std::string port = std::to_string(site.port());

  Cookie other_host;
  other_host.domain = "localhost";
  other_host.name = "foreign";
  other_host.value = "1";
  AddCookie(other_host);
  Cookie own_host = other_host;
  own_host.domain = "127.0.0.1";
  own_host.name = "login";
  own_host.value = "yes";
  AddCookie(own_host);

  Fetch("http://127.0.0.1:" + port + "/show");
  Fetch("http://127.0.0.1:" + port + "/set");
  Fetch("http://127.0.0.1:" + port + "/show");
  RemoveCookie("127.0.0.1", "/", "login");
  Fetch("http://127.0.0.1:" + port + "/show");

  ASSERT_EQ(cookies_seen.size(), 3u);
  EXPECT_EQ(cookies_seen[0], "login=yes");
  EXPECT_NE(cookies_seen[1].find("session=abc"), std::string::npos);
  EXPECT_NE(cookies_seen[1].find("login=yes"), std::string::npos);
  EXPECT_EQ(cookies_seen[2], "session=abc");
  for (const std::string& header : cookies_seen) EXPECT_EQ(header.find("foreign"), std::string::npos);
}

TEST_F(FetchTest, StopRequestBreaksOffASlowTransferAndKeepsWhatArrived) {
  site.server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
      if (offset > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      sink.write("x", 1);
      return offset < 600;  // about a minute unless broken off
    });
  });
  site.Start();

  std::atomic<bool> stop{false};
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    stop = true;
  });
  auto started = std::chrono::steady_clock::now();
  FetchResult r = Fetch(site.Url("/slow"), &stop);
  auto elapsed = std::chrono::steady_clock::now() - started;
  stopper.join();

  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.reason, "已停止");
  EXPECT_FALSE(r.body.empty());
  EXPECT_LT(elapsed, std::chrono::seconds(10));  // generous: the slow answer lasts a minute
  // Once stopped, no new transfer starts.
  EXPECT_EQ(Fetch(site.Url("/slow"), &stop).reason, "已停止");
}

TEST_F(FetchTest, ABodyOverTheCapEndsTheTransfer) {
  const std::string big(200000, 'b');
  site.server.Get("/big", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(big, "image/gif");  // the length is announced
  });
  site.server.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/html", [](size_t, httplib::DataSink& sink) {
      std::string chunk(16384, 'e');
      sink.write(chunk.data(), chunk.size());
      return true;  // never ends
    });
  });
  site.Start();
  TempDir dir;

  for (const char* path : {"/big", "/endless"}) {
    SCOPED_TRACE(path);
    FetchOptions options;
    options.max_bytes = 100000;
    FetchResult in_memory = Fetch(site.Url(path), options);
    EXPECT_FALSE(in_memory.ok);
    EXPECT_EQ(in_memory.reason, "文件过大");
    EXPECT_EQ(in_memory.failure, FailureClass::kNetwork);
    EXPECT_LE(in_memory.body.size(), 100000u);
    EXPECT_EQ(in_memory.bytes, in_memory.body.size());

    SafeFileWriter writer;
    ASSERT_EQ(writer.Open(dir.path(), "file"), FileError::kNone);
    FetchResult to_file = FetchToFile(site.Url(path), options, writer);
    EXPECT_FALSE(to_file.ok);
    EXPECT_EQ(to_file.reason, "文件过大");
    EXPECT_LE(writer.bytes_written(), 100000u);
    EXPECT_EQ(to_file.bytes, writer.bytes_written());
  }
}

TEST_F(FetchTest, ADrippingTransferIsBrokenOffAndKeepsWhatArrived) {
  RawServer drip([](int fd, int, const std::atomic<bool>& done) {
    if (!SendAll(fd, "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n")) return;
    for (int i = 0; i < 120 && !done; ++i) {  // a minute at 2 bytes a second
      if (!SendAll(fd, "d")) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  });
  FetchOptions options;
  options.stall_seconds = 2;
  auto started = std::chrono::steady_clock::now();
  FetchResult r = Fetch(drip.Url("/drip"), options);
  auto elapsed = std::chrono::steady_clock::now() - started;

  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.reason, "连接超时");
  EXPECT_EQ(r.failure, FailureClass::kNetwork);
  EXPECT_FALSE(r.body.empty());
  EXPECT_LT(elapsed, std::chrono::seconds(30));  // generous: the drip lasts a minute
}

TEST_F(FetchTest, RepliesThatAreNoHttpAreReportedAsSuch) {
  struct Case {
    const char* name;
    std::string reply;
    std::string scheme;
    std::string reason;
    FailureClass failure;
  } cases[] = {
      {"no status line", "garbage\r\n\r\nbody", "http", "无效的应答", FailureClass::kNetwork},
      {"status code not a number", "HTTP/1.1 abc OK\r\n\r\nbody", "http", "无效的应答",
       FailureClass::kNetwork},
      {"another protocol", "SSH-2.0-OpenSSH_9.2\r\n", "http", "无效的应答", FailureClass::kNetwork},
      {"plain text to a secure request", "HTTP/1.0 200 OK\r\n\r\nbody", "https", "安全连接失败",
       FailureClass::kTls},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A TLS greeting has no blank line: answer it without waiting.
    RawServer server([&](int fd, int, const std::atomic<bool>&) { SendAll(fd, c.reply); },
                     c.scheme == "http");
    FetchResult r = Fetch(server.Url("/x", c.scheme));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_EQ(r.failure, c.failure);
  }

  // A redirect to an address that is not fetched is still "不支持的地址".
  site.server.Get("/to-ftp", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("ftp://127.0.0.1/file");
  });
  site.Start();
  EXPECT_EQ(Fetch(site.Url("/to-ftp")).reason, "不支持的地址");
}

TEST_F(FetchTest, EveryRequestGoesOutOnAConnectionOfItsOwn) {
  // HTTP/1.1 status line and no "Connection" header, yet the server closes.
  RawServer server([](int fd, int, const std::atomic<bool>&) {
    SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Length: 5\r\n\r\nGIF89");
  });
  int failed = 0;
  for (int i = 0; i < 50; ++i) {
    FetchResult r = Fetch(server.Url("/img" + std::to_string(i) + ".gif"));
    if (!r.ok || r.body != "GIF89") ++failed;
  }
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(server.connections(), 50);
  EXPECT_EQ(server.reuses(), 0);
}

TEST_F(FetchTest, AConnectionClosedBeforeAnyByteIsTriedOnceMore) {
  RawServer flaky([](int fd, int connection, const std::atomic<bool>&) {
    if (connection > 0) SendAll(fd, "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
  });
  FetchResult r = Fetch(flaky.Url("/a"));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.body, "ok");
  EXPECT_EQ(flaky.connections(), 2);

  RawServer dead([](int, int, const std::atomic<bool>&) {});
  FetchResult failed = Fetch(dead.Url("/a"));
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.reason, "传输中断");
  EXPECT_EQ(dead.connections(), 2);  // once more, not forever
}

TEST_F(FetchTest, FetchToFileStreamsTheBodyIntoTheFile) {
  const std::string image(3 << 20, 'i');
  site.server.Get("/img.gif",
                  [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/real.gif"); });
  site.server.Get("/real.gif", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("image/gif", [&](size_t offset, httplib::DataSink& sink) {
      size_t n = std::min<size_t>(65536, image.size() - offset);
      sink.write(image.data() + offset, n);
      if (offset + n == image.size()) sink.done();
      return true;
    });
  });
  site.server.Get("/missing.gif", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("not here", "text/html");
  });
  site.Start();
  TempDir dir;

  SafeFileWriter writer;
  ASSERT_EQ(writer.Open(dir.path(), "img.gif"), FileError::kNone);
  FetchResult r = FetchToFile(site.Url("/img.gif"), FetchOptions{}, writer);
  EXPECT_TRUE(r.ok) << r.reason;
  EXPECT_EQ(r.failure, FailureClass::kNone);
  EXPECT_EQ(r.body, "");
  EXPECT_EQ(r.bytes, image.size());
  EXPECT_EQ(r.content_type, "image/gif");
  EXPECT_EQ(r.effective_url, site.Url("/real.gif"));
  EXPECT_EQ(r.redirects, 1);
  EXPECT_EQ(writer.Commit(r.ok), FileError::kNone);
  EXPECT_EQ(ReadFile(dir / "img.gif"), image);

  // An error answer does not replace the good copy.
  ASSERT_EQ(writer.Open(dir.path(), "img.gif"), FileError::kNone);
  FetchResult missing = FetchToFile(site.Url("/missing.gif"), FetchOptions{}, writer);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.failure, FailureClass::kServer);
  EXPECT_EQ(writer.Commit(missing.ok), FileError::kNone);
  EXPECT_EQ(ReadFile(dir / "img.gif"), image);
}

TEST_F(FetchTest, AFailedWriteBreaksTheDownloadOffAsASaveFailure) {
  const std::string image(100000, 'i');
  site.server.Get("/img.gif", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(image, "image/gif");
  });
  site.Start();
  TempDir dir;
  WriteFile(dir / "img.gif", "good copy");

  SafeFileWriter writer;
  ASSERT_EQ(writer.Open(dir.path(), "img.gif"), FileError::kNone);
  // Writes past 1000 bytes fail (EFBIG) for this process while the limit holds.
  struct rlimit old_limit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  FetchResult r = FetchToFile(site.Url("/img.gif"), FetchOptions{}, writer);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.failure, FailureClass::kSave);
  EXPECT_EQ(r.save_error, FileError::kOther);
  EXPECT_EQ(r.reason, "无法写入文件");
  EXPECT_NE(writer.Commit(true), FileError::kNone);
  EXPECT_EQ(ReadFile(dir / "img.gif"), "good copy");
}

TEST_F(FetchTest, NoFetchSeesTheJarHalfRebuiltWhileACookieIsRemoved) {
  std::mutex mutex;
  std::vector<std::string> cookies_seen;
  site.server.Get("/show", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex);
    cookies_seen.push_back(req.get_header_value("Cookie"));
    res.set_content("shown", "text/plain");
  });
  site.Start();
  Cookie keep;
  keep.domain = "127.0.0.1";
  keep.name = "keep";
  keep.value = "1";
  AddCookie(keep);

  std::atomic<bool> fetching{true};
  std::thread editor([&] {
    Cookie passing = keep;
    passing.name = "passing";
    while (fetching) {
      AddCookie(passing);
      RemoveCookie("127.0.0.1", "/", "passing");
    }
  });
  for (int i = 0; i < 200; ++i) Fetch(site.Url("/show"));
  fetching = false;
  editor.join();

  ASSERT_EQ(cookies_seen.size(), 200u);
  int without = 0;
  for (const std::string& header : cookies_seen) {
    if (header.find("keep=1") == std::string::npos) ++without;
  }
  EXPECT_EQ(without, 0);
}

}  // namespace
}  // namespace vantorel
