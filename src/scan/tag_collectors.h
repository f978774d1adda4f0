// The link collectors for link, script and image tags, and the two passes
// (GatherTags, ExtractLinks) and the quoting repair they share with the other
// collectors.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "scan/found_link.h"
#include "services/text.h"
#include "state/scan_context.h"
#include "state/seen_links.h"

namespace vantorel {

// Puts a double quote around every bare attribute value of `tag`.
std::string QuoteBareValues(std::string_view tag, CodePage cp);
// The same, appended to `out`.
void AppendQuotedBareValues(std::string_view tag, CodePage cp, std::string& out);

// Whether the `length` characters of the space-free `tag` from its first
// `marker` (letter case ignored) hold a double quote: false when the marker
// is not there. `scratch` is working room, so a walk over many tags
// allocates once.
bool ProbeHoldsQuote(std::string_view tag, CodePage cp, std::string_view marker, long length,
                     std::string& scratch);

// Appends `unit` as GatherTags puts a tag in its buffer before spaces are
// removed: single quotes made double, and every bare value quoted unless the
// probe after the first `attr_marker` holds a quote. `tag` and `scratch` are
// working room.
void AppendRepairedTag(std::string_view unit, CodePage cp, std::string_view attr_marker, int probe_length,
                       std::string& tag, std::string& scratch, std::string& out);

// Cuts every distinct tag that opens with `open_marker` out of `text`, keeps
// those holding `filter_word` (all when it is empty), repairs their quoting
// and returns them concatenated with spaces removed. A set `stop` ends the
// walk early.
std::string GatherTags(std::string_view text, CodePage cp, std::string_view open_marker,
                       std::string_view filter_word, std::string_view attr_marker, int probe_length,
                       const std::atomic<bool>* stop = nullptr);

// `text` with every occurrence of the page address (exact letter case) cut
// out, so that an absolute link that begins with it reads as relative. Most
// texts never spell it and are returned as they stand; otherwise the result
// lives in `storage`.
std::string_view WithoutPageAddress(std::string_view text, CodePage cp, const ScanContext& ctx,
                                    std::string& storage);

// Takes every `attr_marker`"value" chunk of `tag_buffer` that `seen` does not
// hold yet: appends the link to `found` and its chunk to `seen` (the
// collector's own layer over the run's SeenLinks).
void ExtractLinks(std::string tag_buffer, CodePage cp, std::string_view attr_marker, bool cut_query,
                  const ScanContext& ctx, SeenLinks& seen, FoundLinks& found);

// The collectors read `text` in code page `cp` and skip every chunk `seen`
// holds or that they took earlier in the same call; they change nothing.
FoundLinks CollectStylesheetLinks(std::string_view text, CodePage cp, const ScanContext& ctx,
                                  const SeenLinks& seen);
FoundLinks CollectScriptLinks(std::string_view text, CodePage cp, const ScanContext& ctx,
                              const SeenLinks& seen);
// "<img " and "<image " tags, of the page or of a script.
FoundLinks CollectImageLinks(std::string_view text, CodePage cp, const ScanContext& ctx,
                             const SeenLinks& seen);

}  // namespace vantorel
