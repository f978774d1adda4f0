// One GET per call over a process-wide HTTP client (libcurl), with the
// process-wide cookie store of cookie_store.h: bodies into memory with a size
// cap, or streamed into a file.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "services/file_store.h"
#include "state/run_record.h"

namespace vantorel {

// The default size caps: a body held in memory (a text to be scanned) and a
// body streamed to disk.
constexpr uint64_t kDefaultMemoryCap = 64ull << 20;  // 64 MiB
constexpr uint64_t kDefaultFileCap = 1ull << 30;     // 1 GiB

struct FetchOptions {
  // When it becomes true the transfer in progress is broken off within a
  // second and no new one starts.
  const std::atomic<bool>* stop = nullptr;
  // A body longer than this ends the transfer with "文件过大"; 0 takes the
  // call's default (kDefaultMemoryCap for Fetch, kDefaultFileCap for
  // FetchToFile).
  uint64_t max_bytes = 0;
  // A transfer that delivers less than 1 KB in this many seconds is broken
  // off with "连接超时". Shorter only in tests.
  long stall_seconds = 60;
};

// What one request gave. `body` is whatever arrived, also for error pages and
// broken transfers (FetchToFile leaves it empty: the bytes went to the file);
// `ok` is false when there was no answer, the status was 400 or more, the
// body was over the cap or could not be saved, and `reason` then says why in
// a few words.
struct FetchResult {
  std::string body;
  bool ok = false;
  long status = 0;
  std::string reason;
  std::string content_type;   // as the server sent it, empty when it sent none
  uint64_t bytes = 0;         // body bytes received (and, for FetchToFile, written)
  std::string effective_url;  // the address last requested, after redirects (may hold credentials)
  int redirects = 0;
  // kNone when ok; kServer for a status of 400 or more; kTls for a failed
  // secure connection; kSave when FetchToFile could not write; kNetwork for
  // everything else, a stop included.
  FailureClass failure = FailureClass::kNone;
  FileError save_error = FileError::kNone;  // FetchToFile's write failure, if any
};

// Fetches `address` into memory.
FetchResult Fetch(const std::string& address, const std::atomic<bool>* stop = nullptr);
FetchResult Fetch(const std::string& address, const FetchOptions& options);

// Fetches `address` into `writer`, which must be open; the body is never held
// whole in memory. A failed write to `writer` breaks the transfer off with
// the file's reason (failure kSave). The writer is left open: the caller
// commits it, replacing an existing file only when the result is ok, e.g.
// `writer.Commit(result.ok)`.
FetchResult FetchToFile(const std::string& address, const FetchOptions& options, SafeFileWriter& writer);

// The body bytes alone; empty on failure.
std::string FetchUrl(const std::string& address);

// The address as it goes on the wire: fragment cut, a space and other bytes
// that cannot be sent raw percent-encoded; dot segments are resolved by the
// client. Exposed for tests.
std::string PrepareRequestAddress(const std::string& address);

}  // namespace vantorel
