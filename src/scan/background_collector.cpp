#include "scan/background_collector.h"

#include "run/run_state.h"
#include "scan/tag_collectors.h"
#include "scan/text_between.h"
#include "services/text.h"

namespace vantorel {

namespace {

constexpr std::string_view kQuote = "\"";
constexpr int kBackgroundProbeLength = 13;  // "background=" and two more

// Block pass: every "{...}" of the page that names a "url", with bare url()
// values put between double quotes, joined with spaces removed.
std::string GatherUrlBlocks(std::string work, CodePage cp) {
  std::string buffer;
  while (true) {
    long open_at = Find(work, "{", true, cp);
    if (open_at == kNotFound) break;
    // A "{" that never closes would be cut as "{}", which is not in the
    // text, so nothing would ever be removed: drop the rest instead.
    if (Find(work, "}", true, cp, open_at + 1) == kNotFound) {
      work = TextLeft(work, open_at - 1);
      break;
    }
    std::string block = TextBetween(work, "{", "}", true, cp);
    work = ReplaceAll(work, block, "", false, cp);
    if (!Contains(block, "url", true, cp)) continue;

    block = ReplaceAll(block, "'", kQuote, false, cp);
    // The first url( decides for the whole block whether its values are bare.
    std::string compact = RemoveSpaces(block, cp);
    long url_at = Find(compact, "url(", true, cp);
    std::string probe = url_at == kNotFound ? std::string() : TextMid(compact, url_at, 7);
    if (!Contains(probe, kQuote, false, cp)) {
      block = ReplaceAll(block, "(", "(\"", false, cp);
      block = ReplaceAll(block, ")", "\")", false, cp);
    }
    buffer += block;
  }
  return RemoveSpaces(buffer, cp);
}

}  // namespace

void CollectBackgroundImages(RunState& state, std::string_view page_text, std::vector<std::string>& url_list) {
  const CodePage cp = DetectCodePage(page_text);

  std::string blocks = GatherUrlBlocks(std::string(page_text), cp);
  ExtractLinks(state, std::move(blocks), cp, "url(", false, state.page_links, url_list);

  // The page address goes in its exact letter case, so an absolute
  // background= link that begins with it is read against the page's folder.
  std::string work = ReplaceAll(page_text, CurrentPageUrl(state), "", true, cp);
  if (!Contains(work, "background", true, cp)) return;
  std::string tags = GatherTags(work, cp, "<", "", "background=", kBackgroundProbeLength);
  ExtractLinks(state, std::move(tags), cp, "background=", false, state.page_links, url_list);
}

}  // namespace vantorel
