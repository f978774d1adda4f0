#include "localise/page_localise.h"

#include "localise/link_rewrite.h"
#include "paths/local_path.h"
#include "run/run_host.h"
#include "run/run_state.h"
#include "run/status.h"
#include "scan/text_between.h"
#include "services/file_store.h"
#include "services/text.h"

namespace vantorel {

namespace {

constexpr char kStartLocalising[] = "开始本地化文件： ";

// Removes the tag that starts with `opening` (up to its ">") wherever it
// occurs, letter case ignored.
std::string RemoveTag(const std::string& text, std::string_view opening, CodePage cp) {
  if (!Contains(text, opening, true, cp)) return text;
  const std::string tag = TextBetween(text, opening, ">", true, cp);
  return ReplaceAll(text, tag, "", false, cp);
}

// Stylesheet links: image links, then import links, each raw link paired with
// the web form of its address. Links holding "*" are left as written.
std::vector<LinkReplacement> StylesheetLinkForms(RunState& state) {
  std::vector<LinkReplacement> out;
  auto add = [&](const std::vector<std::string>& raws, const std::vector<std::string>& urls) {
    for (size_t i = 0; i < raws.size() && i < urls.size(); ++i) {
      const std::string& raw = raws[i];
      if (raw.empty() || Contains(raw, "*", false, DetectCodePage(raw))) continue;
      out.push_back({raw, ToWebSlashes(MapLocalPath(state, urls[i]))});
    }
  };
  add(state.css_image_links, state.css_image_urls);
  add(state.css_import_links, state.css_import_urls);
  return out;
}

}  // namespace

void LocalisePage(RunState& state, const std::vector<std::string>& stylesheet_urls) {
  const std::string page_path = state.host ? state.host->SaveFilePath() : std::string();
  AppendStatus(state, kStartLocalising + page_path);
  std::string page = TextFromBytes(ReadWholeFile(page_path));
  const CodePage page_cp = DetectCodePage(page);
  page = ReplaceLinksOnePass(page, PageLinkReplacements(state, state.page_links), page_cp);
  page = NormaliseLineEnds(page);
  // Without its base tag the page's links are taken relative to its own
  // folder, where the local copies are.
  if (!state.base_href.empty()) {
    page = RemoveTag(page, "<base ", page_cp);
    page = RemoveTag(page, "</base", page_cp);
  }
  page = RemoveEmptyLines(page);
  WriteWholeFile(page_path, BytesFromText(page));

  if (stylesheet_urls.empty()) return;
  const std::vector<LinkReplacement> forms = StylesheetLinkForms(state);
  // The same forms behind "../", for stylesheets saved in a folder below
  // SaveDir.
  std::vector<LinkReplacement> forms_up = forms;
  for (LinkReplacement& form : forms_up) form.local = "../" + form.local;

  for (const std::string& url : stylesheet_urls) {
    const std::string local = MapLocalPath(state, url);
    const std::string path = state.save_dir + local;
    AppendStatus(state, kStartLocalising + path);
    std::string sheet = TextFromBytes(ReadWholeFile(path));
    const bool below_save_dir = local.find('/') != std::string::npos;
    sheet = ReplaceLinksOnePass(sheet, below_save_dir ? forms_up : forms, DetectCodePage(sheet));
    sheet = RemoveEmptyLines(NormaliseLineEnds(sheet));
    WriteWholeFile(path, BytesFromText(sheet));
  }
}

}  // namespace vantorel
