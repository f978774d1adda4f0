#include "run/resource_phases.h"

#include <set>
#include <vector>

#include "localise/link_rewrite.h"
#include "localise/page_localise.h"
#include "localise/script_localise.h"
#include "paths/link_kind.h"
#include "paths/local_path.h"
#include "run/local_names.h"
#include "run/run_state.h"
#include "run/saving.h"
#include "scan/background_collector.h"
#include "scan/base_href.h"
#include "scan/css_collectors.h"
#include "scan/extra_collectors.h"
#include "scan/flash_collector.h"
#include "scan/tag_collectors.h"
#include "services/file_store.h"
#include "services/text.h"
#include "state/status.h"

namespace vantorel {

namespace {

using List = std::vector<std::string>;

void Status(RunState& state, const std::string& message) {
  NotePhaseLine(state, message);
  AppendStatus(state.control.host, message);
}

// Records what a stylesheet collector found in the paired run lists. A link
// that names no file keeps only its chunk, so a later duplicate is skipped
// as before, but it is neither fetched nor rewritten.
void TakeCssLinks(RunState& state, const FoundLinks& found, List& links, List& urls, List& url_list) {
  for (const FoundLink& link : found) {
    if (!NamesAFile(link.raw)) {
      state.found.seen_links.Append(link.chunk);
      continue;
    }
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
  Status(state, "开始下载JS文件...");
  for (const std::string& address : script_list) {
    if (StopRequested(state)) return false;
    SavedScript saved = SaveScript(state, address);
    std::string& script_text = saved.text;
    const std::string& script_path = saved.path;

    Status(state, "---->开始下载JS文件内的CSS文件...");
    const CodePage script_cp = DetectCodePage(script_text);
    List script_css;
    TakeFoundLinks(state, CollectStylesheetLinks(script_text, script_cp, ctx, state.found.seen_links),
                   state.found.page_links, script_css);
    if (!script_css.empty()) {
      if (!DownloadStylesheets(state, script_css, out.css_texts, true)) return false;
      out.css_list.insert(out.css_list.end(), script_css.begin(), script_css.end());
      script_text = LocaliseScriptText(
          script_text, script_cp, PageLinkReplacements(ctx, LocalNamesOf(state), state.found.page_links));
      RewriteSavedFile(state, script_path, script_text);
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

// Letter case folded, as links are matched when the texts are rewritten.
std::string Folded(const std::string& link) {
  std::string out(link);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

ItemKind RecordKindOf(ExtraKind kind) {
  switch (kind) {
    case ExtraKind::kImage:
      return ItemKind::kImage;
    case ExtraKind::kStylesheet:
      return ItemKind::kStylesheet;
    case ExtraKind::kOther:
      break;
  }
  return ItemKind::kOther;
}

// The phase after the stylesheet images: what the classic collectors do not
// take (icons, preloads, srcset, media, SVG references, style attributes,
// @import in every form and at every depth, with the url() resources of
// every stylesheet). An address already saved in this run is not fetched
// again, and a stylesheet is read once, so an import cycle ends. Its lines
// appear only once there is something to download. Stylesheets found here
// join `css_list` (and their saved texts `css_texts`) to be localised.
bool RunExtraPhase(RunState& state, const std::string& page_text, List& css_list, List& css_texts) {
  const ScanContext ctx = ScanContextOf(state);
  RunFindings& found = state.found;
  bool opened = false;
  auto saved = [&](const std::string& address) { return HasLocalPath(state, address); };
  auto download = [&](const ExtraLink& link) {
    if (!opened) {
      Status(state, "开始下载其它资源：");
      opened = true;
    }
    state.saving.kind = RecordKindOf(link.kind);
    Status(state, ItemLine(link.address, FetchAndSave(state, link.address)));
    return !StopRequested(state);
  };
  std::set<std::string> stylesheets;
  for (const std::string& sheet : css_list) stylesheets.insert(NormalisedAddress(sheet));
  // A stylesheet not read yet is fetched (unless saved already) and queued.
  auto take_stylesheet = [&](const ExtraLink& link) {
    if (!stylesheets.insert(NormalisedAddress(link.address)).second) return true;
    if (!saved(link.address) && !download(link)) return false;
    css_list.push_back(link.address);
    css_texts.push_back(ReadBackText(state, link.address));
    return true;
  };

  for (const ExtraLink& link : CollectPageExtras(page_text, DetectCodePage(page_text), ctx)) {
    found.page_links.push_back(link.raw);
    if (link.kind == ExtraKind::kStylesheet) {
      if (!take_stylesheet(link)) return false;
    } else if (!saved(link.address) && !download(link)) {
      return false;
    }
  }

  // A link text the classic collectors recorded keeps the file it was
  // recorded for, in every stylesheet, as it always did.
  std::set<std::string> recorded;
  for (const List* links : {&found.css_image_links, &found.css_import_links}) {
    for (const std::string& raw : *links) recorded.insert(Folded(raw));
  }
  for (size_t i = 0; i < css_list.size(); ++i) {
    const std::string sheet = css_list[i];
    const std::string text = css_texts[i];
    for (const ExtraLink& link : CollectStylesheetLinksAll(text, DetectCodePage(text), sheet, ctx)) {
      if (!recorded.insert(Folded(link.raw)).second) continue;
      if (link.kind == ExtraKind::kStylesheet) {
        found.css_import_links.push_back(link.raw);
        found.css_import_urls.push_back(link.address);
        if (!take_stylesheet(link)) return false;
      } else {
        found.css_image_links.push_back(link.raw);
        found.css_image_urls.push_back(link.address);
        if (!saved(link.address) && !download(link)) return false;
      }
    }
  }
  return !StopRequested(state);
}

}  // namespace

void TakeFoundLinks(RunState& state, const FoundLinks& found, List& raw_links, List& urls) {
  for (const FoundLink& link : found) {
    // A link that names no file still counts as seen.
    state.found.seen_links.Append(link.chunk);
    if (!NamesAFile(link.raw)) continue;
    if (link.page_link) raw_links.push_back(link.raw);
    urls.push_back(link.address);
  }
}

void RunResourcePhases(RunState& state) {
  // Read back below its folder like every other saved file: no symlink is
  // followed there.
  const PathBelow page_file = SplitSavePath(state.settings.save_path);
  std::string page_bytes;
  ReadFileBelow(page_file.root, page_file.name, &page_bytes);
  const std::string page_text = TextFromBytes(page_bytes);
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
  // Code shown on the page (url( in a sample) is no background.
  TakeFoundLinks(state,
                 CollectBackgroundImages(TextWithoutCodeSamples(page_text), page_cp, ctx, found.seen_links),
                 found.page_links, background_list);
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

  if (!state.settings.classic && !RunExtraPhase(state, page_text, css_list, css_texts)) return;

  LocaliseSavedFiles(state, css_list);
  Status(state, "所有本地化文件完成！");
}

}  // namespace vantorel
