#include "scan/background_collector.h"

#include "scan/css_collectors.h"
#include "scan/tag_collectors.h"
#include "scan/text_between.h"

namespace vantorel {

namespace {

constexpr int kBackgroundProbeLength = 13;  // "background=" and two more

}  // namespace

FoundLinks CollectBackgroundImages(std::string_view page_text, CodePage cp, const ScanContext& ctx,
                                   const SeenLinks& seen) {
  SeenLinks local(&seen);
  FoundLinks found;

  std::string blocks = GatherUrlUnits(page_text, cp, "{", '}', ctx.stop);
  ExtractLinks(std::move(blocks), cp, "url(", false, ctx, local, found);

  // The page address goes in its exact letter case, so an absolute
  // background= link that begins with it is read against the page's folder.
  std::string work = ReplaceAll(page_text, ctx.page_url, "", true, cp);
  if (!Contains(work, "background", true, cp)) return found;
  std::string tags = GatherTags(work, cp, "<", "", "background=", kBackgroundProbeLength, ctx.stop);
  ExtractLinks(std::move(tags), cp, "background=", false, ctx, local, found);
  return found;
}

}  // namespace vantorel
