// One-pass rewriting of recorded links, and the line-end clean-ups shared by
// page, stylesheet and script localisation.
#pragma once

#include <cstdint>
#include <functional>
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
std::string ReplaceLinksOnePass(std::string_view text, const std::vector<LinkReplacement>& links,
                                CodePage cp);

// The same, and `replaced_at` receives the position in the result where each
// replacement was written, in increasing order.
std::string ReplaceLinksOnePass(std::string_view text, const std::vector<LinkReplacement>& links, CodePage cp,
                                std::vector<size_t>* replaced_at);

// The local path (relative to SaveDir, "/" separators) of the file saved for
// an absolute address: the run's registry of names, as data.
using LocalNameOf = std::function<std::string(const std::string& address)>;

// The replacements for page links: each raw link (in order) paired with
// ToWebSlashes(local_of(ResolveUrl(raw, ""))). Used for the page, for the
// stylesheets found in scripts and for script image links. Links that name
// no file (data:, "#top" ...) replace nothing.
std::vector<LinkReplacement> PageLinkReplacements(const ScanContext& ctx, const LocalNameOf& local_of,
                                                  const std::vector<std::string>& raw_links);
// The same with the plain name rule of `layout` (LocalPathOf).
std::vector<LinkReplacement> PageLinkReplacements(const ScanContext& ctx, int32_t layout,
                                                  const std::vector<std::string>& raw_links);

// Every LF not preceded by CR becomes CR LF.
std::string NormaliseLineEnds(std::string_view text);

// Collapses CR LF CR LF runs until no empty line is left, outside the text
// from "<pre" to "</pre>" and from "<textarea" to "</textarea>" (letter case
// ignored), which is shown as written and so stays as it is.
std::string RemoveEmptyLines(std::string_view text);
// The same in `text`'s own buffer.
void RemoveEmptyLinesInPlace(std::string& text);

// Drops the integrity and crossorigin attributes of every tag of `text` in
// which a position of `replaced_at` (increasing) lies: a rewritten file no
// longer matches its hash, and a page opened from disk refuses cross-origin
// loads.
std::string RemoveLoadChecks(std::string_view text, const std::vector<size_t>& replaced_at);
// The same in `text`'s own buffer.
void RemoveLoadChecksInPlace(std::string& text, const std::vector<size_t>& replaced_at);

}  // namespace vantorel
