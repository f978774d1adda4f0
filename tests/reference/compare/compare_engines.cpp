/*
 * Runs the reference scanners and their engine counterparts over the same text in lockstep and
 * keeps the first mismatch as a printable string. The reference collectors write their lists and
 * seen text into a RunState themselves, while the engine's return found links that
 * EngineSide::Take unpacks into matching lists. Both sides carry their seen text from one
 * collector to the next, so the calls have to keep the same order on both sides.
 */
#include "reference/compare/compare_engines.h"

#include <vector>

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
#include "scan/tag_collectors.h"
#include "services/text.h"
#include "state/scan_context.h"
#include "state/seen_links.h"

namespace vantorel::reference {

namespace {

using List = std::vector<std::string>;

// Brackets each entry so that empty strings stay visible: a list with one empty entry prints as
// {[]}, an empty list as {}.
std::string Show(const List& list) {
  std::string out = "{";
  for (const std::string& s : list) out += "[" + s + "]";
  return out + "}";
}

// The engine's side of one run: the lists the runner keeps, filled the way
// the runner fills them.
struct EngineSide {
  ScanContext ctx;
  SeenLinks seen;
  List page_links, css_image_links, css_image_urls, css_import_links, css_import_urls;

  // Either list pointer may be null to skip that list. A link without page_link still yields an
  // address and a seen chunk but no raw entry, matching how the reference flash collector treats
  // value= links.
  List Take(const FoundLinks& found, List* raws, List* urls) {
    List addresses;
    for (const FoundLink& f : found) {
      if (f.page_link && raws) raws->push_back(f.raw);
      if (urls) urls->push_back(f.address);
      addresses.push_back(f.address);
      seen.Append(f.chunk);
    }
    return addresses;
  }
};

}  // namespace

std::string CompareEngines(std::string_view text, const std::string& page_url, const std::string& page_base,
                           Family family) {
  auto runs = [family](Family f) { return family == Family::kAll || family == f; };
  const CodePage cp = DetectCodePage(text);
  RunState ref;
  ref.page_url = page_url;
  ref.page_base = page_base;
  EngineSide eng;
  eng.ctx.page_url = page_url;
  eng.ctx.page_base = page_base;

  // Settled before any collector runs, because resolving a link reads base_href; a mismatch would
  // spread into the addresses, so it ends the comparison at once.
  FindBaseHref(ref, text);
  eng.ctx.base_href = vantorel::FindBaseHref(text, cp);
  if (ref.base_href != eng.ctx.base_href) return "base href: " + ref.base_href + " / " + eng.ctx.base_href;

  std::string diff;
  // Once `diff` is set, later calls change nothing, so the earliest difference survives. Reports
  // put the reference side first, the engine side second.
  auto check = [&](const char* what, const List& want, const List& got) {
    if (diff.empty() && want != got) diff = std::string(what) + ": " + Show(want) + " / " + Show(got);
    if (diff.empty() && ref.seen_links != eng.seen.Text()) {
      diff = std::string(what) + " SeenLinks: [" + ref.seen_links + "] / [" + eng.seen.Text() + "]";
    }
  };
  // The text is also read as a stylesheet one folder below the page: a base of "a/" gives links
  // the folder "a/css/", which tells the two folders apart.
  const std::string css_address = page_base + "css/site.css";
  List want, got;

  if (runs(Family::kTags)) {
    // Reference collectors append to `want`, so it is cleared after each check, while `got` is
    // simply replaced.
    CollectStylesheetLinks(ref, text, want);
    got = eng.Take(vantorel::CollectStylesheetLinks(text, cp, eng.ctx, eng.seen), &eng.page_links, nullptr);
    check("stylesheets", want, got);
    want.clear();
    CollectScriptLinks(ref, text, want);
    got = eng.Take(vantorel::CollectScriptLinks(text, cp, eng.ctx, eng.seen), &eng.page_links, nullptr);
    check("scripts", want, got);
    want.clear();
    CollectImageLinks(ref, text, want);
    got = eng.Take(vantorel::CollectImageLinks(text, cp, eng.ctx, eng.seen), &eng.page_links, nullptr);
    check("images", want, got);
    want.clear();
  }
  if (runs(Family::kBackgrounds)) {
    CollectBackgroundImages(ref, text, want);
    got = eng.Take(vantorel::CollectBackgroundImages(text, cp, eng.ctx, eng.seen), &eng.page_links, nullptr);
    check("backgrounds", want, got);
    want.clear();
  }
  if (runs(Family::kFlash)) {
    CollectFlashLinks(ref, text, want);
    got = eng.Take(vantorel::CollectFlashLinks(text, cp, eng.ctx, eng.seen), &eng.page_links, nullptr);
    check("flash", want, got);
    want.clear();
  }
  check("page links", ref.page_links, eng.page_links);
  if (!runs(Family::kStylesheets)) return diff;
  // Imports go first: a chunk such as url("x" taken here is already in the seen text when the
  // images are collected, and is skipped there.
  CollectCssImports(ref, text, css_address, want);
  got = eng.Take(vantorel::CollectCssImports(text, cp, css_address, eng.ctx, eng.seen), &eng.css_import_links,
                 &eng.css_import_urls);
  check("imports", want, got);
  check("import links", ref.css_import_links, eng.css_import_links);
  check("import urls", ref.css_import_urls, eng.css_import_urls);
  want.clear();
  CollectCssImages(ref, text, css_address, want);
  got = eng.Take(vantorel::CollectCssImages(text, cp, css_address, eng.ctx, eng.seen), &eng.css_image_links,
                 &eng.css_image_urls);
  check("stylesheet images", want, got);
  check("stylesheet image links", ref.css_image_links, eng.css_image_links);
  check("stylesheet image urls", ref.css_image_urls, eng.css_image_urls);
  return diff;
}

}  // namespace vantorel::reference
