// Fuzz entry: every scanner, the path mapping and the link rewrite on one
// input. Built as a libFuzzer target with -DVANTOREL_FUZZ=ON (clang), and
// always as a replay program that runs the saved inputs of corpus/.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "localise/link_rewrite.h"
#include "paths/local_path.h"
#include "run/run_state.h"
#include "scan/background_collector.h"
#include "scan/base_href.h"
#include "scan/css_collectors.h"
#include "scan/flash_collector.h"
#include "scan/tag_collectors.h"
#include "services/text.h"

namespace {

// A local path relative to the save folder: at most one folder, and no part
// that is empty, "." or "..".
bool StaysInside(const std::string& local) {
  size_t start = 0;
  int parts = 0;
  for (;;) {
    size_t slash = local.find('/', start);
    std::string part = local.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == ".." || ++parts > 2) return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantorel;
  const std::string text = TextFromBytes(std::string(reinterpret_cast<const char*>(data), size));
  RunState state;
  state.page_base = "http://h.test/a/";
  // No save folder on disk: a folder that MapLocalPath creates lands in one
  // that does not exist, so nothing is written.
  state.save_dir = "/nonexistent-vantorel-fuzz/";
  state.save_layout = size % 2 ? kByWebPath : kByFileType;
  FindBaseHref(state, text);
  std::vector<std::string> urls;
  CollectStylesheetLinks(state, text, urls);
  CollectScriptLinks(state, text, urls);
  CollectImageLinks(state, text, urls);
  CollectScriptImageLinks(state, text, urls);
  CollectBackgroundImages(state, text, urls);
  CollectFlashLinks(state, text, urls);
  CollectCssImports(state, text, "http://h.test/css/a.css", urls);
  CollectCssImages(state, text, "http://h.test/css/a.css", urls);
  std::vector<LinkReplacement> links;
  for (const std::string& url : urls) {
    std::string local = MapLocalPath(state, url);
    if (!StaysInside(local)) __builtin_trap();
    links.push_back({url, local});
  }
  for (const std::string& raw : state.page_links) links.push_back({raw, "x"});
  ReplaceLinksOnePass(text, links, DetectCodePage(text));
  return 0;
}
