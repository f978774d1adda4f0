#include "services/web_fetch.h"

#include <cstdio>
#include <mutex>

#include "services/curl_client.h"
#include "services/text.h"

namespace vantorel {

namespace detail {

namespace {

std::mutex share_locks[CURL_LOCK_DATA_LAST];

void LockShare(CURL*, curl_lock_data data, curl_lock_access, void*) { share_locks[data].lock(); }
void UnlockShare(CURL*, curl_lock_data data, void*) { share_locks[data].unlock(); }

}  // namespace

CURLSH* SharedCookies() {
  static CURLSH* share = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURLSH* s = curl_share_init();
    curl_share_setopt(s, CURLSHOPT_LOCKFUNC, LockShare);
    curl_share_setopt(s, CURLSHOPT_UNLOCKFUNC, UnlockShare);
    curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    return s;
  }();
  return share;
}

}  // namespace detail

namespace {

const char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr long kConnectTimeoutSeconds = 30;
constexpr long kStallSeconds = 60;

struct Transfer {
  std::string* body;
  const std::atomic<bool>* stop;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  transfer->body->append(data, size * count);
  return size * count;
}

// libcurl calls this many times a second while a transfer runs, also while
// it waits for data; a non-zero return breaks the transfer off.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  return transfer->stop && transfer->stop->load() ? 1 : 0;
}

std::string ReasonFor(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return "不支持的地址";
    case CURLE_COULDNT_RESOLVE_HOST:
      return "无法解析主机名";
    case CURLE_COULDNT_CONNECT:
      return "无法连接";
    case CURLE_OPERATION_TIMEDOUT:
      return "连接超时";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      return "安全连接失败";
    case CURLE_TOO_MANY_REDIRECTS:
      return "重定向次数过多";
    case CURLE_ABORTED_BY_CALLBACK:
      return "已停止";
    case CURLE_LOGIN_DENIED:
      return "登录被拒绝";
    default:
      return "传输中断";
  }
}

// The one easy handle of the process, set up at the first fetch and kept.
class Client {
 public:
  static Client& Instance() {
    static Client client;
    return client;
  }

  FetchResult Get(const std::string& url, const std::atomic<bool>* stop) {
    std::lock_guard<std::mutex> lock(mutex_);
    FetchResult result;
    Transfer transfer{&result.body, stop};
    curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, &transfer);
    CURLcode code = curl_easy_perform(handle_);
    long status = 0;
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
    result.status = status;
    if (code != CURLE_OK) {
      result.reason = ReasonFor(code);
    } else if (status >= 400) {
      result.reason = "HTTP " + std::to_string(status);
    } else {
      result.ok = true;
    }
    return result;
  }

 private:
  Client() {
    handle_ = curl_easy_init();
    curl_easy_setopt(handle_, CURLOPT_SHARE, detail::SharedCookies());
    curl_easy_setopt(handle_, CURLOPT_COOKIEFILE, "");  // cookie engine on, no file
    curl_easy_setopt(handle_, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(handle_, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(handle_, CURLOPT_HTTPGET, 1L);
    headers_ = curl_slist_append(nullptr, "Accept: */*");
    curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle_, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(handle_, CURLOPT_AUTOREFERER, 0L);
    curl_easy_setopt(handle_, CURLOPT_PROXY, "");  // direct, whatever the environment says
    curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    // A transfer that receives nothing for a minute is broken off.
    curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, OnProgress);
  }
  ~Client() {
    curl_easy_cleanup(handle_);
    curl_slist_free_all(headers_);
  }

  std::mutex mutex_;
  CURL* handle_ = nullptr;
  curl_slist* headers_ = nullptr;
};

bool IsHttpAddress(const std::string& address) {
  return StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://");
}

}  // namespace

std::string PrepareRequestAddress(const std::string& address) {
  std::string cut = address.substr(0, address.find('#'));
  std::string out;
  out.reserve(cut.size());
  for (unsigned char c : cut) {
    // Control bytes and the space cannot travel raw in a request line;
    // everything else goes as written.
    if (c <= 0x20 || c == 0x7F) {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

FetchResult Fetch(const std::string& address, const std::atomic<bool>* stop) {
  if (!IsHttpAddress(address)) {
    FetchResult result;
    result.reason = "不支持的地址";
    return result;
  }
  if (stop && stop->load()) {
    FetchResult result;
    result.reason = "已停止";
    return result;
  }
  return Client::Instance().Get(PrepareRequestAddress(address), stop);
}

std::string FetchUrl(const std::string& address) { return Fetch(address).body; }

}  // namespace vantorel
