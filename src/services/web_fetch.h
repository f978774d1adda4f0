// One GET per call over a process-wide HTTP client (libcurl), with the
// process-wide cookie store of cookie_store.h.
#pragma once

#include <atomic>
#include <string>

namespace vantorel {

// What one request gave. `body` is whatever arrived, also for error pages and
// broken transfers; `ok` is false when there was no answer or the status was
// 400 or more, and `reason` then says why in a few words.
struct FetchResult {
  std::string body;
  bool ok = false;
  long status = 0;
  std::string reason;
};

// Fetches `address`. When `stop` becomes true the transfer in progress is
// broken off within a second and no new one starts.
FetchResult Fetch(const std::string& address, const std::atomic<bool>* stop = nullptr);

// The body bytes alone; empty on failure.
std::string FetchUrl(const std::string& address);

// The address as it goes on the wire: fragment cut, a space and other bytes
// that cannot be sent raw percent-encoded; dot segments are resolved by the
// client. Exposed for tests.
std::string PrepareRequestAddress(const std::string& address);

}  // namespace vantorel
