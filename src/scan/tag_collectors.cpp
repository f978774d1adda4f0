#include "scan/tag_collectors.h"

#include <initializer_list>

#include "paths/url_resolve.h"
#include "scan/text_between.h"
#include "scan/unit_cutter.h"

namespace vantorel {

namespace {

constexpr char kQuote[] = "\"";
constexpr int kTagProbeLength = 7;

// One row of the collectors' table: which tags are cut, which word they must
// hold and which attribute's values are taken.
struct TagKind {
  const char* open_marker;
  const char* filter_word;
  const char* attr_marker;
};

constexpr TagKind kStylesheetTags{"<link ", ".css", "href="};
constexpr TagKind kScriptTags{"<script ", "src", "src="};
constexpr TagKind kImgTags{"<img ", "src", "src="};
constexpr TagKind kImageTags{"<image ", "src", "src="};

void Collect(std::string_view text, CodePage cp, const TagKind& kind, bool cut_query, const ScanContext& ctx,
             SeenLinks& seen, FoundLinks& found) {
  std::string buffer =
      GatherTags(text, cp, kind.open_marker, kind.filter_word, kind.attr_marker, kTagProbeLength, ctx.stop);
  ExtractLinks(std::move(buffer), cp, kind.attr_marker, cut_query, ctx, seen, found);
}

}  // namespace

void AppendQuotedBareValues(std::string_view tag, CodePage cp, std::string& out) {
  // One walk does what three replacements in turn would: "=" gets a quote
  // after it, a space becomes a quote, ">" gets a quote before it. What is
  // put in is ASCII, so no later replacement could have seen it.
  size_t copied = 0;
  for (size_t i = 0; i < tag.size();) {
    const char c = tag[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      i += CharLength(tag, i, cp);
      continue;
    }
    if (c == '=' || c == ' ' || c == '>') {
      out.append(tag.substr(copied, i - copied));
      out.append(c == '=' ? "=\"" : c == ' ' ? "\"" : "\">");
      copied = i + 1;
    }
    ++i;
  }
  out.append(tag.substr(copied));
}

std::string QuoteBareValues(std::string_view tag, CodePage cp) {
  std::string out;
  out.reserve(tag.size() + 8);
  AppendQuotedBareValues(tag, cp, out);
  return out;
}

namespace {

// The characters of `tag` that are not spaces, as space removal would leave
// them; walked from one such character to the next.
class CompactChars {
 public:
  CompactChars(std::string_view tag, CodePage cp) : t_(tag), cp_(cp), space_(FullWidthSpace(cp)) {}

  // The first character start at or after the character start `i` that is
  // not a space (the tag's size when none).
  size_t From(size_t i) const {
    while (i < t_.size()) {
      const size_t len = CharLength(t_, i, cp_);
      const bool space = len == 1 ? t_[i] == ' ' : t_.compare(i, len, space_) == 0;
      if (!space) return i;
      i += len;
    }
    return i;
  }

  size_t After(size_t i) const { return From(i + CharLength(t_, i, cp_)); }

  // Whether the ASCII `word` is spelt, letter case ignored, by the
  // characters from `i` on.
  bool SpellsAt(size_t i, std::string_view word) const {
    for (size_t k = 0; k < word.size(); ++k, i = After(i)) {
      if (i >= t_.size() || AsciiLower(t_[i]) != AsciiLower(word[k])) return false;
    }
    return true;
  }

 private:
  std::string_view t_;
  CodePage cp_;
  std::string_view space_;
};

}  // namespace

bool ProbeHoldsQuote(std::string_view tag, CodePage cp, std::string_view marker, long length,
                     std::string& scratch) {
  if (length <= 0 || marker.empty()) return false;
  // What Find does over the space-free tag: the marker is ASCII, so it can
  // only begin at a one-byte character, and its bytes are characters of
  // their own.
  const CompactChars chars(tag, cp);
  const char first = AsciiLower(marker[0]);
  size_t at = 0;
  if (IsAscii(tag)) {
    // Every byte is a character of its own; a space never begins the marker.
    while (at < tag.size() && !(AsciiLower(tag[at]) == first && chars.SpellsAt(at, marker))) ++at;
  } else {
    at = chars.From(0);
    while (at < tag.size() && !(AsciiLower(tag[at]) == first && chars.SpellsAt(at, marker)))
      at = chars.After(at);
  }
  if (at >= tag.size()) return false;
  // The `length` bytes of the space-free tag from there.
  scratch.clear();
  for (size_t i = at; i < tag.size() && scratch.size() < static_cast<size_t>(length); i = chars.After(i)) {
    scratch.append(tag.substr(i, CharLength(tag, i, cp)));
  }
  if (scratch.size() > static_cast<size_t>(length)) scratch.resize(static_cast<size_t>(length));
  return Contains(scratch, kQuote, false, cp);
}

void AppendRepairedTag(std::string_view unit, CodePage cp, std::string_view attr_marker, int probe_length,
                       std::string& tag, std::string& scratch, std::string& out) {
  tag.assign(unit);
  ReplaceCharInPlace(tag, '\'', '"', cp);
  // Only the first few characters after the first attribute marker tell
  // whether its value is quoted; a bare value gets the whole tag rewritten.
  if (ProbeHoldsQuote(tag, cp, attr_marker, probe_length, scratch)) {
    out += tag;
  } else {
    AppendQuotedBareValues(tag, cp, out);
  }
}

std::string GatherTags(std::string_view text, CodePage cp, std::string_view open_marker,
                       std::string_view filter_word, std::string_view attr_marker, int probe_length,
                       const std::atomic<bool>* stop) {
  std::string buffer, tag, scratch;
  // Each distinct tag is cut once; identical tags further on go with it. A
  // tag that never closes ends the walk, dropping the rest of the text.
  UnitFilter holds_word;
  if (!filter_word.empty()) {
    holds_word = [&](std::string_view unit) { return Contains(unit, filter_word, true, cp); };
  }
  CutUnits(
      text, cp, open_marker, '>',
      [&](const std::string& unit) {
        AppendRepairedTag(unit, cp, attr_marker, probe_length, tag, scratch, buffer);
      },
      stop, holds_word);
  return RemoveSpaces(buffer, cp);
}

std::string_view WithoutPageAddress(std::string_view text, CodePage cp, const ScanContext& ctx,
                                    std::string& storage) {
  if (ctx.page_url.empty() || text.find(ctx.page_url) == std::string_view::npos) return text;
  storage = ReplaceAll(text, ctx.page_url, "", true, cp);
  return storage;
}

void ExtractLinks(std::string tag_buffer, CodePage cp, std::string_view attr_marker, bool cut_query,
                  const ScanContext& ctx, SeenLinks& seen, FoundLinks& found) {
  const std::string marker = std::string(attr_marker) + kQuote;
  // Every chunk marker"value" is cut once; a value without its closing quote
  // ends the walk, as an unclosed tag does.
  CutUnits(
      tag_buffer, cp, marker, '"',
      [&](const std::string& chunk) {
        std::string link = chunk.substr(marker.size(), chunk.size() - marker.size() - 1);
        if (cut_query && Contains(link, "?", false, cp)) link = TextBetween(link, "", "?", false, cp);
        if (seen.Contains(chunk, cp)) return;
        std::string address = ResolveUrl(ctx, link, "");
        seen.Append(chunk);
        found.push_back({std::move(link), std::move(address), chunk});
      },
      ctx.stop);
}

namespace {

// The tag kinds in turn over one layer of SeenLinks, so a link taken from
// the first kind counts as seen for the next.
FoundLinks CollectKinds(std::string_view text, CodePage cp, const ScanContext& ctx, const SeenLinks& seen,
                        std::initializer_list<const TagKind*> kinds, bool cut_query) {
  SeenLinks local(&seen);
  FoundLinks found;
  for (const TagKind* kind : kinds) Collect(text, cp, *kind, cut_query, ctx, local, found);
  return found;
}

}  // namespace

FoundLinks CollectStylesheetLinks(std::string_view text, CodePage cp, const ScanContext& ctx,
                                  const SeenLinks& seen) {
  return CollectKinds(text, cp, ctx, seen, {&kStylesheetTags}, true);
}

FoundLinks CollectScriptLinks(std::string_view text, CodePage cp, const ScanContext& ctx,
                              const SeenLinks& seen) {
  return CollectKinds(text, cp, ctx, seen, {&kScriptTags}, true);
}

// "<img " before "<image ", so an image named by both is taken from its
// "<img " tag and then skipped as seen.
FoundLinks CollectImageLinks(std::string_view text, CodePage cp, const ScanContext& ctx,
                             const SeenLinks& seen) {
  return CollectKinds(text, cp, ctx, seen, {&kImgTags, &kImageTags}, false);
}

}  // namespace vantorel
