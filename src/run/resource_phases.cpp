#include "run/resource_phases.h"

#include <vector>

#include "localise/link_rewrite.h"
#include "localise/page_localise.h"
#include "localise/script_localise.h"
#include "paths/local_path.h"
#include "run/run_state.h"
#include "scan/background_collector.h"
#include "scan/base_href.h"
#include "scan/css_collectors.h"
#include "scan/flash_collector.h"
#include "scan/tag_collectors.h"
#include "services/file_store.h"
#include "services/text.h"
#include "state/status.h"

namespace vantorel {

namespace {

using List = std::vector<std::string>;

constexpr char kStartLocalising[] = "开始本地化文件： ";

void Status(const RunState& state, const std::string& message) { AppendStatus(state.control.host, message); }

// Records what a stylesheet collector found in the paired run lists.
void TakeCssLinks(RunState& state, const FoundLinks& found, List& links, List& urls, List& url_list) {
  for (const FoundLink& link : found) {
    links.push_back(link.raw);
    urls.push_back(link.address);
    url_list.push_back(link.address);
    state.found.seen_links.Append(link.chunk);
  }
}

// Downloads each address of `list` with an item line; false once a stop has
// been requested (the caller then ends the phases).
bool DownloadAll(RunState& state, const List& list) {
  for (const std::string& address : list) {
    if (StopRequested(state)) return false;
    Status(state, ItemLine(address, FetchAndSave(state, address)));
  }
  return !StopRequested(state);
}

// Downloads stylesheets, keeping each one's saved text beside its address.
bool DownloadStylesheets(RunState& state, const List& addresses, List& texts, bool nested) {
  for (const std::string& address : addresses) {
    if (StopRequested(state)) return false;
    FetchResult result = FetchAndSave(state, address);
    texts.push_back(ReadBackText(state, address));
    Status(state, nested ? NestedItemLine(address, result) : ItemLine(address, result));
  }
  return !StopRequested(state);
}

struct ScriptPhaseResult {
  List css_list;   // stylesheets named in scripts, over all scripts
  List css_texts;  // their saved texts, position by position
};

// Downloads every script, the stylesheets and images that it names, and
// rewrites a script whose stylesheets were downloaded to point at the local
// copies. Every script that names new stylesheets gets its own sub-phase, so
// the stylesheets of all scripts are downloaded and scanned later.
bool RunScriptPhase(RunState& state, const List& script_list, ScriptPhaseResult& out) {
  const ScanContext ctx = ScanContextOf(state);
  const int32_t layout = state.settings.layout;
  Status(state, "开始下载JS文件...");
  for (const std::string& address : script_list) {
    if (StopRequested(state)) return false;
    FetchResult fetched = Fetch(address, &state.control.stop_requested);
    std::string script_text = TextFromBytes(fetched.body);
    const std::string local = LocalPathOf(address, layout);
    const std::string script_path = state.settings.save_dir + local;
    EnsureSaveFolder(state, local);
    WriteWholeFile(script_path, script_text);
    AddMappingEntry(state, address, script_path);
    RecordItemOf(state, address, script_path, fetched);
    state.found.downloaded_scripts.push_back(script_path);
    Status(state, ItemLine(address, fetched));

    Status(state, "---->开始下载JS文件内的CSS文件...");
    const CodePage script_cp = DetectCodePage(script_text);
    List script_css;
    TakeFoundLinks(state, CollectStylesheetLinks(script_text, script_cp, ctx, state.found.seen_links),
                   state.found.page_links, script_css);
    if (!script_css.empty()) {
      if (!DownloadStylesheets(state, script_css, out.css_texts, true)) return false;
      out.css_list.insert(out.css_list.end(), script_css.begin(), script_css.end());
      script_text = LocaliseScriptText(script_text, script_cp,
                                       PageLinkReplacements(ctx, layout, state.found.page_links));
      WriteWholeFile(script_path, script_text);
    }

    Status(state, "---->开始下载JS文件内的图片...");
    List script_images;
    TakeFoundLinks(state,
                   CollectImageLinks(script_text, DetectCodePage(script_text), ctx, state.found.seen_links),
                   state.found.script_image_links, script_images);
    for (const std::string& image : script_images) {
      if (StopRequested(state)) return false;
      Status(state, NestedItemLine(image, FetchAndSave(state, image)));
    }
  }
  return !StopRequested(state);
}

}  // namespace

std::string ItemLine(const std::string& address, const FetchResult& result) {
  return result.ok ? address + " 下载完成！" : address + " 下载失败：" + result.reason;
}

std::string NestedItemLine(const std::string& address, const FetchResult& result) {
  return result.ok ? "---->" + address + "下载完成！" : "---->" + address + "下载失败：" + result.reason;
}

std::string SavedPathOf(const RunState& state, const std::string& address) {
  return state.settings.save_dir + LocalPathOf(address, state.settings.layout);
}

void EnsureSaveFolder(RunState& state, const std::string& local_path) {
  if (state.settings.layout != kByWebPath) return;
  const std::string folder = FolderOfLocalPath(local_path);
  if (folder.empty() || !state.found.created_folders.insert(folder).second) return;
  CreateFolder(state.settings.save_dir + folder + "/");
}

void RecordItemOf(RunState& state, const std::string& address, const std::string& path,
                  const FetchResult& result) {
  RecordItem item;
  item.address = MaskCredentials(address);
  item.local_path = path;
  item.http_status = result.status;
  item.content_type = result.content_type;
  item.bytes = result.bytes;
  item.outcome = result.ok ? ItemOutcome::kSaved : ItemOutcome::kFailed;
  item.reason = result.reason;
  item.failure = result.failure;
  state.record.items.push_back(std::move(item));
}

void AddMappingEntry(RunState& state, const std::string& source, const std::string& save_path) {
  state.found.mapping_log += MappingEntry(source, save_path);
}

FetchResult FetchAndSave(RunState& state, const std::string& address) {
  const std::string local = LocalPathOf(address, state.settings.layout);
  const std::string path = state.settings.save_dir + local;
  FetchResult result = Fetch(address, &state.control.stop_requested);
  EnsureSaveFolder(state, local);
  WriteWholeFile(path, result.body);
  AddMappingEntry(state, address, path);
  RecordItemOf(state, address, path, result);
  return result;
}

std::string ReadBackText(const RunState& state, const std::string& address) {
  return TextFromBytes(ReadWholeFile(SavedPathOf(state, address)));
}

void TakeFoundLinks(RunState& state, const FoundLinks& found, List& raw_links, List& urls) {
  for (const FoundLink& link : found) {
    if (link.page_link) raw_links.push_back(link.raw);
    urls.push_back(link.address);
    state.found.seen_links.Append(link.chunk);
  }
}

void LocaliseSavedFiles(RunState& state, const List& stylesheet_urls) {
  const ScanContext ctx = ScanContextOf(state);
  const RunSettings& settings = state.settings;
  const RunFindings& found = state.found;

  const std::string& page_path = settings.save_path;
  Status(state, kStartLocalising + page_path);
  std::string page = TextFromBytes(ReadWholeFile(page_path));
  page = LocalisePageText(page, DetectCodePage(page),
                          PageLinkReplacements(ctx, settings.layout, found.page_links),
                          !found.base_href.empty());
  WriteWholeFile(page_path, BytesFromText(page));

  if (!stylesheet_urls.empty()) {
    const StylesheetForms forms =
        StylesheetLinkForms(settings.layout, found.css_image_links, found.css_image_urls,
                            found.css_import_links, found.css_import_urls);
    for (const std::string& url : stylesheet_urls) {
      const std::string local = LocalPathOf(url, settings.layout);
      const std::string path = settings.save_dir + local;
      Status(state, kStartLocalising + path);
      std::string sheet = TextFromBytes(ReadWholeFile(path));
      sheet = LocaliseStylesheetText(sheet, DetectCodePage(sheet), local, forms);
      WriteWholeFile(path, BytesFromText(sheet));
    }
  }

  if (found.downloaded_scripts.empty()) return;
  // Scripts write their links into the page, so they get the page's forms.
  const std::vector<LinkReplacement> forms =
      PageLinkReplacements(ctx, settings.layout, found.script_image_links);
  for (const std::string& path : found.downloaded_scripts) {
    Status(state, kStartLocalising + path);
    std::string script = TextFromBytes(ReadWholeFile(path));
    script = LocaliseScriptText(script, DetectCodePage(script), forms);
    WriteWholeFile(path, BytesFromText(script));
  }
}

void RunResourcePhases(RunState& state) {
  const std::string page_text = TextFromBytes(ReadWholeFile(state.settings.save_path));
  const CodePage page_cp = DetectCodePage(page_text);
  state.found.base_href = FindBaseHref(page_text, page_cp);
  const ScanContext ctx = ScanContextOf(state);
  RunFindings& found = state.found;

  List css_list, script_list, image_list, background_list, flash_list;
  Status(state, "开始获取CSS文件地址，如果网页较大，请耐心等待！");
  TakeFoundLinks(state, CollectStylesheetLinks(page_text, page_cp, ctx, found.seen_links), found.page_links,
                 css_list);
  Status(state, "开始获取JS文件地址，如果网页较大，请耐心等待！");
  TakeFoundLinks(state, CollectScriptLinks(page_text, page_cp, ctx, found.seen_links), found.page_links,
                 script_list);
  Status(state, "开始获取IMG文件地址，如果网页较大，请耐心等待！");
  TakeFoundLinks(state, CollectImageLinks(page_text, page_cp, ctx, found.seen_links), found.page_links,
                 image_list);
  Status(state, "开始获取CSS背景图片地址，如果网页较大，请耐心等待！");
  TakeFoundLinks(state, CollectBackgroundImages(page_text, page_cp, ctx, found.seen_links), found.page_links,
                 background_list);
  Status(state, "开始获取SWF文件地址，如果网页较大，请耐心等待！");
  TakeFoundLinks(state, CollectFlashLinks(page_text, page_cp, ctx, found.seen_links), found.page_links,
                 flash_list);

  ScriptPhaseResult scripts;
  if (!RunScriptPhase(state, script_list, scripts)) return;

  Status(state, "开始下载CSS文件...");
  List css_texts;
  if (!DownloadStylesheets(state, css_list, css_texts, false)) return;

  Status(state, "开始下载CSS文件内载入的CSS文件...");
  List import_list, import_texts;
  auto collect_imports = [&](const std::string& css_text, const std::string& css_address) {
    TakeCssLinks(state,
                 CollectCssImports(css_text, DetectCodePage(css_text), css_address, ctx, found.seen_links),
                 found.css_import_links, found.css_import_urls, import_list);
  };
  for (size_t i = 0; i < scripts.css_list.size(); ++i)
    collect_imports(scripts.css_texts[i], scripts.css_list[i]);
  for (size_t i = 0; i < css_list.size(); ++i) collect_imports(css_texts[i], css_list[i]);
  if (!DownloadStylesheets(state, import_list, import_texts, false)) return;
  css_list.insert(css_list.end(), scripts.css_list.begin(), scripts.css_list.end());
  css_list.insert(css_list.end(), import_list.begin(), import_list.end());
  css_texts.insert(css_texts.end(), scripts.css_texts.begin(), scripts.css_texts.end());
  css_texts.insert(css_texts.end(), import_texts.begin(), import_texts.end());

  Status(state, "开始下载IMG图片...");
  if (!DownloadAll(state, image_list)) return;
  Status(state, "开始下载网页背景图片...");
  if (!DownloadAll(state, background_list)) return;
  Status(state, "开始下载SWF文件...");
  if (!DownloadAll(state, flash_list)) return;

  Status(state, "开始下载CSS文件内背景图片...");
  for (size_t i = 0; i < css_list.size(); ++i) {
    List css_images;
    TakeCssLinks(
        state,
        CollectCssImages(css_texts[i], DetectCodePage(css_texts[i]), css_list[i], ctx, found.seen_links),
        found.css_image_links, found.css_image_urls, css_images);
    if (!DownloadAll(state, css_images)) return;
  }

  LocaliseSavedFiles(state, css_list);
  Status(state, "所有本地化文件完成！");
}

}  // namespace vantorel
