#include "scan/css_collectors.h"

#include "paths/url_resolve.h"
#include "scan/tag_collectors.h"
#include "scan/text_between.h"
#include "scan/unit_cutter.h"
#include "services/text.h"

namespace vantorel {

namespace {

constexpr std::string_view kUrlMarker = "url(\"";

// What tells the import collector and the image collector apart: the unit the
// statement pass cuts out.
struct CssUnitTable {
  std::string_view left;  // "@import" or "{"
  char right;             // ';' or '}'
};

constexpr CssUnitTable kImportTable{"@import", ';'};
constexpr CssUnitTable kImageTable{"{", '}'};

// The stylesheet's folder address: everything up to and including its last
// "/", empty when it has none.
std::string StylesheetFolder(std::string_view css_address) {
  CodePage cp = DetectCodePage(css_address);
  long slash = FindReverse(css_address, "/", false, cp);
  return slash == kNotFound ? std::string() : TextLeft(css_address, slash);
}

// Link pass: takes every url("...") chunk of `buffer` that `seen` does not
// hold yet; a chunk without its closing quote ends the pass.
void TakeUrlChunks(const std::string& buffer, CodePage cp, std::string_view base_dir, const ScanContext& ctx,
                   SeenLinks& seen, FoundLinks& found) {
  CutUnits(
      buffer, cp, kUrlMarker, '"',
      [&](const std::string& chunk) {
        if (seen.Contains(chunk, cp)) return;
        std::string link = chunk.substr(kUrlMarker.size(), chunk.size() - kUrlMarker.size() - 1);
        std::string address = ResolveUrl(ctx, link, base_dir);
        seen.Append(chunk);
        found.push_back({std::move(link), std::move(address), chunk});
      },
      ctx.stop);
}

FoundLinks CollectCssLinks(std::string_view css_text, CodePage cp, std::string_view css_address,
                           const ScanContext& ctx, const SeenLinks& seen, const CssUnitTable& table) {
  const std::string base_dir = StylesheetFolder(css_address);
  // An absolute link that begins with the page address is read relative to
  // the stylesheet's folder.
  std::string without_address;
  const std::string_view work = WithoutPageAddress(css_text, cp, ctx, without_address);
  const std::string buffer = GatherUrlUnits(work, cp, table.left, table.right, ctx.stop);
  SeenLinks local(&seen);
  FoundLinks found;
  TakeUrlChunks(buffer, cp, base_dir, ctx, local, found);
  return found;
}

// Appends `unit` with a quote put after every "(" and before every ")": the
// two replacements in turn, in one walk (what they put in is ASCII and holds
// neither parenthesis).
void AppendQuotedParentheses(std::string_view unit, CodePage cp, std::string& out) {
  size_t copied = 0;
  for (size_t i = 0; i < unit.size();) {
    const char c = unit[i];
    if (c == '(' || c == ')') {
      out.append(unit.substr(copied, i - copied));
      out.append(c == '(' ? "(\"" : "\")");
      copied = ++i;
      continue;
    }
    i += CharLength(unit, i, cp);
  }
  out.append(unit.substr(copied));
}

}  // namespace

std::string GatherUrlUnits(std::string_view work, CodePage cp, std::string_view left, char right,
                           const std::atomic<bool>* stop) {
  std::string buffer, unit, scratch;
  CutUnits(
      work, cp, left, right,
      [&](const std::string& cut) {
        unit.assign(cut);
        ReplaceCharInPlace(unit, '\'', '"', cp);
        // The first url( decides for the whole unit whether its values are bare.
        if (ProbeHoldsQuote(unit, cp, "url(", 7, scratch)) {
          buffer += unit;
        } else {
          AppendQuotedParentheses(unit, cp, buffer);
        }
      },
      stop, [&](std::string_view cut) { return Contains(cut, "url", true, cp); });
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
