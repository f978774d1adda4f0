// Scanning and localisation costs: each collector and the whole scan of a
// page, on synthetic pages of growing size (UTF-8 and GBK), on the real
// python3-doc pages, and the stylesheet collectors on synthetic and real
// stylesheets; the plain reference collectors run beside them for the small
// sizes only, since they grow with the square of the page.
//
// Real files come from bench/setup.sh (see bench/README.md); a benchmark whose
// file is missing reports an error line and the others still run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "localise/link_rewrite.h"
#include "localise/page_localise.h"
#include "reference/run/run_state.h"
#include "reference/scan/background_collector.h"
#include "reference/scan/base_href.h"
#include "reference/scan/css_collectors.h"
#include "reference/scan/flash_collector.h"
#include "reference/scan/tag_collectors.h"
#include "scan/background_collector.h"
#include "scan/base_href.h"
#include "scan/css_collectors.h"
#include "scan/flash_collector.h"
#include "scan/found_link.h"
#include "scan/tag_collectors.h"
#include "services/text.h"
#include "state/run_settings.h"
#include "state/scan_context.h"
#include "state/seen_links.h"

#ifndef VANTOREL_BENCH_DATA_DIR
#define VANTOREL_BENCH_DATA_DIR "bench/data-cache"
#endif

namespace vantorel {
namespace {

using List = std::vector<std::string>;

constexpr char kPageUrl[] = "http://bench.test/site/index.html";
constexpr char kPageBase[] = "http://bench.test/site/";
constexpr char kCssAddress[] = "http://bench.test/site/css/site.css";
constexpr int32_t kLayout = kByFileType;  // the command line's default layout

const std::vector<int> kPageSizes = {1 << 10, 1 << 12, 1 << 14, 1 << 16};
const std::vector<int> kReferencePageSizes = {1 << 10, 1 << 12};
const std::vector<int> kSheetSizes = {1 << 10, 1 << 12, 1 << 14};
const std::vector<int> kReferenceSheetSizes = {1 << 10};

// ---------------------------------------------------------------------------
// Synthetic pages and stylesheets

// A fixed linear congruential generator, so every run and every machine sees
// the same bytes.
class Lcg {
 public:
  explicit Lcg(uint32_t seed) : state_(seed) {}
  uint32_t Next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state_ >> 33);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }

 private:
  uint64_t state_;
};

enum class PageKind { kUtf8, kGbk };

const char* KindName(PageKind kind) { return kind == PageKind::kUtf8 ? "utf8" : "gbk"; }

// Running text between the tags: Chinese words in UTF-8, or GBK-looking
// double bytes (lead 0x81-0xFE, trail 0x40-0xFE without 0x7F) so that trail
// bytes such as 's', '{', '}' or '\' turn up inside characters as in real GBK.
class TextMaker {
 public:
  TextMaker(PageKind kind, Lcg& rng) : kind_(kind), rng_(rng) {}

  std::string Words(int count) {
    static const char* const kWords[] = {"新闻", "公司", "产品", "联系我们", "首页",     "关于",    "服务",
                                         "下载", "图片", "背景", "更多",     "网站地图", "版权所有"};
    std::string out;
    for (int w = 0; w < count; ++w) {
      if (w) out += ' ';
      if (kind_ == PageKind::kUtf8) {
        out += kWords[rng_.Below(static_cast<int>(std::size(kWords)))];
      } else {
        const int chars = 2 + rng_.Below(3);
        for (int c = 0; c < chars; ++c) {
          out += static_cast<char>(0x81 + rng_.Below(0xFE - 0x81 + 1));
          int trail = 0x40 + rng_.Below(0xFE - 0x40);
          if (trail >= 0x7F) ++trail;
          out += static_cast<char>(trail);
        }
      }
    }
    return out;
  }

 private:
  PageKind kind_;
  Lcg& rng_;
};

// A page of about `tags` start tags in the mix of an ordinary portal page:
// images (some shared, some with bare or single-quoted values), anchors,
// stylesheet and script tags, elements with style="background:url()" and
// background= attributes, small inline <style> blocks with url(), a few
// Flash movies, and plain elements with text between everything.
std::string SyntheticPage(PageKind kind, int tags) {
  Lcg rng(kind == PageKind::kUtf8 ? 20240601u : 20240602u);
  TextMaker text(kind, rng);
  std::string page;
  page.reserve(static_cast<size_t>(tags) * 72);
  page += "<!DOCTYPE html>\n<html><head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=";
  page += kind == PageKind::kUtf8 ? "utf-8" : "gbk";
  page += "\">\n<title>" + text.Words(3) + "</title>\n";
  page += "<link rel=\"stylesheet\" type=\"text/css\" href=\"css/main.css\">\n";
  page += "<script type=\"text/javascript\" src=\"js/jquery.min.js\"></script>\n";
  page += "<style type=\"text/css\">body{margin:0;background:#fff url(images/body.png) repeat-x}</style>\n";
  page += "</head>\n<body>\n";
  for (int i = 0; i < tags; ++i) {
    const std::string n = std::to_string(i);
    const int pick = rng.Below(100);
    if (pick < 30) {
      // One image in six is a shared icon, as repeated spacers and bullets are.
      const std::string name = rng.Below(6) == 0 ? "images/icon" + std::to_string(rng.Below(16)) + ".gif"
                                                 : "images/p" + n + ".jpg";
      const int quoting = rng.Below(10);
      if (quoting == 0) {
        page += "<img src=" + name + " width=120 height=90>";
      } else if (quoting == 1) {
        page += "<img src='" + name + "' alt='" + text.Words(1) + "'>";
      } else {
        page += "<img src=\"" + name + "\" alt=\"" + text.Words(1) + "\" border=\"0\" />";
      }
    } else if (pick < 55) {
      page += "<a href=\"news/" + n + ".html\" target=\"_blank\">" + text.Words(2) + "</a>";
    } else if (pick < 59) {
      page += "<link rel=\"stylesheet\" href=\"css/s" + std::to_string(i % 97) + ".css?v=" + n + "\">";
    } else if (pick < 63) {
      page += "<script type=\"text/javascript\" src=\"js/m" + n + ".js\"></script>";
    } else if (pick < 67) {
      page += "<script type=\"text/javascript\">var item" + n + " = \"" + text.Words(1) + "\";</script>";
    } else if (pick < 72) {
      page += "<div class=\"banner\" style=\"background:url(images/bg" + n + ".png) no-repeat left top\">" +
              text.Words(1) + "</div>";
    } else if (pick < 75) {
      page += "<td background=\"images/cell" + std::to_string(i % 211) + ".gif\" width=\"20\">" +
              text.Words(1) + "</td>";
    } else if (pick < 77) {
      page += "<style type=\"text/css\">.b" + n + "{background:url(\"images/s" + n + ".png\")}.t" + n +
              "{color:#333;font-size:12px}.i" + n + " li{background-image:url(images/dot.gif)}</style>";
    } else if (pick < 78) {
      page +=
          "<object classid=\"clsid:D27CDB6E\" width=\"300\" height=\"120\"><param name=\"movie\" "
          "value=\"swf/m" +
          n + ".swf\"><embed src=\"swf/m" + n + ".swf\" width=\"300\" height=\"120\"></embed></object>";
    } else {
      static const char* const kElements[] = {"div", "p", "span", "li", "td", "h3"};
      const char* element = kElements[rng.Below(static_cast<int>(std::size(kElements)))];
      page += std::string("<") + element + " class=\"c" + std::to_string(i % 50) + "\">" +
              text.Words(1 + rng.Below(4)) + "</" + element + ">";
    }
    page += rng.Below(3) == 0 ? "\n" : " ";
  }
  page += "\n</body></html>\n";
  return page;
}

// A minified stylesheet of about `rules` rules: a few imports, font faces,
// rules with url() images in all three quotings (many shared sprites), rules
// without any url, data: images, and rules inside @media blocks.
std::string SyntheticStylesheet(int rules) {
  Lcg rng(20240603u);
  std::string css;
  css.reserve(static_cast<size_t>(rules) * 64);
  for (int i = 0; i < 4; ++i) css += "@import url(\"parts/p" + std::to_string(i) + ".css\");";
  for (int i = 0; i < rules; ++i) {
    const std::string n = std::to_string(i);
    // Every other run of 256 rules sits inside an @media block.
    const bool in_media = (i / 256) % 2 == 1;
    if (in_media && i % 256 == 0) css += "@media (max-width:" + std::to_string(480 + i % 1000) + "px){";
    const int pick = rng.Below(100);
    if (pick < 2) {
      css += "@font-face{font-family:f" + n + ";src:url(../fonts/f" + n +
             ".woff2) format(\"woff2\"),url(../fonts/f" + n + ".woff) format(\"woff\")}";
    } else if (pick < 40) {
      const int quoting = rng.Below(3);
      const std::string name = rng.Below(3) == 0 ? "../images/sprite" + std::to_string(rng.Below(8)) + ".png"
                                                 : "../images/r" + n + ".png";
      const std::string value = quoting == 0 ? name : quoting == 1 ? "\"" + name + "\"" : "'" + name + "'";
      css +=
          ".r" + n + "{background:url(" + value + ") no-repeat 0 -" + std::to_string(rng.Below(400)) + "px}";
    } else if (pick < 45) {
      css += ".d" + n +
             "{background-image:url(\"data:image/svg+xml,%3csvg "
             "xmlns='http://www.w3.org/2000/svg'%3e%3c/svg%3e\")}";
    } else {
      css += ".c" + n + ",.c" + n + ">a:hover{color:#" + std::to_string(100 + rng.Below(900)) + ";margin:0 " +
             std::to_string(rng.Below(20)) + "px;display:inline-block}";
    }
    if (in_media && (i % 256 == 255 || i + 1 == rules)) css += "}";
  }
  return css;
}

// ---------------------------------------------------------------------------
// Inputs: generated once, real files read once

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

// A real file that a benchmark reads: where it is looked for and what to
// tell when it is missing.
struct RealFile {
  const char* env;
  const char* file_name;
};

constexpr RealFile kContents{"VANTOREL_BENCH_CONTENTS", "contents.html"};
constexpr RealFile kGenindex{"VANTOREL_BENCH_GENINDEX", "genindex-all.html"};
constexpr RealFile kBootstrapCss{"VANTOREL_BENCH_BOOTSTRAP_CSS", "bootstrap.css"};
constexpr RealFile kMinifiedCss{"VANTOREL_BENCH_MINIFIED_CSS", "minified.css"};

std::string PathOf(const RealFile& file) {
  const std::string dir = EnvOr("VANTOREL_BENCH_DATA", VANTOREL_BENCH_DATA_DIR);
  return EnvOr(file.env, dir + "/" + file.file_name);
}

// The text as the run reads a saved file; nullptr when the file is missing.
const std::string* ReadReal(const RealFile& file) {
  static std::map<std::string, std::unique_ptr<std::string>> cache;
  const std::string path = PathOf(file);
  auto it = cache.find(path);
  if (it == cache.end()) {
    std::ifstream in(path, std::ios::binary);
    std::unique_ptr<std::string> text;
    if (in) {
      std::ostringstream bytes;
      bytes << in.rdbuf();
      text = std::make_unique<std::string>(TextFromBytes(bytes.str()));
    }
    it = cache.emplace(path, std::move(text)).first;
  }
  return it->second.get();
}

bool SkipWhenMissing(benchmark::State& bench, const RealFile& file, const std::string* text) {
  if (text) return false;
  const std::string message =
      std::string("missing ") + PathOf(file) + ": run bench/setup.sh or set " + file.env;
  bench.SkipWithError(message.c_str());
  return true;
}

const std::string& Page(PageKind kind, int tags) {
  static std::map<std::pair<PageKind, int>, std::string> cache;
  auto it = cache.find({kind, tags});
  if (it == cache.end()) {
    std::string page = SyntheticPage(kind, tags);
    // The two kinds exist to walk both code pages; a generator slip that made
    // the GBK page valid UTF-8 would silently measure the same thing twice.
    const CodePage want = kind == PageKind::kUtf8 ? CodePage::kUtf8 : CodePage::kGbk;
    if (DetectCodePage(page) != want) {
      std::fprintf(stderr, "synthetic %s page is not read in its code page\n", KindName(kind));
      std::abort();
    }
    it = cache.emplace(std::make_pair(kind, tags), std::move(page)).first;
  }
  return it->second;
}

const std::string& Stylesheet(int rules) {
  static std::map<int, std::string> cache;
  auto it = cache.find(rules);
  if (it == cache.end()) it = cache.emplace(rules, SyntheticStylesheet(rules)).first;
  return it->second;
}

// A page input: either a synthetic page or a real file.
struct PageInput {
  std::string name;
  std::function<const std::string*()> text;
  const RealFile* file = nullptr;  // set for real files
};

// ---------------------------------------------------------------------------
// The engine, in the run's order

// The page collectors in the order of the run, each over the SeenLinks the
// earlier ones left.
enum class PageCollector { kStylesheets, kScripts, kImages, kBackgrounds, kFlash };
constexpr PageCollector kPageCollectors[] = {PageCollector::kStylesheets, PageCollector::kScripts,
                                             PageCollector::kImages, PageCollector::kBackgrounds,
                                             PageCollector::kFlash};

const char* CollectorName(PageCollector c) {
  switch (c) {
    case PageCollector::kStylesheets:
      return "Stylesheets";
    case PageCollector::kScripts:
      return "Scripts";
    case PageCollector::kImages:
      return "Images";
    case PageCollector::kBackgrounds:
      return "Backgrounds";
    case PageCollector::kFlash:
      return "Flash";
  }
  return "?";
}

FoundLinks RunCollector(PageCollector c, std::string_view text, CodePage cp, const ScanContext& ctx,
                        const SeenLinks& seen) {
  switch (c) {
    case PageCollector::kStylesheets:
      return CollectStylesheetLinks(text, cp, ctx, seen);
    case PageCollector::kScripts:
      return CollectScriptLinks(text, cp, ctx, seen);
    case PageCollector::kImages:
      return CollectImageLinks(text, cp, ctx, seen);
    case PageCollector::kBackgrounds:
      return CollectBackgroundImages(text, cp, ctx, seen);
    case PageCollector::kFlash:
      return CollectFlashLinks(text, cp, ctx, seen);
  }
  return {};
}

ScanContext ContextFor(std::string_view page, CodePage cp) {
  ScanContext ctx;
  ctx.page_url = kPageUrl;
  ctx.page_base = kPageBase;
  ctx.base_href = FindBaseHref(page, cp);
  return ctx;
}

// What the run keeps of the page scan: SeenLinks and the raw page links.
struct PageScan {
  SeenLinks seen;
  List page_links;
  size_t links = 0;

  void Take(const FoundLinks& found) {
    for (const FoundLink& link : found) {
      if (link.page_link) page_links.push_back(link.raw);
      seen.Append(link.chunk);
    }
    links += found.size();
  }
};

// FindBaseHref and the page collectors in the run's order, stopping before
// `stop_before` (all of them when it is past the last).
void ScanPage(std::string_view page, CodePage cp, ScanContext& ctx, PageScan& scan, size_t stop_before = 99) {
  ctx = ContextFor(page, cp);
  for (size_t k = 0; k < std::size(kPageCollectors) && k < stop_before; ++k) {
    scan.Take(RunCollector(kPageCollectors[k], page, cp, ctx, scan.seen));
  }
}

void SetPageCounters(benchmark::State& bench, const std::string& page, size_t links) {
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations()) * static_cast<int64_t>(page.size()));
  bench.counters["page_KB"] = static_cast<double>(page.size()) / 1024.0;
  bench.counters["links"] = static_cast<double>(links);
}

// One collector, over the SeenLinks the collectors before it in the run left.
void BM_Collector(benchmark::State& bench, PageInput input, size_t index) {
  const std::string* page = input.text();
  if (input.file && SkipWhenMissing(bench, *input.file, page)) return;
  const CodePage cp = DetectCodePage(*page);
  ScanContext ctx;
  PageScan before;
  ScanPage(*page, cp, ctx, before, index);
  size_t links = 0;
  for (auto _ : bench) {
    FoundLinks found = RunCollector(kPageCollectors[index], *page, cp, ctx, before.seen);
    links = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  SetPageCounters(bench, *page, links);
}

void BM_FindBaseHref(benchmark::State& bench, PageInput input) {
  const std::string* page = input.text();
  if (input.file && SkipWhenMissing(bench, *input.file, page)) return;
  const CodePage cp = DetectCodePage(*page);
  for (auto _ : bench) {
    std::string base = FindBaseHref(*page, cp);
    benchmark::DoNotOptimize(base.data());
  }
  SetPageCounters(bench, *page, 0);
}

// The page scan alone: DetectCodePage, FindBaseHref and every page collector.
void BM_PageScan(benchmark::State& bench, PageInput input) {
  const std::string* page = input.text();
  if (input.file && SkipWhenMissing(bench, *input.file, page)) return;
  size_t links = 0;
  for (auto _ : bench) {
    const CodePage cp = DetectCodePage(*page);
    ScanContext ctx;
    PageScan scan;
    ScanPage(*page, cp, ctx, scan);
    links = scan.links;
    benchmark::DoNotOptimize(scan.page_links.data());
  }
  SetPageCounters(bench, *page, links);
}

// The whole scan and localisation of a page: the page scan, then the
// localisation of the saved page as a run in the default mode does it.
void BM_ScanAndLocalise(benchmark::State& bench, PageInput input) {
  const std::string* page = input.text();
  if (input.file && SkipWhenMissing(bench, *input.file, page)) return;
  size_t links = 0;
  for (auto _ : bench) {
    const CodePage cp = DetectCodePage(*page);
    ScanContext ctx;
    PageScan scan;
    ScanPage(*page, cp, ctx, scan);
    std::string out = LocalisePageText(*page, cp, PageLinkReplacements(ctx, kLayout, scan.page_links),
                                       !ctx.base_href.empty(), true);
    links = scan.links;
    benchmark::DoNotOptimize(out.data());
  }
  SetPageCounters(bench, *page, links);
}

// The localisation of the saved page alone, as a run in the default mode
// does it at the end (replacements, rewrite, load checks, line ends, empty
// lines), from the links found.
void BM_LocalisePage(benchmark::State& bench, PageInput input) {
  const std::string* page = input.text();
  if (input.file && SkipWhenMissing(bench, *input.file, page)) return;
  const CodePage cp = DetectCodePage(*page);
  ScanContext ctx;
  PageScan scan;
  ScanPage(*page, cp, ctx, scan);
  for (auto _ : bench) {
    std::string out = LocalisePageText(*page, cp, PageLinkReplacements(ctx, kLayout, scan.page_links),
                                       !ctx.base_href.empty(), true);
    benchmark::DoNotOptimize(out.data());
  }
  SetPageCounters(bench, *page, scan.page_links.size());
}

// ---------------------------------------------------------------------------
// The reference collectors

void RunReference(PageCollector c, reference::RunState& state, std::string_view text, List& urls) {
  switch (c) {
    case PageCollector::kStylesheets:
      reference::CollectStylesheetLinks(state, text, urls);
      return;
    case PageCollector::kScripts:
      reference::CollectScriptLinks(state, text, urls);
      return;
    case PageCollector::kImages:
      reference::CollectImageLinks(state, text, urls);
      return;
    case PageCollector::kBackgrounds:
      reference::CollectBackgroundImages(state, text, urls);
      return;
    case PageCollector::kFlash:
      reference::CollectFlashLinks(state, text, urls);
      return;
  }
}

reference::RunState ReferenceStart() {
  reference::RunState state;
  state.page_url = kPageUrl;
  state.page_base = kPageBase;
  return state;
}

void BM_ReferenceCollector(benchmark::State& bench, PageInput input, size_t index) {
  const std::string* page = input.text();
  reference::RunState before = ReferenceStart();
  reference::FindBaseHref(before, *page);
  for (size_t k = 0; k < index; ++k) {
    List urls;
    RunReference(kPageCollectors[k], before, *page, urls);
  }
  size_t links = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    reference::RunState state = before;
    List urls;
    bench.ResumeTiming();
    RunReference(kPageCollectors[index], state, *page, urls);
    links = urls.size();
    benchmark::DoNotOptimize(urls.data());
  }
  SetPageCounters(bench, *page, links);
}

void BM_ReferencePageScan(benchmark::State& bench, PageInput input) {
  const std::string* page = input.text();
  size_t links = 0;
  for (auto _ : bench) {
    reference::RunState state = ReferenceStart();
    reference::FindBaseHref(state, *page);
    List urls;
    for (PageCollector c : kPageCollectors) RunReference(c, state, *page, urls);
    links = urls.size();
    benchmark::DoNotOptimize(state.page_links.data());
  }
  SetPageCounters(bench, *page, links);
}

// ---------------------------------------------------------------------------
// Stylesheets: the import pass, the image pass, and both in the run's order

struct SheetInput {
  std::string name;
  std::function<const std::string*()> text;
  const RealFile* file = nullptr;
};

void SetSheetCounters(benchmark::State& bench, const std::string& css, size_t links) {
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations()) * static_cast<int64_t>(css.size()));
  bench.counters["css_KB"] = static_cast<double>(css.size()) / 1024.0;
  bench.counters["links"] = static_cast<double>(links);
}

enum class SheetPass { kImports, kImages, kBoth };

void BM_Stylesheet(benchmark::State& bench, SheetInput input, SheetPass pass) {
  const std::string* css = input.text();
  if (input.file && SkipWhenMissing(bench, *input.file, css)) return;
  const ScanContext ctx{kPageUrl, kPageBase, ""};
  const CodePage cp = DetectCodePage(*css);
  size_t links = 0;
  for (auto _ : bench) {
    SeenLinks seen;
    links = 0;
    if (pass != SheetPass::kImages) {
      FoundLinks found = CollectCssImports(*css, cp, kCssAddress, ctx, seen);
      for (const FoundLink& link : found) seen.Append(link.chunk);
      links += found.size();
      benchmark::DoNotOptimize(found.data());
    }
    if (pass != SheetPass::kImports) {
      FoundLinks found = CollectCssImages(*css, cp, kCssAddress, ctx, seen);
      links += found.size();
      benchmark::DoNotOptimize(found.data());
    }
  }
  SetSheetCounters(bench, *css, links);
}

void BM_ReferenceStylesheet(benchmark::State& bench, SheetInput input) {
  const std::string* css = input.text();
  if (input.file && SkipWhenMissing(bench, *input.file, css)) return;
  size_t links = 0;
  for (auto _ : bench) {
    reference::RunState state = ReferenceStart();
    List imports, images;
    reference::CollectCssImports(state, *css, kCssAddress, imports);
    reference::CollectCssImages(state, *css, kCssAddress, images);
    links = imports.size() + images.size();
    benchmark::DoNotOptimize(images.data());
  }
  SetSheetCounters(bench, *css, links);
}

// ---------------------------------------------------------------------------
// Registration

PageInput SyntheticPageInput(PageKind kind, int tags) {
  return {std::string(KindName(kind)) + "/" + std::to_string(tags / 1024) + "k_tags",
          [kind, tags] { return &Page(kind, tags); }};
}

PageInput RealPageInput(const RealFile& file) {
  return {std::string("real/") + file.file_name, [&file] { return ReadReal(file); }, &file};
}

SheetInput SyntheticSheetInput(int rules) {
  return {"synthetic/" + std::to_string(rules / 1024) + "k_rules", [rules] { return &Stylesheet(rules); }};
}

SheetInput RealSheetInput(const RealFile& file) {
  return {std::string("real/") + file.file_name, [&file] { return ReadReal(file); }, &file};
}

template <typename Fn, typename... Args>
void Register(const std::string& name, Fn fn, Args... args) {
  benchmark::RegisterBenchmark(name.c_str(), fn, args...)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void RegisterAll() {
  std::vector<PageInput> pages, reference_pages;
  for (PageKind kind : {PageKind::kUtf8, PageKind::kGbk}) {
    for (int tags : kPageSizes) pages.push_back(SyntheticPageInput(kind, tags));
    for (int tags : kReferencePageSizes) reference_pages.push_back(SyntheticPageInput(kind, tags));
  }
  pages.push_back(RealPageInput(kContents));
  pages.push_back(RealPageInput(kGenindex));

  for (const PageInput& page : pages) Register("ScanAndLocalise/" + page.name, BM_ScanAndLocalise, page);
  for (const PageInput& page : pages) Register("PageScan/" + page.name, BM_PageScan, page);
  for (const PageInput& page : reference_pages) {
    Register("Reference/PageScan/" + page.name, BM_ReferencePageScan, page);
  }
  for (const PageInput& page : pages) Register("LocalisePage/" + page.name, BM_LocalisePage, page);
  for (const PageInput& page : pages) Register("Collector/BaseHref/" + page.name, BM_FindBaseHref, page);
  for (size_t k = 0; k < std::size(kPageCollectors); ++k) {
    const std::string name = CollectorName(kPageCollectors[k]);
    for (const PageInput& page : pages)
      Register("Collector/" + name + "/" + page.name, BM_Collector, page, k);
    for (const PageInput& page : reference_pages) {
      Register("Reference/Collector/" + name + "/" + page.name, BM_ReferenceCollector, page, k);
    }
  }

  std::vector<SheetInput> sheets, reference_sheets;
  for (int rules : kSheetSizes) sheets.push_back(SyntheticSheetInput(rules));
  for (int rules : kReferenceSheetSizes) reference_sheets.push_back(SyntheticSheetInput(rules));
  sheets.push_back(RealSheetInput(kBootstrapCss));
  sheets.push_back(RealSheetInput(kMinifiedCss));
  // The 240 KB stylesheet is the one the old figure (seconds) was taken on.
  reference_sheets.push_back(RealSheetInput(kBootstrapCss));

  for (const SheetInput& sheet : sheets)
    Register("Stylesheet/" + sheet.name, BM_Stylesheet, sheet, SheetPass::kBoth);
  for (const SheetInput& sheet : reference_sheets) {
    Register("Reference/Stylesheet/" + sheet.name, BM_ReferenceStylesheet, sheet);
  }
  for (const SheetInput& sheet : sheets) {
    Register("CssImports/" + sheet.name, BM_Stylesheet, sheet, SheetPass::kImports);
  }
  for (const SheetInput& sheet : sheets)
    Register("CssImages/" + sheet.name, BM_Stylesheet, sheet, SheetPass::kImages);
}

}  // namespace
}  // namespace vantorel

int main(int argc, char** argv) {
  vantorel::RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
