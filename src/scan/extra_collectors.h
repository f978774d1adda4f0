// The collectors of the extra phase: what today's pages load beyond the
// classic collectors (icons and preloads, srcset and media sources, SVG
// references, url() in style attributes and style blocks, @import in every
// form). Each is one forward scan over the text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "services/text.h"
#include "state/scan_context.h"

namespace vantorel {

enum class ExtraKind { kImage, kStylesheet, kOther };

struct ExtraLink {
  std::string raw;      // the link as written, white space and quotes trimmed
  std::string address;  // the absolute address fetched: no fragment, dot segments resolved
  ExtraKind kind = ExtraKind::kOther;
};

using ExtraLinks = std::vector<ExtraLink>;

// The page's extra links, in the order they stand: <link> icons, manifests
// and preloads (any extension); srcset of <img> and <source>; src of
// <source>, <video>, <audio>, <track> and <input type=image>; <video poster>;
// <object data>; href and xlink:href of SVG <image> and of <use> naming
// another file; url() in style="..." attributes; url() and @import in
// <style> blocks (imports come back with kind kStylesheet). Comments, script
// bodies and <textarea> text are skipped. Links that name no file are left
// out. Links resolve against the page.
ExtraLinks CollectPageExtras(std::string_view page_text, CodePage cp, const ScanContext& ctx);

// Every url() and @import (url or string form) of a stylesheet, comments
// skipped, resolved against the folder of `css_address`; imports come back
// with kind kStylesheet. Links that name no file are left out.
ExtraLinks CollectStylesheetLinksAll(std::string_view css_text, CodePage cp, std::string_view css_address,
                                     const ScanContext& ctx);

// `page_text` with the contents of every <pre>, <code> and <textarea>
// element taken out (the tags stay), so that code shown on the page is never
// read as a link. An element that never closes runs to the end of the text.
std::string TextWithoutCodeSamples(std::string_view page_text);

}  // namespace vantorel
