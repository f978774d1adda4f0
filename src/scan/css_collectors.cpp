#include "scan/css_collectors.h"

#include "paths/url_resolve.h"
#include "scan/text_between.h"
#include "services/text.h"

namespace vantorel {

namespace {

constexpr std::string_view kQuote = "\"";
constexpr std::string_view kUrlMarker = "url(\"";

// What tells the import collector and the image collector apart: the unit the
// statement pass cuts out.
struct CssUnitTable {
  std::string_view left;   // "@import" or "{"
  std::string_view right;  // ";" or "}"
};

constexpr CssUnitTable kImportTable{"@import", ";"};
constexpr CssUnitTable kImageTable{"{", "}"};

// The stylesheet's folder address: everything up to and including its last
// "/", empty when it has none.
std::string StylesheetFolder(std::string_view css_address) {
  CodePage cp = DetectCodePage(css_address);
  long slash = FindReverse(css_address, "/", false, cp);
  return slash == kNotFound ? std::string() : TextLeft(css_address, slash);
}

// Link pass: takes every url("...") chunk of `buffer` that `seen` does not
// hold yet.
void TakeUrlChunks(std::string buffer, CodePage cp, std::string_view base_dir, const ScanContext& ctx,
                   SeenLinks& seen, FoundLinks& found) {
  while (true) {
    long marker_at = Find(buffer, kUrlMarker, true, cp);
    if (marker_at == kNotFound) break;
    if (Find(buffer, kQuote, false, cp, marker_at + TextLength(kUrlMarker)) == kNotFound) {
      buffer = TextLeft(buffer, marker_at - 1);
      break;
    }
    std::string chunk = TextBetween(buffer, kUrlMarker, kQuote, true, cp);
    std::string link = TextBetween(chunk, kUrlMarker, kQuote, false, cp);
    if (!seen.Contains(chunk, cp)) {
      std::string address = ResolveUrl(ctx, link, base_dir);
      seen.Append(chunk);
      found.push_back({std::move(link), std::move(address), chunk});
    }
    buffer = ReplaceAll(buffer, chunk, "", false, cp);
  }
}

FoundLinks CollectCssLinks(std::string_view css_text, CodePage cp, std::string_view css_address,
                           const ScanContext& ctx, const SeenLinks& seen, const CssUnitTable& table) {
  const std::string base_dir = StylesheetFolder(css_address);
  // The page address is taken out in its exact letter case, so an absolute
  // link that begins with it is read relative to the stylesheet's folder.
  std::string work = ReplaceAll(css_text, ctx.page_url, "", true, cp);
  std::string buffer = GatherUrlUnits(std::move(work), cp, table.left, table.right);
  SeenLinks local(&seen);
  FoundLinks found;
  TakeUrlChunks(std::move(buffer), cp, base_dir, ctx, local, found);
  return found;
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

FoundLinks CollectCssImports(std::string_view css_text, CodePage cp, std::string_view css_address,
                             const ScanContext& ctx, const SeenLinks& seen) {
  return CollectCssLinks(css_text, cp, css_address, ctx, seen, kImportTable);
}

FoundLinks CollectCssImages(std::string_view css_text, CodePage cp, std::string_view css_address,
                            const ScanContext& ctx, const SeenLinks& seen) {
  return CollectCssLinks(css_text, cp, css_address, ctx, seen, kImageTable);
}

}  // namespace vantorel
