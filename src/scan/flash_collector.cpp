#include "scan/flash_collector.h"

#include "paths/url_resolve.h"
#include "scan/tag_collectors.h"
#include "scan/text_between.h"
#include "scan/unit_cutter.h"
#include "services/text.h"

namespace vantorel {

namespace {

constexpr std::string_view kSrcMarker = "src=\"";
constexpr std::string_view kValueMarker = "value=\"";

// Repairs the quoting of a tag around a ".swf": a tag with only value= has
// that value probed, one with only src= its src=, one with both is left
// alone (and one with neither is rewritten, which does no harm).
std::string RepairQuoting(std::string tag, CodePage cp) {
  std::string scratch;
  ReplaceCharInPlace(tag, '\'', '"', cp);
  if (!Contains(RemoveSpaces(tag, cp), "src=", true, cp) &&
      !ProbeHoldsQuote(tag, cp, "value=", 10, scratch)) {
    tag = QuoteBareValues(tag, cp);
  }
  if (!Contains(RemoveSpaces(tag, cp), "value=", true, cp) && !ProbeHoldsQuote(tag, cp, "src=", 7, scratch)) {
    tag = QuoteBareValues(tag, cp);
  }
  return tag;
}

// Tag pass: for every ".swf" the text after the "<" in front of it up to the
// next ">" is cut out of the working text (the "<" itself stays, so a ".swf"
// outside any tag is visited again until the tag that holds it is gone).
std::string GatherFlashTags(std::string_view text, CodePage cp, const std::atomic<bool>* stop) {
  std::string buffer;
  // Without a ".swf" there is nothing to walk.
  if (!Contains(text, ".swf", true, cp)) return buffer;
  CutFlashTags(
      text, cp, [&](const std::string& tag) { buffer += RepairQuoting(tag, cp); }, stop);
  return RemoveSpaces(buffer, cp);
}

// The movie parameter's own address rule: an absolute link as written,
// anything else read against the page's folder (BaseHref plays no part).
std::string ValueAddress(const ScanContext& ctx, const std::string& link, CodePage cp) {
  if (Contains(link, "http://", true, cp) || Contains(link, "https://", true, cp)) return link;
  if (!link.empty() && link[0] == '/') return ctx.page_base + link.substr(1);
  return ctx.page_base + link;
}

}  // namespace

FoundLinks CollectFlashLinks(std::string_view page_text, CodePage cp, const ScanContext& ctx,
                             const SeenLinks& seen) {
  SeenLinks local(&seen);
  FoundLinks found;
  const std::string buffer = GatherFlashTags(page_text, cp, ctx.stop);

  // Link pass: src= and value= chunks are taken in turns until neither is left.
  CutChunksInTurn(
      buffer, cp, kSrcMarker, kValueMarker, '"',
      [&](int which, const std::string& chunk) {
        const std::string_view marker = which == 0 ? kSrcMarker : kValueMarker;
        const std::string link = chunk.substr(marker.size(), chunk.size() - marker.size() - 1);
        if (local.Contains(chunk, cp)) return;
        local.Append(chunk);
        if (which == 0) {
          found.push_back({link, ResolveUrl(ctx, link, ""), chunk});
        } else {
          // Not recorded in PageLinks: a movie parameter is rewritten only
          // when the same text was also taken from a src= attribute.
          found.push_back({link, ValueAddress(ctx, link, cp), chunk, false});
        }
      },
      ctx.stop);
  return found;
}

}  // namespace vantorel
