#include "services/web_fetch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "services/cookie_store.h"
#include "support/test_support.h"

namespace vantorel {
namespace {

using test::LoopbackServer;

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
  site.server.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
  site.server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("no such page", "text/html");
  });
  site.Start();

  FetchResult moved = Fetch(site.Url("/old"));
  EXPECT_TRUE(moved.ok);
  EXPECT_EQ(moved.body, "moved here");

  FetchResult missing = Fetch(site.Url("/missing"));
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.reason, "HTTP 404");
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

}  // namespace
}  // namespace vantorel
