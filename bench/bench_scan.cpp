// Collector and rewrite costs on synthetic pages of growing size; run
// build/bench/bench_scan to see how the scans scale with the page.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "localise/link_rewrite.h"
#include "run/run_state.h"
#include "scan/background_collector.h"
#include "scan/tag_collectors.h"
#include "services/text.h"

namespace vantorel {
namespace {

// A page with `tags` image, link and script tags and some text between them.
std::string SyntheticPage(int tags) {
  std::string page = "<html><head><style>body{background:url(img/bg.gif)}</style></head><body>\n";
  for (int i = 0; i < tags; ++i) {
    std::string n = std::to_string(i);
    page += "<p>新闻 " + n + "</p><img src=\"img/p" + n + ".jpg\" alt='x'>\n";
    if (i % 10 == 0) page += "<link rel=\"stylesheet\" href=\"css/s" + n + ".css?v=1\">\n";
    if (i % 20 == 0) page += "<script src=\"js/a" + n + ".js\"></script>\n";
  }
  return page + "</body></html>\n";
}

void BM_TagCollectors(benchmark::State& bench) {
  const std::string page = SyntheticPage(static_cast<int>(bench.range(0)));
  for (auto _ : bench) {
    RunState state;
    state.page_base = "http://h.test/";
    std::vector<std::string> css, js, img;
    CollectStylesheetLinks(state, page, css);
    CollectScriptLinks(state, page, js);
    CollectImageLinks(state, page, img);
    benchmark::DoNotOptimize(img.data());
  }
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations()) * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_TagCollectors)->RangeMultiplier(4)->Range(16, 1024)->Unit(benchmark::kMillisecond);

void BM_BackgroundCollector(benchmark::State& bench) {
  const std::string page = SyntheticPage(static_cast<int>(bench.range(0)));
  for (auto _ : bench) {
    RunState state;
    state.page_base = "http://h.test/";
    std::vector<std::string> urls;
    CollectBackgroundImages(state, page, urls);
    benchmark::DoNotOptimize(urls.data());
  }
}
BENCHMARK(BM_BackgroundCollector)->RangeMultiplier(4)->Range(16, 1024)->Unit(benchmark::kMillisecond);

void BM_ReplaceLinksOnePass(benchmark::State& bench) {
  const int tags = static_cast<int>(bench.range(0));
  const std::string page = SyntheticPage(tags);
  std::vector<LinkReplacement> links;
  for (int i = 0; i < tags; ++i) links.push_back({"img/p" + std::to_string(i) + ".jpg", "images/p.jpg"});
  for (auto _ : bench) {
    std::string out = ReplaceLinksOnePass(page, links, CodePage::kUtf8);
    benchmark::DoNotOptimize(out.data());
  }
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations()) * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_ReplaceLinksOnePass)->RangeMultiplier(4)->Range(16, 4096)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantorel
