// The report shown after a run: counts, failed and suspicious items and the
// copy check, as an HTML page for the window's side panel and as JSON for
// the command line's --report file.
#pragma once

#include <string>

#include "report/copy_check_summary.h"
#include "state/run_record.h"

namespace vantorel {

// Links of the report page the window handles itself.
extern const char kReportLinkScheme[];  // "vantorel"
extern const char kOpenCopyLink[];      // "vantorel:open-copy"
extern const char kOpenFolderLink[];    // "vantorel:open-folder"

struct ReportCounts {
  size_t saved = 0;
  size_t failed = 0;
  size_t skipped = 0;
  size_t login_walls = 0;  // among saved and failed items
};

ReportCounts CountItems(const RunRecord& record);

// "副本离线检查：缺少 N 个文件，仍访问网络 M 次"
std::string CopyCheckLine(const CopyCheckSummary& check);

// The Chinese name of an item kind ("图片", "样式表" ...).
std::string KindName(ItemKind kind);

// A whole HTML document in UTF-8. `check` may be null: the check has not
// run, or is still running when `check_pending`; the page says which.
// Every text from the run is escaped.
std::string RenderReportHtml(const RunRecord& record, const CopyCheckSummary* check,
                             bool check_pending = false);

// The record and the check as one JSON object (docs/report-schema.md);
// `check` null gives "check": null.
std::string RenderReportJson(const RunRecord& record, const CopyCheckSummary* check);

// Makes `text` safe to show: invalid UTF-8 bytes become U+FFFD and control
// bytes other than tab and line ends are written as %XX.
std::string ShowableText(const std::string& text);

}  // namespace vantorel
