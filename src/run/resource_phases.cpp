#include "run/resource_phases.h"

#include <vector>

#include "localise/link_rewrite.h"
#include "localise/page_localise.h"
#include "localise/script_localise.h"
#include "paths/local_path.h"
#include "run/run_host.h"
#include "run/run_state.h"
#include "run/status.h"
#include "scan/background_collector.h"
#include "scan/base_href.h"
#include "scan/css_collectors.h"
#include "scan/flash_collector.h"
#include "scan/tag_collectors.h"
#include "services/file_store.h"
#include "services/text.h"

namespace vantorel {

namespace {

using List = std::vector<std::string>;

// Downloads each address of `list` with an item line; false once a stop has
// been requested (the caller then ends the phases).
bool DownloadAll(RunState& state, const List& list) {
  for (const std::string& address : list) {
    if (StopRequested(state)) return false;
    AppendStatus(state, ItemLine(address, FetchAndSave(state, address)));
  }
  return !StopRequested(state);
}

// Downloads stylesheets, keeping each one's saved text beside its address.
bool DownloadStylesheets(RunState& state, const List& addresses, List& texts, bool nested) {
  for (const std::string& address : addresses) {
    if (StopRequested(state)) return false;
    FetchResult result = FetchAndSave(state, address);
    texts.push_back(ReadBackText(state, address));
    AppendStatus(state, nested ? NestedItemLine(address, result) : ItemLine(address, result));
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
  AppendStatus(state, "开始下载JS文件...");
  for (const std::string& address : script_list) {
    if (StopRequested(state)) return false;
    FetchResult fetched = Fetch(address, &state.stop_requested);
    std::string script_text = TextFromBytes(fetched.body);
    const std::string script_path = state.save_dir + MapLocalPath(state, address);
    WriteWholeFile(script_path, script_text);
    AddMappingEntry(state, address, script_path);
    state.downloaded_scripts.push_back(script_path);
    AppendStatus(state, ItemLine(address, fetched));

    AppendStatus(state, "---->开始下载JS文件内的CSS文件...");
    List script_css;
    CollectStylesheetLinks(state, script_text, script_css);
    if (!script_css.empty()) {
      if (!DownloadStylesheets(state, script_css, out.css_texts, true)) return false;
      out.css_list.insert(out.css_list.end(), script_css.begin(), script_css.end());
      const CodePage cp = DetectCodePage(script_text);
      script_text = ReplaceLinksOnePass(script_text, PageLinkReplacements(state, state.page_links), cp);
      script_text = NormaliseLineEnds(script_text);
      WriteWholeFile(script_path, script_text);
    }

    AppendStatus(state, "---->开始下载JS文件内的图片...");
    List script_images;
    CollectScriptImageLinks(state, script_text, script_images);
    for (const std::string& image : script_images) {
      if (StopRequested(state)) return false;
      AppendStatus(state, NestedItemLine(image, FetchAndSave(state, image)));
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

FetchResult FetchAndSave(RunState& state, const std::string& address) {
  const std::string path = state.save_dir + MapLocalPath(state, address);
  FetchResult result = Fetch(address, &state.stop_requested);
  WriteWholeFile(path, result.body);
  AddMappingEntry(state, address, path);
  return result;
}

std::string ReadBackText(RunState& state, const std::string& address) {
  return TextFromBytes(ReadWholeFile(state.save_dir + MapLocalPath(state, address)));
}

void RunResourcePhases(RunState& state) {
  const std::string page_text = TextFromBytes(ReadWholeFile(state.host->SaveFilePath()));
  FindBaseHref(state, page_text);

  List css_list, script_list, image_list, background_list, flash_list;
  AppendStatus(state, "开始获取CSS文件地址，如果网页较大，请耐心等待！");
  CollectStylesheetLinks(state, page_text, css_list);
  AppendStatus(state, "开始获取JS文件地址，如果网页较大，请耐心等待！");
  CollectScriptLinks(state, page_text, script_list);
  AppendStatus(state, "开始获取IMG文件地址，如果网页较大，请耐心等待！");
  CollectImageLinks(state, page_text, image_list);
  AppendStatus(state, "开始获取CSS背景图片地址，如果网页较大，请耐心等待！");
  CollectBackgroundImages(state, page_text, background_list);
  AppendStatus(state, "开始获取SWF文件地址，如果网页较大，请耐心等待！");
  CollectFlashLinks(state, page_text, flash_list);

  ScriptPhaseResult scripts;
  if (!RunScriptPhase(state, script_list, scripts)) return;

  AppendStatus(state, "开始下载CSS文件...");
  List css_texts;
  if (!DownloadStylesheets(state, css_list, css_texts, false)) return;

  AppendStatus(state, "开始下载CSS文件内载入的CSS文件...");
  List import_list, import_texts;
  for (size_t i = 0; i < scripts.css_list.size(); ++i) {
    CollectCssImports(state, scripts.css_texts[i], scripts.css_list[i], import_list);
  }
  for (size_t i = 0; i < css_list.size(); ++i) {
    CollectCssImports(state, css_texts[i], css_list[i], import_list);
  }
  if (!DownloadStylesheets(state, import_list, import_texts, false)) return;
  css_list.insert(css_list.end(), scripts.css_list.begin(), scripts.css_list.end());
  css_list.insert(css_list.end(), import_list.begin(), import_list.end());
  css_texts.insert(css_texts.end(), scripts.css_texts.begin(), scripts.css_texts.end());
  css_texts.insert(css_texts.end(), import_texts.begin(), import_texts.end());

  AppendStatus(state, "开始下载IMG图片...");
  if (!DownloadAll(state, image_list)) return;
  AppendStatus(state, "开始下载网页背景图片...");
  if (!DownloadAll(state, background_list)) return;
  AppendStatus(state, "开始下载SWF文件...");
  if (!DownloadAll(state, flash_list)) return;

  AppendStatus(state, "开始下载CSS文件内背景图片...");
  for (size_t i = 0; i < css_list.size(); ++i) {
    List css_images;
    CollectCssImages(state, css_texts[i], css_list[i], css_images);
    if (!DownloadAll(state, css_images)) return;
  }

  LocalisePage(state, css_list);
  LocaliseScripts(state);
  AppendStatus(state, "所有本地化文件完成！");
}

}  // namespace vantorel
