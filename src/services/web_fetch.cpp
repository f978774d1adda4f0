#include "services/web_fetch.h"

#include <cstdio>
#include <mutex>
#include <string_view>

#include "services/curl_client.h"
#include "services/file_names.h"
#include "services/text.h"

namespace vantorel {

namespace detail {

namespace {

// Recursive, so that a thread holding a CookieJarLock can still make cookie
// calls of its own, which take the same lock inside libcurl.
std::recursive_mutex share_locks[CURL_LOCK_DATA_LAST];

void LockShare(CURL*, curl_lock_data data, curl_lock_access, void*) { share_locks[data].lock(); }
void UnlockShare(CURL*, curl_lock_data data, void*) { share_locks[data].unlock(); }

}  // namespace

CURLSH* SharedCookies() {
  static CURLSH* share = [] {
    // The mains initialise libcurl before any thread starts; this covers
    // programs that do not (tests). A second call only counts up.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURLSH* s = curl_share_init();
    curl_share_setopt(s, CURLSHOPT_LOCKFUNC, LockShare);
    curl_share_setopt(s, CURLSHOPT_UNLOCKFUNC, UnlockShare);
    curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    return s;
  }();
  return share;
}

CookieJarLock::CookieJarLock() {
  SharedCookies();
  share_locks[CURL_LOCK_DATA_COOKIE].lock();
}

CookieJarLock::~CookieJarLock() { share_locks[CURL_LOCK_DATA_COOKIE].unlock(); }

}  // namespace detail

namespace {

const char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr long kConnectTimeoutSeconds = 30;
// 1 KB a minute, in bytes a second: slower than this over the stall window
// and the transfer is broken off.
constexpr long kLowSpeedBytesPerSecond = 17;

// Where the body of one transfer goes and what happened to it.
struct Transfer {
  std::string* body = nullptr;
  SafeFileWriter* writer = nullptr;
  const std::atomic<bool>* stop = nullptr;
  uint64_t max_bytes = 0;
  uint64_t bytes = 0;
  bool too_large = false;
  FileError save_error = FileError::kNone;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  size_t n = size * count;
  size_t take = n;
  if (transfer->bytes + n > transfer->max_bytes) {
    take = static_cast<size_t>(transfer->max_bytes - transfer->bytes);
    transfer->too_large = true;
  }
  std::string_view piece(data, take);
  if (transfer->writer) {
    FileError error = transfer->writer->Write(piece);
    if (error != FileError::kNone) {
      transfer->save_error = error;
      return 0;  // breaks the transfer off
    }
  } else if (transfer->body) {
    transfer->body->append(piece);
  }
  transfer->bytes += take;
  return transfer->too_large ? 0 : n;
}

// libcurl calls this many times a second while a transfer runs, also while
// it waits for data; a non-zero return breaks the transfer off.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  return transfer->stop && transfer->stop->load() ? 1 : 0;
}

bool IsTlsFailure(CURLcode code) {
  switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
      return true;
    default:
      return false;
  }
}

// `status` is the last status line read; a redirect to an address of another
// scheme also ends in CURLE_UNSUPPORTED_PROTOCOL, after a 3xx.
std::string ReasonFor(CURLcode code, long status) {
  if (IsTlsFailure(code)) return "安全连接失败";
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
      // The address itself was checked to be http or https, so this is a
      // reply that is no HTTP at all (HTTP/0.9 style), unless a redirect
      // pointed elsewhere.
      return status >= 300 && status < 400 ? "不支持的地址" : "无效的应答";
    case CURLE_WEIRD_SERVER_REPLY:
      return "无效的应答";
    case CURLE_URL_MALFORMAT:
      return "不支持的地址";
    case CURLE_COULDNT_RESOLVE_HOST:
      return "无法解析主机名";
    case CURLE_COULDNT_CONNECT:
      return "无法连接";
    case CURLE_OPERATION_TIMEDOUT:
      return "连接超时";
    case CURLE_FILESIZE_EXCEEDED:
      return "文件过大";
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

// Failures where the connection died before the server sent anything: a
// fresh connection may well succeed.
bool WorthOneRetry(CURLcode code) {
  return code == CURLE_GOT_NOTHING || code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR;
}

// The one easy handle of the process, set up at the first fetch and kept.
class Client {
 public:
  static Client& Instance() {
    static Client client;
    return client;
  }

  void Get(const std::string& url, const FetchOptions& options, Transfer* transfer, FetchResult* result) {
    std::lock_guard<std::mutex> lock(mutex_);
    curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, transfer);
    curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, transfer);
    curl_easy_setopt(handle_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer->max_bytes));
    curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_TIME,
                     options.stall_seconds > 0 ? options.stall_seconds : 60L);
    CURLcode code = curl_easy_perform(handle_);
    if (WorthOneRetry(code) && transfer->bytes == 0 && HeaderBytes() == 0 &&
        !(transfer->stop && transfer->stop->load())) {
      code = curl_easy_perform(handle_);
    }
    long status = 0;
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
    const char* content_type = nullptr;
    curl_easy_getinfo(handle_, CURLINFO_CONTENT_TYPE, &content_type);
    const char* effective_url = nullptr;
    curl_easy_getinfo(handle_, CURLINFO_EFFECTIVE_URL, &effective_url);
    long redirects = 0;
    curl_easy_getinfo(handle_, CURLINFO_REDIRECT_COUNT, &redirects);

    result->status = status;
    result->content_type = content_type ? content_type : "";
    result->effective_url = effective_url ? effective_url : url;
    result->redirects = static_cast<int>(redirects);
    result->bytes = transfer->bytes;
    result->save_error = transfer->save_error;
    if (code == CURLE_WRITE_ERROR && transfer->save_error != FileError::kNone) {
      result->reason = FileErrorReason(transfer->save_error);
      result->failure = FailureClass::kSave;
    } else if (code == CURLE_WRITE_ERROR && transfer->too_large) {
      result->reason = "文件过大";
      result->failure = FailureClass::kNetwork;
    } else if (code != CURLE_OK) {
      result->reason = ReasonFor(code, status);
      result->failure = IsTlsFailure(code) ? FailureClass::kTls : FailureClass::kNetwork;
    } else if (status >= 400) {
      result->reason = "HTTP " + std::to_string(status);
      result->failure = FailureClass::kServer;
    } else {
      result->ok = true;
    }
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
    curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond);
    // The requests are HTTP/1.0: a server that answers with an HTTP/1.1
    // status line and no "Connection" header still closes the connection,
    // so a connection is never used for a second request.
    curl_easy_setopt(handle_, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(handle_, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, OnProgress);
  }
  ~Client() {
    curl_easy_cleanup(handle_);
    curl_slist_free_all(headers_);
  }

  long HeaderBytes() {
    long header_bytes = 0;
    curl_easy_getinfo(handle_, CURLINFO_HEADER_SIZE, &header_bytes);
    return header_bytes;
  }

  std::mutex mutex_;
  CURL* handle_ = nullptr;
  curl_slist* headers_ = nullptr;
};

bool IsHttpAddress(const std::string& address) {
  return StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://");
}

// Fails early for addresses that are not fetched and for a stopped run;
// otherwise runs `transfer`.
FetchResult Run(const std::string& address, const FetchOptions& options, Transfer* transfer) {
  FetchResult result;
  result.failure = FailureClass::kNetwork;
  if (!IsHttpAddress(address)) {
    result.reason = "不支持的地址";
    return result;
  }
  if (options.stop && options.stop->load()) {
    result.reason = "已停止";
    return result;
  }
  result.failure = FailureClass::kNone;
  Client::Instance().Get(PrepareRequestAddress(address), options, transfer, &result);
  return result;
}

}  // namespace

std::string PrepareRequestAddress(const std::string& address) {
  // Control bytes and the space cannot travel raw in a request line;
  // everything else goes as written.
  return PercentEncode(address.substr(0, address.find('#')),
                       [](unsigned char c) { return c <= 0x20 || c == 0x7F; });
}

FetchResult Fetch(const std::string& address, const std::atomic<bool>* stop) {
  FetchOptions options;
  options.stop = stop;
  return Fetch(address, options);
}

FetchResult Fetch(const std::string& address, const FetchOptions& options) {
  std::string body;
  Transfer transfer;
  transfer.body = &body;
  transfer.stop = options.stop;
  transfer.max_bytes = options.max_bytes ? options.max_bytes : kDefaultMemoryCap;
  FetchResult result = Run(address, options, &transfer);
  result.body = std::move(body);
  return result;
}

FetchResult FetchToFile(const std::string& address, const FetchOptions& options, SafeFileWriter& writer) {
  Transfer transfer;
  transfer.writer = &writer;
  transfer.stop = options.stop;
  transfer.max_bytes = options.max_bytes ? options.max_bytes : kDefaultFileCap;
  return Run(address, options, &transfer);
}

std::string FetchUrl(const std::string& address) { return Fetch(address).body; }

}  // namespace vantorel
