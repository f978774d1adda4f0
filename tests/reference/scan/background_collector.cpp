#include "reference/scan/background_collector.h"

#include "reference/run/run_state.h"
#include "reference/scan/css_collectors.h"
#include "reference/scan/tag_collectors.h"
#include "scan/text_between.h"
#include "services/text.h"

namespace vantorel::reference {

namespace {

constexpr int kBackgroundProbeLength = 13;  // "background=" and two more

}  // namespace

void CollectBackgroundImages(RunState& state, std::string_view page_text,
                             std::vector<std::string>& url_list) {
  const CodePage cp = DetectCodePage(page_text);

  std::string blocks = GatherUrlUnits(std::string(page_text), cp, "{", "}");
  ExtractLinks(state, std::move(blocks), cp, "url(", false, state.page_links, url_list);

  // The page address goes in its exact letter case, so an absolute
  // background= link that begins with it is read against the page's folder.
  std::string work = ReplaceAll(page_text, CurrentPageUrl(state), "", true, cp);
  if (!Contains(work, "background", true, cp)) return;
  std::string tags = GatherTags(work, cp, "<", "", "background=", kBackgroundProbeLength);
  ExtractLinks(state, std::move(tags), cp, "background=", false, state.page_links, url_list);
}

}  // namespace vantorel::reference
