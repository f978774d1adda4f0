#include "reference/scan/css_collectors.h"

#include "reference/paths/url_resolve.h"
#include "reference/run/run_state.h"
#include "scan/text_between.h"
#include "services/text.h"

namespace vantorel::reference {

namespace {

constexpr std::string_view kQuote = "\"";
constexpr std::string_view kUrlMarker = "url(\"";

// What tells the import collector and the image collector apart: the unit the
// statement pass cuts out, and the paired run lists the links go to.
struct CssUnitTable {
  std::string_view left;   // "@import" or "{"
  std::string_view right;  // ";" or "}"
  std::vector<std::string> RunState::*links;
  std::vector<std::string> RunState::*urls;
};

constexpr CssUnitTable kImportTable{"@import", ";", &RunState::css_import_links, &RunState::css_import_urls};
constexpr CssUnitTable kImageTable{"{", "}", &RunState::css_image_links, &RunState::css_image_urls};

// The stylesheet's folder address: everything up to and including its last
// "/", empty when it has none.
std::string StylesheetFolder(std::string_view css_address) {
  CodePage cp = DetectCodePage(css_address);
  long slash = FindReverse(css_address, "/", false, cp);
  return slash == kNotFound ? std::string() : TextLeft(css_address, slash);
}

// Link pass: takes every url("...") chunk of `buffer` that the run has not
// seen yet into the paired run lists and `url_list`.
void TakeUrlChunks(RunState& state, std::string buffer, CodePage cp, std::string_view base_dir,
                   const CssUnitTable& table, std::vector<std::string>& url_list) {
  while (true) {
    long marker_at = Find(buffer, kUrlMarker, true, cp);
    if (marker_at == kNotFound) break;
    if (Find(buffer, kQuote, false, cp, marker_at + TextLength(kUrlMarker)) == kNotFound) {
      buffer = TextLeft(buffer, marker_at - 1);
      break;
    }
    std::string chunk = TextBetween(buffer, kUrlMarker, kQuote, true, cp);
    std::string link = TextBetween(chunk, kUrlMarker, kQuote, false, cp);
    if (!Contains(state.seen_links, chunk, true, cp)) {
      std::string address = ResolveUrl(state, link, base_dir);
      (state.*table.links).push_back(link);
      (state.*table.urls).push_back(address);
      url_list.push_back(address);
      state.seen_links += chunk;
    }
    buffer = ReplaceAll(buffer, chunk, "", false, cp);
  }
}

void CollectCssLinks(RunState& state, std::string_view css_text, std::string_view css_address,
                     std::vector<std::string>& url_list, const CssUnitTable& table) {
  const CodePage cp = DetectCodePage(css_text);
  const std::string base_dir = StylesheetFolder(css_address);
  // The page address is taken out in its exact letter case, so an absolute
  // link that begins with it is read relative to the stylesheet's folder.
  std::string work = ReplaceAll(css_text, CurrentPageUrl(state), "", true, cp);
  std::string buffer = GatherUrlUnits(std::move(work), cp, table.left, table.right);
  TakeUrlChunks(state, std::move(buffer), cp, base_dir, table, url_list);
}

}  // namespace

std::string GatherUrlUnits(std::string work, CodePage cp, std::string_view left, std::string_view right) {
  std::string buffer;
  while (true) {
    long left_at = Find(work, left, true, cp);
    if (left_at == kNotFound) break;
    // A unit that never closes would be cut as left+right, which is not in
    // the text, so nothing would ever be removed: drop the rest instead.
    if (Find(work, right, true, cp, left_at + TextLength(left)) == kNotFound) {
      work = TextLeft(work, left_at - 1);
      break;
    }
    std::string unit = TextBetween(work, left, right, true, cp);
    work = ReplaceAll(work, unit, "", false, cp);
    if (!Contains(unit, "url", true, cp)) continue;

    unit = ReplaceAll(unit, "'", kQuote, false, cp);
    // The first url( decides for the whole unit whether its values are bare.
    std::string compact = RemoveSpaces(unit, cp);
    long url_at = Find(compact, "url(", true, cp);
    std::string probe = url_at == kNotFound ? std::string() : TextMid(compact, url_at, 7);
    if (!Contains(probe, kQuote, false, cp)) {
      unit = ReplaceAll(unit, "(", "(\"", false, cp);
      unit = ReplaceAll(unit, ")", "\")", false, cp);
    }
    buffer += unit;
  }
  return RemoveSpaces(buffer, cp);
}

void CollectCssImports(RunState& state, std::string_view css_text, std::string_view css_address,
                       std::vector<std::string>& url_list) {
  CollectCssLinks(state, css_text, css_address, url_list, kImportTable);
}

void CollectCssImages(RunState& state, std::string_view css_text, std::string_view css_address,
                      std::vector<std::string>& url_list) {
  CollectCssLinks(state, css_text, css_address, url_list, kImageTable);
}

}  // namespace vantorel::reference
