#include "scan/background_collector.h"

#include "scan/css_collectors.h"
#include "scan/tag_collectors.h"
#include "scan/text_between.h"
#include "scan/unit_cutter.h"

namespace vantorel {

namespace {

constexpr int kBackgroundProbeLength = 13;  // "background=" and two more
constexpr char kAttribute[] = "background=";
constexpr char kQuotedAttribute[] = "background=\"";

// Whether `tag` could hold "background=" once its quoting is repaired and its
// spaces are removed: an "=" with the letters of "background" in front of it
// (letter case ignored), where only bytes of half- or full-width spaces may
// stand between them. The repair only puts in quotes, so a tag without such
// an "=" never yields a link. Case twins get the same answer.
bool MayHoldBackgroundAttribute(std::string_view tag) {
  constexpr std::string_view kName = "background";
  const auto space_byte = [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b == 0x20 || b == 0xE3 || b == 0x80 || b == 0xA1;  // " ", E3 80 80, A1 A1
  };
  for (size_t eq = tag.find('='); eq != std::string_view::npos; eq = tag.find('=', eq + 1)) {
    size_t i = eq, k = kName.size();
    for (; k > 0; --i, --k) {
      while (i > 0 && space_byte(tag[i - 1])) --i;
      if (i == 0 || AsciiLower(tag[i - 1]) != kName[k - 1]) break;
    }
    if (k == 0) return true;
  }
  return false;
}

// Whether every background=" of the space-free tag `piece` has its closing
// quote inside `piece`.
bool ValuesCloseWithin(std::string_view piece, CodePage cp) {
  constexpr long kLength = sizeof(kQuotedAttribute) - 1;
  for (long at = Find(piece, kQuotedAttribute, true, cp); at > 0;
       at = Find(piece, kQuotedAttribute, true, cp, at + 1)) {
    if (Find(piece, "\"", false, cp, at + kLength) < 0) return false;
  }
  return true;
}

// The tag buffer of the attribute pass, or the part of it that gives the
// same links. Each tag stands in the buffer as whole characters from its "<"
// to its ">", and background=" holds neither, so no marker spans two tags.
// When every background=" that the tags able to hold one have closes inside
// its own tag, and the link walk over those tags alone is flat, the walk over
// the whole buffer is flat too, with the same markers and the same units: the
// other tags only stand between them. Then those tags need no repair. If not,
// the whole buffer is built.
std::string AttributeTags(std::string_view work, CodePage cp, const std::atomic<bool>* stop) {
  // When the walk takes the tags as they stand in the text, and the text
  // holds no background= at all, no tag can hold one: the word stood in a
  // style rule or in the text.
  if (!MayHoldBackgroundAttribute(work) && IsFlatFor(work, cp, "<", '>')) return {};
  std::string kept, tag, scratch, repaired;
  bool closed = true;
  const bool done = CutUnits(
      work, cp, "<", '>',
      [&](const std::string& unit) {
        const size_t from = kept.size();
        repaired.clear();
        AppendRepairedTag(unit, cp, kAttribute, kBackgroundProbeLength, tag, scratch, repaired);
        AppendWithoutSpaces(repaired, cp, kept);
        if (closed && !ValuesCloseWithin(std::string_view(kept).substr(from), cp)) closed = false;
      },
      stop, MayHoldBackgroundAttribute);
  if (!done || (closed && IsFlatFor(kept, cp, kQuotedAttribute, '"'))) return kept;
  return GatherTags(work, cp, "<", "", kAttribute, kBackgroundProbeLength, stop);
}

}  // namespace

FoundLinks CollectBackgroundImages(std::string_view page_text, CodePage cp, const ScanContext& ctx,
                                   const SeenLinks& seen) {
  SeenLinks local(&seen);
  FoundLinks found;

  std::string blocks = GatherUrlUnits(page_text, cp, "{", '}', ctx.stop);
  ExtractLinks(std::move(blocks), cp, "url(", false, ctx, local, found);

  // An absolute background= link that begins with the page address is read
  // against the page's folder.
  std::string without_address;
  const std::string_view work = WithoutPageAddress(page_text, cp, ctx, without_address);
  if (!Contains(work, "background", true, cp)) return found;
  ExtractLinks(AttributeTags(work, cp, ctx.stop), cp, kAttribute, false, ctx, local, found);
  return found;
}

}  // namespace vantorel
