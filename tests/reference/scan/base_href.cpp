/*
 * Cuts the href value out of the first "<base " tag by text search and stores it for link
 * resolving, replacing any earlier value even when nothing is found.
 */
#include "reference/scan/base_href.h"

#include "reference/run/run_state.h"
#include "reference/scan/tag_collectors.h"
#include "scan/text_between.h"

namespace vantorel::reference {

namespace {

constexpr char kBaseMarker[] = "<base ";
constexpr char kHrefMarker[] = "href=";
constexpr char kQuotedHref[] = "href=\"";
constexpr char kQuote[] = "\"";
// "href=" and the three characters after it.
constexpr long kHrefProbeLength = 8;

std::string BaseHrefOf(std::string_view page_text) {
  const CodePage cp = DetectCodePage(page_text);
  if (!Contains(page_text, kBaseMarker, true, cp)) return {};
  std::string tag = TextBetween(page_text, kBaseMarker, ">", true, cp);
  if (!Contains(tag, "href", true, cp)) return {};

  tag = ReplaceAll(tag, "'", kQuote, false, cp);
  const std::string compact = RemoveSpaces(tag, cp);
  // Probes a space-free copy, so href = "a/" counts as quoted too. With href=a/b the eight
  // characters hold no quote, and the tag's bare values get quoted while its spaces are still
  // there.
  const std::string probe = TextMid(compact, Find(compact, kHrefMarker, true, cp), kHrefProbeLength);
  if (!Contains(probe, kQuote, false, cp)) tag = QuoteBareValues(tag, cp);
  // Spaces inside the value go as well: "a b/" is read as "ab/".
  tag = RemoveSpaces(tag, cp);
  // A tag with "href" but no quoted href= names no readable value.
  if (!Contains(tag, kQuotedHref, true, cp)) return {};
  return TextBetween(tag, kQuotedHref, kQuote, false, cp);
}

}  // namespace

void FindBaseHref(RunState& state, std::string_view page_text) { state.base_href = BaseHrefOf(page_text); }

}  // namespace vantorel::reference
