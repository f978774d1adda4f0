/*
 * Turns the record of a run, and the result of the copy check when there is one, into an HTML page
 * or a JSON object, each built by appending to one string. Both renderers take their totals from
 * CountItems. Text from the run has its bytes repaired before it is escaped: the page goes through
 * ShowableText and Html, the JSON through ValidUtf8 and Json. Only the page shortens long lists;
 * the JSON writes them whole. Nothing is kept between calls, so they may come in any order.
 */
#include "report/report.h"

#include <cstdio>
#include <string_view>

namespace vantorel {

// The two links below spell this scheme out again, so all three literals have to change together.
const char kReportLinkScheme[] = "vantorel";
const char kOpenCopyLink[] = "vantorel:open-copy";
const char kOpenFolderLink[] = "vantorel:open-folder";

namespace {

// Long lists are cut here so that a run of thousands of failures still
// gives a page the panel opens at once.
constexpr size_t kListLimit = 200;

// U+FFFD encoded in UTF-8. It passes Utf8Length as a valid sequence of three bytes, so repairing
// text a second time changes nothing.
const char kReplacement[] = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at `i`, or 0.
size_t Utf8Length(const std::string& text, size_t i) {
  // The cast matters where char is signed: a byte such as 0xE4 would otherwise compare as negative
  // and pass for ASCII.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  size_t length = 0;
  // Only the second byte ever has a narrower range than 0x80 to 0xBF, and the lead byte decides
  // which. ED A0 80, a surrogate, fails because A0 is above the 0x9F allowed after ED.
  unsigned char min_second = 0x80, max_second = 0xBF;
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) min_second = 0xA0;  // overlong
    if (lead == 0xED) max_second = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) min_second = 0x90;
    // Keeps the result at or below U+10FFFF, the last code point.
    if (lead == 0xF4) max_second = 0x8F;
  } else {
    return 0;
  }
  // Has to come before the reads below: a sequence cut off by the end of the text counts as
  // invalid instead of being read past its end.
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < min_second || byte(i + 1) > max_second) return 0;
  for (size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

std::string ValidUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t length = Utf8Length(text, i);
    if (length == 0) {
      out += kReplacement;
      // Moves on by a single byte, so a valid character right after a broken one survives: E4
      // followed by "A" gives U+FFFD and then "A". The surrogate ED A0 80 gives three
      // replacements.
      ++i;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}

std::string Hex2(unsigned char c) {
  // Two digits and the terminator fit, since an unsigned char never needs more than two hex
  // digits.
  char buffer[4];
  std::snprintf(buffer, sizeof buffer, "%02X", c);
  return buffer;
}

// Escapes both kinds of quote, so the result also fits inside a quoted attribute value. Going
// through single chars is fine in UTF-8, because the bytes of longer sequences are all 0x80 or
// above and match none of the cases.
std::string Html(const std::string& text) {
  std::string out;
  for (char c : ShowableText(text)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Json(const std::string& text) {
  std::string out = "\"";
  for (char c : ValidUtf8(text)) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\u00" + Hex2(byte);
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// These keys go into the JSON without escaping, so they must stay free of quotes and backslashes.
// The switch has no default, which lets compilers warn about a kind that was added but not
// handled; the last return covers values outside the enumeration.
const char* KindKey(ItemKind kind) {
  switch (kind) {
    case ItemKind::kPage:
      return "page";
    case ItemKind::kStylesheet:
      return "stylesheet";
    case ItemKind::kScript:
      return "script";
    case ItemKind::kImage:
      return "image";
    case ItemKind::kBackground:
      return "background";
    case ItemKind::kFlash:
      return "flash";
    case ItemKind::kStylesheetImage:
      return "stylesheet_image";
    case ItemKind::kOther:
      return "other";
  }
  return "other";
}

const char* OutcomeKey(ItemOutcome outcome) {
  switch (outcome) {
    case ItemOutcome::kSaved:
      return "saved";
    case ItemOutcome::kFailed:
      return "failed";
    case ItemOutcome::kSkipped:
      return "skipped";
  }
  return "skipped";
}

const char* FailureKey(FailureClass failure) {
  switch (failure) {
    case FailureClass::kNone:
      return "none";
    case FailureClass::kSave:
      return "save";
    case FailureClass::kNetwork:
      return "network";
    case FailureClass::kTls:
      return "tls";
    case FailureClass::kServer:
      return "server";
  }
  return "none";
}

// The folder of the saved page, ending in "/".
std::string SaveFolder(const RunRecord& record) {
  // "/s/a.html" gives "/s/". A path without "/" gives an empty folder, and ShortPath then leaves
  // paths as they are.
  const size_t slash = record.save_path.rfind('/');
  return slash == std::string::npos ? std::string() : record.save_path.substr(0, slash + 1);
}

// A path below the save folder shown relative to it, the rest in full.
std::string ShortPath(const std::string& path, const std::string& folder) {
  // The folder ends in "/", so with "/s/" the path "/s/img/a.gif" becomes "img/a.gif" while
  // "/s2/a.gif" stays whole. The size test keeps a path equal to the folder from turning into an
  // empty string.
  if (!folder.empty() && path.compare(0, folder.size(), folder) == 0 && path.size() > folder.size()) {
    return path.substr(folder.size());
  }
  return path;
}

// Why an item is thought to need a login, in a few words.
std::string LoginWallReason(const RecordItem& item) {
  // The order decides which reason wins: a refusing status first, then an HTML content type, then
  // the item's own reason, and a general text last, so the result is never empty.
  if (item.http_status == 401 || item.http_status == 403) return "HTTP " + std::to_string(item.http_status);
  // Drops parameters: "text/html; charset=utf-8" becomes "text/html". Without ";" find returns
  // npos and substr keeps the whole text.
  std::string type = item.content_type.substr(0, item.content_type.find(';'));
  if (type.find("html") != std::string::npos) return "得到的是网页（" + type + "）";
  if (!item.reason.empty()) return item.reason;
  return "得到的是网页或登录页";
}

// Calls `each` with an index, and `each` appends the inside of that entry to the same `out`.
// Escaping is left to `each`; `list_class` is written as given.
template <typename Each>
void HtmlList(std::string& out, const char* list_class, size_t count, Each each) {
  out += "<ul class=\"";
  out += list_class;
  out += "\">";
  for (size_t i = 0; i < count && i < kListLimit; ++i) {
    out += "<li>";
    each(i);
    out += "</li>";
  }
  // With 250 entries, 200 are written and this line reports the other 50; with exactly 200 it is
  // left out.
  if (count > kListLimit)
    out += "<li class=\"more\">…… 另有 " + std::to_string(count - kListLimit) + " 项</li>";
  out += "</ul>";
}

// The pointers are dereferenced unchecked, so none may be null. With `login_reason` the text comes
// from LoginWallReason; otherwise an item with an empty reason gets no reason span.
void HtmlItems(std::string& out, const char* list_class, const std::vector<const RecordItem*>& items,
               bool login_reason) {
  HtmlList(out, list_class, items.size(), [&](size_t i) {
    const RecordItem& item = *items[i];
    out += "<span class=\"kind\">" + Html(KindName(item.kind)) + "</span> ";
    out += "<span class=\"url\">" + Html(item.address) + "</span>";
    const std::string reason = login_reason ? LoginWallReason(item) : item.reason;
    if (!reason.empty()) out += "<span class=\"reason\">" + Html(reason) + "</span>";
  });
}

// Writes nothing for an empty list, not even the heading. Only the paths are escaped, so `title`
// and `list_class` must be literals of the program.
void HtmlPaths(std::string& out, const char* title, const char* list_class,
               const std::vector<std::string>& paths, const std::string& folder) {
  if (paths.empty()) return;
  out += "<h3>";
  out += title;
  out += "</h3>";
  HtmlList(out, list_class, paths.size(),
           [&](size_t i) { out += "<span class=\"url\">" + Html(ShortPath(paths[i], folder)) + "</span>"; });
}

// The class names here must match those written by the renderer and the list helpers below and
// above. It is inserted into the style element unescaped.
const char kStyle[] =
    "body{font:12px/1.45 sans-serif;margin:8px;color:#222;background:#fff;word-wrap:break-word;"
    "overflow-wrap:anywhere}"
    "h1{font-size:15px;margin:0 0 6px}h2{font-size:13px;margin:12px 0 4px}"
    "h3{font-size:12px;margin:8px 0 2px;color:#444}"
    "ul{margin:0;padding-left:16px}li{margin:2px 0}"
    ".counts{list-style:none;padding:0}.counts li{display:inline-block;margin-right:8px}"
    ".counts b{font-size:14px}.failed b{color:#b00020}.login b{color:#b36b00}"
    ".url{font-family:monospace;font-size:11px}.kind{color:#555}"
    ".reason{display:block;color:#b00020}.page{color:#555;font-size:11px}"
    ".check{font-weight:bold;margin:12px 0 4px}.check.clean{color:#1b7f2a}.check.dirty{color:#b00020}"
    ".hint{background:#fff6df;border:1px solid #f0d58c;padding:4px 6px}"
    ".links a{display:block;margin:4px 0}.stopped{color:#b00020}";

}  // namespace

// Meant for display and not reversible: "%" itself is kept, so a byte 0x01 and the written text
// "%01" come out alike. Html calls this first, and the "%XX" it adds needs no further escaping.
std::string ShowableText(const std::string& text) {
  std::string out;
  for (char c : ValidUtf8(text)) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7F) {
      out += "%" + Hex2(byte);
    } else {
      out += c;
    }
  }
  return out;
}

ReportCounts CountItems(const RunRecord& record) {
  ReportCounts counts;
  for (const RecordItem& item : record.items) {
    switch (item.outcome) {
      case ItemOutcome::kSaved:
        ++counts.saved;
        break;
      case ItemOutcome::kFailed:
        ++counts.failed;
        break;
      case ItemOutcome::kSkipped:
        ++counts.skipped;
        break;
    }
    // Counted apart from the outcome, so a failed item behind a login adds to both totals and the
    // numbers may add up to more than the items.
    if (item.login_wall) ++counts.login_walls;
  }
  return counts;
}

// Counts requests, not hosts: 2 missing files, 1 outside file and 4 blocked requests to one host
// read as 3 files and 4 accesses.
std::string CopyCheckLine(const CopyCheckSummary& check) {
  return "副本离线检查：缺少 " + std::to_string(check.MissingCount()) + " 个文件，仍访问网络 " +
         std::to_string(check.blocked.size()) + " 次";
}

std::string KindName(ItemKind kind) {
  switch (kind) {
    case ItemKind::kPage:
      return "网页";
    case ItemKind::kStylesheet:
      return "样式表";
    case ItemKind::kScript:
      return "脚本";
    case ItemKind::kImage:
      return "图片";
    case ItemKind::kBackground:
      return "背景图片";
    case ItemKind::kFlash:
      return "Flash";
    case ItemKind::kStylesheetImage:
      return "样式表图片";
    case ItemKind::kOther:
      return "其它";
  }
  return "其它";
}

// A non-null `check` takes precedence, and `check_pending` is then ignored. Skipped items are
// neither counted nor listed on the page; the JSON has them.
std::string RenderReportHtml(const RunRecord& record, const CopyCheckSummary* check, bool check_pending) {
  const ReportCounts counts = CountItems(record);
  const std::string folder = SaveFolder(record);
  // Holds pointers into `record.items`, valid because the record is not changed during the call.
  // An item that failed and looks like a login wall lands in both lists.
  std::vector<const RecordItem*> failed, login_walls;
  for (const RecordItem& item : record.items) {
    if (item.outcome == ItemOutcome::kFailed) failed.push_back(&item);
    if (item.login_wall) login_walls.push_back(&item);
  }

  std::string out =
      "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>Vantorel "
      "运行报告</title><style>";
  out += kStyle;
  out += "</style></head><body><h1>运行报告</h1>";
  out += "<p class=\"page\" id=\"page-url\">" + Html(record.page_url) + "</p>";
  if (record.stopped) out += "<p class=\"stopped\" id=\"stopped\">运行已停止，副本不完整。</p>";
  out += "<ul class=\"counts\">";
  out += "<li id=\"count-saved\">已保存 <b>" + std::to_string(counts.saved) + "</b></li>";
  out += "<li id=\"count-failed\" class=\"failed\">失败 <b>" + std::to_string(counts.failed) + "</b></li>";
  out += "<li id=\"count-login\" class=\"login\">可能需要登录 <b>" + std::to_string(counts.login_walls) +
         "</b></li>";
  out += "</ul>";

  if (!failed.empty()) {
    out += "<h2>失败的文件</h2>";
    HtmlItems(out, "failed-items", failed, false);
  }
  if (!login_walls.empty()) {
    out += "<h2>可能需要登录</h2>";
    HtmlItems(out, "login-items", login_walls, true);
  }

  if (check) {
    // One operand must be a std::string here, since two string literals cannot be joined with "+".
    out += std::string("<p class=\"check ") + (check->Clean() ? "clean" : "dirty") + "\" id=\"check-line\">" +
           Html(CopyCheckLine(*check)) + "</p>";
    if (!check->page_loaded) out += "<p class=\"reason\">保存的网页打不开。</p>";
    if (check->timed_out) out += "<p class=\"reason\">检查到时仍在加载，结果可能不全。</p>";
    HtmlPaths(out, "缺少的文件", "missing-files", check->missing_files, folder);
    HtmlPaths(out, "保存文件夹以外的文件", "outside-files", check->outside_files, folder);
    if (!check->blocked.empty()) {
      out += "<h3>仍访问的网络地址</h3><ul class=\"blocked-hosts\">";
      // The map yields hosts in sorted order, and this summary is not subject to kListLimit.
      // Requests without a host are grouped under the empty key and get a label, as an empty span
      // would show nothing.
      for (const auto& [host, count] : check->blocked_by_host) {
        out += "<li><span class=\"url\">" + Html(host.empty() ? "（无主机）" : host) + "</span> " +
               std::to_string(count) + " 次</li>";
      }
      out += "</ul>";
      HtmlList(out, "blocked-requests", check->blocked.size(),
               [&](size_t i) { out += "<span class=\"url\">" + Html(check->blocked[i].url) + "</span>"; });
    }
    if (!check->script_errors.empty()) {
      out += "<h3>脚本错误</h3>";
      HtmlList(out, "script-errors", check->script_errors.size(),
               [&](size_t i) { out += "<span class=\"url\">" + Html(check->script_errors[i]) + "</span>"; });
    }
  } else {
    out += std::string("<p class=\"check\" id=\"check-line\">副本离线检查：") +
           (check_pending ? "正在检查……" : "未进行") + "</p>";
  }

  // Depends on the item counts alone, so the hint appears whether or not the copy check has run.
  if (counts.login_walls > 0) {
    out +=
        "<p class=\"hint\" "
        "id=\"login-hint\">有的文件可能要登录后才能下载：请点“网站登录”，在登录窗口里登录该网站，"
        "关闭登录窗口后再下载一次。</p>";
  }
  out += "<p class=\"links\"><a id=\"open-copy\" href=\"";
  out += kOpenCopyLink;
  out += "\">在默认浏览器中打开副本</a><a id=\"open-folder\" href=\"";
  out += kOpenFolderLink;
  out += "\">打开副本所在文件夹</a></p></body></html>";
  return out;
}

// The punctuation is written by hand, so each new field needs its own comma. Every text of the run
// goes through Json; numbers, booleans and the fixed enum keys are written bare.
std::string RenderReportJson(const RunRecord& record, const CopyCheckSummary* check) {
  const ReportCounts counts = CountItems(record);
  std::string out = "{\n  \"version\": 1,\n";
  out += "  \"page_url\": " + Json(record.page_url) + ",\n";
  out += "  \"save_path\": " + Json(record.save_path) + ",\n";
  out += std::string("  \"stopped\": ") + (record.stopped ? "true" : "false") + ",\n";
  out += "  \"counts\": {\"saved\": " + std::to_string(counts.saved) +
         ", \"failed\": " + std::to_string(counts.failed) +
         ", \"skipped\": " + std::to_string(counts.skipped) +
         ", \"login_walls\": " + std::to_string(counts.login_walls) + "},\n";
  out += "  \"items\": [";
  for (size_t i = 0; i < record.items.size(); ++i) {
    const RecordItem& item = record.items[i];
    // The separator precedes each entry, which avoids a trailing comma that JSON does not allow.
    out += i == 0 ? "\n" : ",\n";
    out += "    {\"address\": " + Json(item.address) + ", \"kind\": \"" + KindKey(item.kind) +
           "\", \"phase\": " + Json(item.phase) + ", \"local_path\": " + Json(item.local_path) +
           ", \"http_status\": " + std::to_string(item.http_status) +
           ", \"content_type\": " + Json(item.content_type) + ", \"bytes\": " + std::to_string(item.bytes) +
           ", \"outcome\": \"" + OutcomeKey(item.outcome) + "\", \"reason\": " + Json(item.reason) +
           ", \"failure\": \"" + FailureKey(item.failure) +
           "\", \"login_wall\": " + (item.login_wall ? "true" : "false") + "}";
  }
  // An empty list closes on the same line as "[]".
  out += record.items.empty() ? "],\n" : "\n  ],\n";
  // Closes the outer object itself, so everything after this line may dereference `check`.
  if (!check) return out + "  \"check\": null\n}\n";

  const auto strings = [](const std::vector<std::string>& list) {
    std::string text = "[";
    for (size_t i = 0; i < list.size(); ++i) text += (i ? ", " : "") + Json(list[i]);
    return text + "]";
  };
  out += "  \"check\": {\n";
  out += std::string("    \"page_loaded\": ") + (check->page_loaded ? "true" : "false") + ",\n";
  out += std::string("    \"timed_out\": ") + (check->timed_out ? "true" : "false") + ",\n";
  out += "    \"missing_count\": " + std::to_string(check->MissingCount()) + ",\n";
  out += "    \"network_requests\": " + std::to_string(check->blocked.size()) + ",\n";
  out += "    \"missing_files\": " + strings(check->missing_files) + ",\n";
  out += "    \"outside_files\": " + strings(check->outside_files) + ",\n";
  out += "    \"blocked_requests\": [";
  for (size_t i = 0; i < check->blocked.size(); ++i) {
    out += (i ? ", " : "") + std::string("{\"url\": ") + Json(check->blocked[i].url) +
           ", \"host\": " + Json(check->blocked[i].host) + "}";
  }
  out += "],\n    \"blocked_by_host\": {";
  // A map walk has no index to test, so a flag tells when the comma is due. A missing host appears
  // here as the key "".
  bool first = true;
  for (const auto& [host, count] : check->blocked_by_host) {
    out += (first ? "" : ", ") + Json(host) + ": " + std::to_string(count);
    first = false;
  }
  out += "},\n    \"script_errors\": " + strings(check->script_errors) + "\n  }\n}\n";
  return out;
}

}  // namespace vantorel
