#include "state/status.h"

#include <cerrno>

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

std::string MappingEntry(const std::string& source, const std::string& save_path) {
  return "源地址：" + MaskCredentials(source) + "\r\n保存地址：" + save_path + "\r\n" + std::string(70, '-') +
         "\r\n";
}

std::string MappingLogPath() { return RunDirectory() + "/" + kMappingLogName; }

namespace {

std::string WriteFailureReason(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return "没有写入权限";
    case ENOENT:
    case ENOTDIR:
      return "文件夹不存在";
    case ENOSPC:
      return "磁盘空间不足";
    default:
      return "无法写入文件";
  }
}

}  // namespace

bool WriteMappingLogFile(const std::string& log, std::string* reason) {
  errno = 0;
  if (WriteWholeFile(MappingLogPath(), log)) return true;
  if (reason) *reason = WriteFailureReason(errno);
  return false;
}

}  // namespace vantorel
