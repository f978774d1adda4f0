#include "state/status.h"

#include <cerrno>

#include "services/file_names.h"
#include "services/file_store.h"
#include "state/run_host.h"

namespace vantorel {

const char kMappingLogName[] = "对应日志.txt";

std::string MaskCredentials(const std::string& text) {
  std::string out;
  size_t pos = 0;
  for (;;) {
    size_t scheme = text.find("://", pos);
    if (scheme == std::string::npos) break;
    size_t start = scheme + 3;
    // The authority ends at the first "/", "?", "#", quote, white space or end.
    size_t end = text.find_first_of("/?#\"' \t\r\n", start);
    if (end == std::string::npos) end = text.size();
    size_t at = text.rfind('@', end);
    out.append(text, pos, start - pos);
    if (at != std::string::npos && at >= start && at < end) {
      out.append("***");
      pos = at;
    } else {
      pos = start;
    }
  }
  out.append(text, pos, std::string::npos);
  return out;
}

void AppendStatus(RunHost* host, const std::string& message) {
  if (host) host->AppendText("#" + MaskCredentials(message) + "\r\n");
}

std::string ShownAddress(const std::string& address) { return MaskCredentials(EscapeControlBytes(address)); }

std::string MappingEntry(const std::string& source, const std::string& save_path) {
  return "源地址：" + ShownAddress(source) + "\r\n保存地址：" + ShownAddress(save_path) + "\r\n" +
         std::string(70, '-') + "\r\n";
}

std::string MappingLogPath() { return RunDirectory() + "/" + kMappingLogName; }

bool WriteMappingLogFile(const std::string& log, std::string* reason) {
  errno = 0;
  if (WriteWholeFile(MappingLogPath(), log)) return true;
  // The same reasons as the saves of a run give.
  const FileError error = FileErrorFromErrno(errno);
  if (reason) *reason = FileErrorReason(error == FileError::kNone ? FileError::kOther : error);
  return false;
}

}  // namespace vantorel
