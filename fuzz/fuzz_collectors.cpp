// Fuzz entry: every scanner, the path mapping and the link rewrite on one
// input, and every scanner against the reference scanners. Built as a libFuzzer target with
// -DVANTOREL_FUZZ=ON (clang), and always as a replay program that runs the saved inputs of
// fuzz/seeds/collectors/.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "local_path_check.h"
#include "localise/link_rewrite.h"
#include "paths/local_path.h"
#include "reference/compare/compare_engines.h"
#include "scan/background_collector.h"
#include "scan/base_href.h"
#include "scan/css_collectors.h"
#include "scan/flash_collector.h"
#include "scan/tag_collectors.h"
#include "services/text.h"
#include "state/run_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantorel;
  const std::string text = TextFromBytes(std::string(reinterpret_cast<const char*>(data), size));
  const CodePage cp = DetectCodePage(text);
  const int32_t layout = size % 2 ? kByWebPath : kByFileType;
  ScanContext ctx;
  ctx.page_base = "http://h.test/a/";
  ctx.base_href = FindBaseHref(text, cp);

  // The collectors in the order of a run, sharing one SeenLinks.
  SeenLinks seen;
  std::vector<std::string> urls, page_links, script_image_links;
  auto take = [&](const FoundLinks& found, std::vector<std::string>* raws = nullptr) {
    for (const FoundLink& link : found) {
      if (link.page_link) (raws ? *raws : page_links).push_back(link.raw);
      urls.push_back(link.address);
      seen.Append(link.chunk);
    }
  };
  take(CollectStylesheetLinks(text, cp, ctx, seen));
  take(CollectScriptLinks(text, cp, ctx, seen));
  take(CollectImageLinks(text, cp, ctx, seen));
  take(CollectImageLinks(text, cp, ctx, seen), &script_image_links);
  take(CollectBackgroundImages(text, cp, ctx, seen));
  take(CollectFlashLinks(text, cp, ctx, seen));
  take(CollectCssImports(text, cp, "http://h.test/css/a.css", ctx, seen));
  take(CollectCssImages(text, cp, "http://h.test/css/a.css", ctx, seen));
  std::vector<LinkReplacement> links;
  for (const std::string& url : urls) {
    std::string local = LocalPathOf(url, layout);
    if (!fuzz::StaysInside(local)) __builtin_trap();
    links.push_back({url, local});
  }
  for (const std::string& raw : page_links) links.push_back({raw, "x"});
  ReplaceLinksOnePass(text, links, cp);
  // Every collector against the plain scanners it replaced.
  if (!reference::CompareEngines(text, "http://h.test/a/index.html", "http://h.test/a/").empty()) {
    __builtin_trap();
  }
  return 0;
}
