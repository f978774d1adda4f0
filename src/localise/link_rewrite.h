// One-pass rewriting of recorded links, and the line-end clean-ups shared by
// page, stylesheet and script localisation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/text.h"
#include "state/scan_context.h"

namespace vantorel {

struct LinkReplacement {
  std::string raw;    // the link as recorded (matched ignoring case)
  std::string local;  // what replaces it
};

// One pass over `text`: at each position the longest recorded raw link that
// occurs there as a whole link is replaced by its local form; replaced text is
// never searched again. Empty raw links replace nothing.
std::string ReplaceLinksOnePass(std::string_view text, const std::vector<LinkReplacement>& links, CodePage cp);

// The replacements for page links: each raw link (in order) paired with
// ToWebSlashes(LocalPathOf(ResolveUrl(raw, ""), layout)). Used for the page,
// for the stylesheets found in scripts and for script image links.
std::vector<LinkReplacement> PageLinkReplacements(const ScanContext& ctx, int32_t layout,
                                                  const std::vector<std::string>& raw_links);

// Every LF not preceded by CR becomes CR LF.
std::string NormaliseLineEnds(std::string_view text);

// Collapses CR LF CR LF runs until no empty line is left.
std::string RemoveEmptyLines(std::string_view text);

}  // namespace vantorel
