#include "reference/scan/flash_collector.h"

#include "reference/paths/url_resolve.h"
#include "reference/run/run_state.h"
#include "reference/scan/tag_collectors.h"
#include "scan/text_between.h"
#include "services/text.h"

namespace vantorel::reference {

namespace {

constexpr std::string_view kQuote = "\"";
constexpr std::string_view kSrcMarker = "src=\"";
constexpr std::string_view kValueMarker = "value=\"";

// The `length` characters of the space-free `tag` from the first `marker` on;
// empty when the marker is not there.
std::string Probe(std::string_view tag, CodePage cp, std::string_view marker, long length) {
  std::string compact = RemoveSpaces(tag, cp);
  long at = Find(compact, marker, true, cp);
  return at == kNotFound ? std::string() : TextMid(compact, at, length);
}

// Repairs the quoting of a tag around a ".swf": a tag with only value= has
// that value probed, one with only src= its src=, one with both is left
// alone (and one with neither is rewritten, which does no harm).
std::string RepairQuoting(std::string tag, CodePage cp) {
  tag = ReplaceAll(tag, "'", kQuote, false, cp);
  if (!Contains(RemoveSpaces(tag, cp), "src=", true, cp) &&
      !Contains(Probe(tag, cp, "value=", 10), kQuote, false, cp)) {
    tag = QuoteBareValues(tag, cp);
  }
  if (!Contains(RemoveSpaces(tag, cp), "value=", true, cp) &&
      !Contains(Probe(tag, cp, "src=", 7), kQuote, false, cp)) {
    tag = QuoteBareValues(tag, cp);
  }
  return tag;
}

// Tag pass: for every ".swf" the text from the "<" in front of it up to the
// next ">" is cut out of `work` (the "<" itself stays, so a ".swf" outside any
// tag is visited again until the tag that holds it is gone).
std::string GatherFlashTags(std::string work, CodePage cp) {
  std::string buffer;
  while (true) {
    long swf_at = Find(work, ".swf", true, cp);
    if (swf_at == kNotFound) break;
    long lt = FindReverse(work, "<", true, cp, swf_at);
    std::string rest = lt == kNotFound ? work : work.substr(static_cast<size_t>(lt));
    // Without a ">" after that "<" the tag would be cut as ">" alone, which
    // would strip every ">" of the text and then never shrink it again. No
    // ".swf" from here on can be closed either, so the scan ends here.
    if (Find(rest, ">", true, cp) == kNotFound) break;
    std::string tag = TextBetween(rest, "", ">", true, cp);
    work = ReplaceAll(work, tag, "", false, cp);
    buffer += RepairQuoting(std::move(tag), cp);
  }
  return RemoveSpaces(buffer, cp);
}

// Cuts the first `marker`"..." chunk of `buffer`; false when the marker has
// no closing quote, in which case the rest of the buffer from the marker on
// is dropped so the scan ends.
bool CutChunk(std::string& buffer, CodePage cp, std::string_view marker, std::string& chunk,
              std::string& link) {
  long at = Find(buffer, marker, true, cp);
  if (Find(buffer, kQuote, false, cp, at + TextLength(marker)) == kNotFound) {
    buffer = TextLeft(buffer, at - 1);
    return false;
  }
  chunk = TextBetween(buffer, marker, kQuote, true, cp);
  link = TextBetween(chunk, marker, kQuote, false, cp);
  return true;
}

// The movie parameter's own address rule: an absolute link as written,
// anything else read against the page's folder (BaseHref plays no part).
std::string ValueAddress(const RunState& state, const std::string& link, CodePage cp) {
  if (Contains(link, "http://", true, cp) || Contains(link, "https://", true, cp)) return link;
  if (!link.empty() && link[0] == '/') return state.page_base + link.substr(1);
  return state.page_base + link;
}

}  // namespace

void CollectFlashLinks(RunState& state, std::string_view page_text, std::vector<std::string>& url_list) {
  const CodePage cp = DetectCodePage(page_text);
  std::string buffer = GatherFlashTags(std::string(page_text), cp);

  // Link pass: src= and value= chunks are taken in turns until neither is left.
  while (Contains(buffer, kSrcMarker, true, cp) || Contains(buffer, kValueMarker, true, cp)) {
    std::string chunk;
    std::string link;
    if (Contains(buffer, kSrcMarker, true, cp) && CutChunk(buffer, cp, kSrcMarker, chunk, link)) {
      if (!Contains(state.seen_links, chunk, true, cp)) {
        state.page_links.push_back(link);
        url_list.push_back(ResolveUrl(state, link, ""));
        state.seen_links += chunk;
      }
      buffer = ReplaceAll(buffer, chunk, "", false, cp);
    }
    if (Contains(buffer, kValueMarker, true, cp) && CutChunk(buffer, cp, kValueMarker, chunk, link)) {
      // Not recorded in PageLinks: a movie parameter is rewritten only when
      // the same text was also taken from a src= attribute.
      if (!Contains(state.seen_links, chunk, true, cp)) {
        url_list.push_back(ValueAddress(state, link, cp));
        state.seen_links += chunk;
      }
      buffer = ReplaceAll(buffer, chunk, "", false, cp);
    }
  }
}

}  // namespace vantorel::reference
