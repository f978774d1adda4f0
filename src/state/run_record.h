// What one run did with every item it met: the structured record that the
// report, the copy summary and the command line's exit code read. The
// transcript and the mapping log are written beside it, unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantorel {

// What an item was expected to be, by the phase that found it.
enum class ItemKind { kPage, kStylesheet, kScript, kImage, kBackground, kFlash, kStylesheetImage, kOther };

enum class ItemOutcome { kSaved, kFailed, kSkipped };

// Why an item failed, in the classes the command line's exit code reports
// (worst first: 3 save, 4 network, 5 TLS, 8 server error).
enum class FailureClass { kNone = 0, kSave = 3, kNetwork = 4, kTls = 5, kServer = 8 };

struct RecordItem {
  std::string address;  // credentials masked
  ItemKind kind = ItemKind::kOther;
  std::string phase;       // the status line that opened the phase, e.g. "开始下载IMG图片..."
  std::string local_path;  // full local path, empty when nothing was saved
  long http_status = 0;
  std::string content_type;
  uint64_t bytes = 0;
  ItemOutcome outcome = ItemOutcome::kSaved;
  std::string reason;  // the failure reason shown in the status line
  FailureClass failure = FailureClass::kNone;
  bool login_wall = false;  // "可能需要登录"
};

struct RunRecord {
  std::string page_url;   // credentials masked
  std::string save_path;  // the saved page
  std::vector<RecordItem> items;
  bool stopped = false;
};

}  // namespace vantorel
