#include "localise/link_rewrite.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "paths/link_kind.h"
#include "paths/local_path.h"
#include "paths/url_resolve.h"

namespace vantorel {

namespace {

// Characters that may stand right before a whole link: the text's start, a
// quote, "(", "=", ",", or white space.
bool OpensLink(char c) {
  switch (c) {
    case '"':
    case '\'':
    case '(':
    case '=':
    case ',':
    case ' ':
    case '\t':
    case '\r':
    case '\n':
      return true;
    default:
      return false;
  }
}

// OpensLink for every byte, looked up in the rewrite's inner loop.
const std::array<bool, 256> kOpensLink = [] {
  std::array<bool, 256> table{};
  for (int b = 0; b < 256; ++b) table[static_cast<size_t>(b)] = OpensLink(static_cast<char>(b));
  return table;
}();

// The bytes from `at` (sixteen, fewer at the end) that may open a link, and
// with `wide` those of 0x80 or more, one bit each. With SSE2 this is a
// sift: every opening byte but "=" lies below 0x2D, while "-", ".", "/",
// digits and "<" do not, so only few bytes are looked up afterwards.
struct MayOpenBits : ByteClassBits<MayOpenBits> {
  MayOpenBits(std::string_view text, bool wide_too) : t(text), wide(wide_too) {}

  std::string_view t;
  bool wide;

#if defined(__SSE2__)
  uint32_t Whole(size_t at) const {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + at));
    // Signed: bytes of 0x80 or more count as below too.
    const __m128i low =
        _mm_or_si128(_mm_cmplt_epi8(x, _mm_set1_epi8(0x2D)), _mm_cmpeq_epi8(x, _mm_set1_epi8('=')));
    const auto bits = static_cast<uint32_t>(_mm_movemask_epi8(low));
    return wide ? bits : bits & ~static_cast<uint32_t>(_mm_movemask_epi8(x));
  }
#endif
  bool One(unsigned char b) const { return (wide && b >= 0x80) || kOpensLink[b]; }
  bool Exact(size_t at) const { return One(static_cast<unsigned char>(t[at])); }
};

// The positions that `Bits` sifts sixteen at a time and its `Exact(at)`
// then takes, asked for in increasing order; the text's size when none.
template <typename Bits>
class SiftedPositions {
 public:
  explicit SiftedPositions(Bits bits) : bits_(bits), sifted_(bits_.t.size(), bits_) {}

  // The first such position at or after `i`.
  size_t From(size_t i) {
    for (;; ++i) {
      i = sifted_.From(i);
      if (i >= bits_.t.size()) return bits_.t.size();
      if (bits_.Exact(i)) return i;
    }
  }

 private:
  Bits bits_;
  SixteenAtATime<Bits> sifted_;
};

// The positions holding a byte that opens a link, and with `wide` those of
// bytes of 0x80 or more.
using OpenerScanner = SiftedPositions<MayOpenBits>;

// Characters that may stand right after a whole link: the text's end, a
// quote, ")", ">", "?", "#", ",", ";", "\", or white space.
bool ClosesLink(char c) {
  switch (c) {
    case '"':
    case '\'':
    case ')':
    case '>':
    case '?':
    case '#':
    case ',':
    case ';':
    case '\\':
    case ' ':
    case '\t':
    case '\r':
    case '\n':
      return true;
    default:
      return false;
  }
}

// The raw links, lower-cased, in a hash table by length and hash. A link can
// only end where a link may end, so from a position only those ends are
// looked up, and only from positions whose first two bytes begin some link
// (a table that stays in the cache); the cost does not grow with the number
// of links.
class LinkTable {
 public:
  explicit LinkTable(const std::vector<LinkReplacement>& links) : links_(links) {
    size_t count = 0;
    for (const LinkReplacement& link : links) count += link.raw.empty() ? 0 : 1;
    size_t capacity = 16;
    while (capacity < 2 * count) capacity <<= 1;
    slots_.assign(capacity, -1);
    hashes_.assign(links.size(), 0);
    mask_ = capacity - 1;
    for (size_t k = 0; k < links.size(); ++k) {
      const std::string& raw = links[k].raw;
      if (raw.empty()) continue;
      const unsigned char a = Folded(raw[0]);
      starts_[a] = true;
      if (raw.size() == 1) {
        single_[a] = true;
      } else {
        pairs_[Pair(a, Folded(raw[1]))] = true;
      }
      max_length_ = std::max(max_length_, raw.size());
      uint64_t h = kSeed;
      for (char c : raw) h = Step(h, c);
      hashes_[k] = h;
      size_t slot = Slot(h, raw.size());
      bool twin = false;  // an earlier link differs from it only in letter case
      for (; slots_[slot] >= 0; slot = (slot + 1) & mask_) {
        const std::string& other = links[static_cast<size_t>(slots_[slot])].raw;
        if (hashes_[static_cast<size_t>(slots_[slot])] == h && EqualsNoCase(other, raw)) {
          twin = true;
          break;
        }
      }
      if (!twin) slots_[slot] = static_cast<int32_t>(k);
      empty_ = false;
    }
  }

  bool empty() const { return empty_; }

  // Whether some link begins with the byte `c` (letter case ignored).
  bool MayStartWith(char c) const { return starts_[Folded(c)]; }

  // Every byte some link begins with, in both letter cases, into `out`;
  // false (and `out` left unspecified) when there are more than it holds.
  template <size_t N>
  bool FirstBytes(std::array<char, N>& out, size_t& count) const {
    count = 0;
    for (int b = 0; b < 256; ++b) {
      if (!MayStartWith(static_cast<char>(b))) continue;
      if (count == N) return false;
      out[count++] = static_cast<char>(b);
    }
    return true;
  }

  // The longest link occurring at `start` that ends where a link may end;
  // -1 when none. `length` receives its length.
  int32_t LongestWholeAt(std::string_view text, size_t start, size_t* length) const {
    const unsigned char a = Folded(text[start]);
    const bool two = start + 1 < text.size() && pairs_[Pair(a, Folded(text[start + 1]))];
    if (!two && !single_[a]) return -1;
    int32_t best = -1;
    const size_t limit = std::min(text.size(), start + (two ? max_length_ : 1));
    uint64_t h = kSeed;
    for (size_t i = start; i < limit; ++i) {
      h = Step(h, text[i]);
      if (i + 1 < text.size() && !ClosesLink(text[i + 1])) continue;
      const size_t n = i + 1 - start;
      const int32_t link = Lookup(text.substr(start, n), h);
      if (link >= 0) {
        best = link;
        *length = n;
      }
    }
    return best;
  }

 private:
  static constexpr uint64_t kSeed = 0xCBF29CE484222325ULL;

  static unsigned char Folded(char c) { return static_cast<unsigned char>(AsciiLower(c)); }
  static size_t Pair(unsigned char a, unsigned char b) { return (static_cast<size_t>(a) << 8) | b; }
  static uint64_t Step(uint64_t h, char c) { return (h ^ Folded(c)) * 0x100000001B3ULL; }
  size_t Slot(uint64_t h, size_t n) const {
    return static_cast<size_t>(((h + n) * 0x9E3779B97F4A7C15ULL) >> 24) & mask_;
  }

  int32_t Lookup(std::string_view bytes, uint64_t h) const {
    for (size_t slot = Slot(h, bytes.size()); slots_[slot] >= 0; slot = (slot + 1) & mask_) {
      const size_t k = static_cast<size_t>(slots_[slot]);
      if (hashes_[k] == h && EqualsNoCase(links_[k].raw, bytes)) return static_cast<int32_t>(k);
    }
    return -1;
  }

  const std::vector<LinkReplacement>& links_;
  std::vector<int32_t> slots_;  // link indexes, -1: free
  std::vector<uint64_t> hashes_;
  size_t mask_ = 0;
  size_t max_length_ = 0;
  bool empty_ = true;
  std::vector<bool> pairs_ = std::vector<bool>(1 << 16);  // first two bytes of a link
  std::array<bool, 256> single_{};                        // a one-byte link
  std::array<bool, 256> starts_{};                        // first bytes of links
};

// The bytes that open a link and are followed by a byte some link begins
// with, for a text where every byte below 0x40 is a character of its own.
// With SSE2 and few such first bytes the sift compares, sixteen positions at
// a time, the byte after each opening byte MayOpenBits sifts with every
// first byte; else it hands out every opening byte it sifts. `Exact` checks
// each position handed out.
struct OpenerBeforeLinkBits {
  OpenerBeforeLinkBits(std::string_view text, const LinkTable& links)
      : t(text), table(&links), openers(text, false) {
    few = table->FirstBytes(first, count);
  }

  std::string_view t;
  const LinkTable* table;
  MayOpenBits openers;
  std::array<char, 8> first{};
  size_t count = 0;
  bool few = false;

  bool Exact(size_t at) const {
    return kOpensLink[static_cast<unsigned char>(t[at])] && at + 1 < t.size() &&
           table->MayStartWith(t[at + 1]);
  }

#if defined(__SSE2__)
  // Sixteen positions from `at`, with the byte after the last in the text.
  uint32_t Whole(size_t at) const {
    const uint32_t bits = openers.Whole(at);
    if (bits == 0 || !few) return bits;
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + at + 1));
    __m128i starts = _mm_setzero_si128();
    for (size_t k = 0; k < count; ++k)
      starts = _mm_or_si128(starts, _mm_cmpeq_epi8(next, _mm_set1_epi8(first[k])));
    return bits & static_cast<uint32_t>(_mm_movemask_epi8(starts));
  }
#endif

  size_t SkipEmpty(size_t at) const {
#if defined(__SSE2__)
    while (at + 17 <= t.size() && Whole(at) == 0) at += 16;
#endif
    return at;
  }

  uint32_t operator()(size_t at) const {
#if defined(__SSE2__)
    if (at + 17 <= t.size()) return Whole(at);
#endif
    uint32_t bits = 0;
    for (size_t k = 0; k < 16 && at + k < t.size(); ++k) {
      if (Exact(at + k)) bits |= 1u << k;
    }
    return bits;
  }
};

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// When a tag whose text is shown as written opens at `at` ("<pre", "<PRE ",
// "<textarea>" but not "<preview"), the marker of its closing tag.
const char* ShownAsWrittenCloser(std::string_view text, size_t at) {
  struct Element {
    const char* open;
    const char* close;
  };
  static constexpr Element kElements[] = {{"<pre", "</pre"}, {"<textarea", "</textarea"}};
  for (const Element& e : kElements) {
    if (OpensElementAt(text, at, e.open)) return e.close;
  }
  return nullptr;
}

// `tag` ("<name ...>") without its integrity and crossorigin attributes.
std::string WithoutLoadChecks(std::string_view tag) {
  std::string out;
  size_t i = 1;
  while (i < tag.size() && !IsBlank(tag[i]) && tag[i] != '>' && tag[i] != '/') ++i;
  out.append(tag.substr(0, i));
  while (i < tag.size()) {
    const size_t attr_from = i;
    while (i < tag.size() && IsBlank(tag[i])) ++i;
    if (i >= tag.size()) {
      out.append(tag.substr(attr_from));
      break;
    }
    if (tag[i] == '>' || tag[i] == '/') {
      out.append(tag.substr(attr_from, i + 1 - attr_from));
      ++i;
      continue;
    }
    const size_t name_from = i;
    while (i < tag.size() && !IsBlank(tag[i]) && tag[i] != '=' && tag[i] != '>') ++i;
    const std::string_view name = tag.substr(name_from, i - name_from);
    size_t j = i;
    while (j < tag.size() && IsBlank(tag[j])) ++j;
    if (j < tag.size() && tag[j] == '=') {
      ++j;
      while (j < tag.size() && IsBlank(tag[j])) ++j;
      if (j < tag.size() && (tag[j] == '"' || tag[j] == '\'')) {
        const size_t close = tag.find(tag[j], j + 1);
        j = close == std::string_view::npos ? tag.size() : close + 1;
      } else {
        while (j < tag.size() && !IsBlank(tag[j]) && tag[j] != '>') ++j;
      }
      i = j;
    }
    const bool drop = (name.size() == 9 && HasWordAt(name, 0, "integrity")) ||
                      (name.size() == 11 && HasWordAt(name, 0, "crossorigin"));
    if (!drop) out.append(tag.substr(attr_from, i - attr_from));
  }
  return out;
}

}  // namespace

std::string ReplaceLinksOnePass(std::string_view text, const std::vector<LinkReplacement>& links,
                                CodePage cp) {
  return ReplaceLinksOnePass(text, links, cp, nullptr);
}

std::string ReplaceLinksOnePass(std::string_view text, const std::vector<LinkReplacement>& links, CodePage cp,
                                std::vector<size_t>* replaced_at) {
  const LinkTable table(links);
  if (table.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;  // bytes of `text` already in `out`
  // A link can start at the text's start and right after a character that
  // opens one; those characters are ASCII below 0x40.
  size_t i = 0;
  bool may_open = true;  // whether a link may start at `i`
  // Where no byte below 0x40 can be the tail of a character, every such
  // byte found is a character of its own, and wide characters need no steps
  // as long as the walk stays on the text's own character starts.
  bool wide = OwnCharBytesBelow(text, cp) < 0x40;
  OpenerScanner openers(MayOpenBits(text, wide));
  SiftedPositions<OpenerBeforeLinkBits> before_link(OpenerBeforeLinkBits(text, table));
  size_t own_start = 0;  // a character start of the text as stepped from its first byte
  while (i < text.size()) {
    if (may_open && table.MayStartWith(text[i])) {
      size_t length = 0;
      const int32_t link = table.LongestWholeAt(text, i, &length);
      if (link >= 0) {
        out.append(text.substr(copied, i - copied));
        if (replaced_at) replaced_at->push_back(out.size());
        out.append(links[static_cast<size_t>(link)].local);
        const size_t end = i + length;
        // What follows may start a link when the link's last character is
        // one byte that opens one.
        size_t last = i;
        for (size_t k = i; k < end; k += CharLength(text, k, cp)) last = k;
        may_open = end - last == 1 && OpensLink(text[last]);
        i = copied = end;
        // The walk goes on from the link's end; if that falls inside one of
        // the text's characters, it steps wide characters from there on.
        if (!wide) {
          own_start = NextCharStart(text, own_start, end, cp);
          if (own_start != end) openers = OpenerScanner(MayOpenBits(text, wide = true));
        }
        continue;
      }
    }
    may_open = false;
    if (!wide) {
      // Every byte below 0x40 stands as a character of its own: a link can
      // only start right after an opening byte, and only where some link
      // begins with the byte there.
      const size_t opener = before_link.From(i);
      i = opener < text.size() ? opener + 1 : text.size();
      may_open = opener < text.size();
      continue;
    }
    // Characters up to and including the next one that opens a link. ASCII
    // bytes are characters of their own: those that open no link are passed
    // over by the scanner, wide characters (when it stops at them) stepped
    // one at a time.
    while (i < text.size()) {
      i = openers.From(i);
      if (i >= text.size()) break;
      if (static_cast<unsigned char>(text[i]) < 0x80) {
        ++i;
        may_open = true;
        break;
      }
      i += CharLength(text, i, cp);
    }
  }
  out.append(text.substr(copied));
  return out;
}

std::vector<LinkReplacement> PageLinkReplacements(const ScanContext& ctx, const LocalNameOf& local_of,
                                                  const std::vector<std::string>& raw_links) {
  std::vector<LinkReplacement> out;
  out.reserve(raw_links.size());
  for (const std::string& raw : raw_links) {
    // An empty link, or one that names no file, replaces nothing.
    if (!NamesAFile(raw)) {
      out.push_back({std::string(), std::string()});
      continue;
    }
    out.push_back({raw, ToWebSlashes(local_of(ResolveUrl(ctx, raw, "")))});
  }
  return out;
}

std::vector<LinkReplacement> PageLinkReplacements(const ScanContext& ctx, int32_t layout,
                                                  const std::vector<std::string>& raw_links) {
  return PageLinkReplacements(
      ctx, [layout](const std::string& address) { return LocalPathOf(address, layout); }, raw_links);
}

std::string NormaliseLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  size_t copied = 0;
  for (size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', lf + 1)) {
    if (lf > 0 && text[lf - 1] == '\r') continue;
    out.append(text.substr(copied, lf - copied));
    out.push_back('\r');
    copied = lf;
  }
  out.append(text.substr(copied));
  return out;
}

namespace {

// Writes a text's kept pieces over the text itself, front to back: every
// piece is put where the text written so far ends, which is never after
// where the piece is read from.
class Compactor {
 public:
  explicit Compactor(std::string& text) : t_(text) {}

  // The text's own bytes [from, from + length).
  void Keep(size_t from, size_t length) {
    if (from != size_ && length > 0) std::memmove(&t_[size_], &t_[from], length);
    size_ += length;
  }
  // Other bytes, no longer than the text they stand for.
  void Put(std::string_view bytes) {
    if (!bytes.empty()) std::memcpy(&t_[size_], bytes.data(), bytes.size());
    size_ += bytes.size();
  }
  void Finish() { t_.resize(size_); }

 private:
  std::string& t_;
  size_t size_ = 0;
};

}  // namespace

void RemoveEmptyLinesInPlace(std::string& page) {
  const std::string_view text = page;
  const size_t n = text.size();
  Compactor out(page);
  size_t copied = 0;  // bytes of `text` before it are written or dropped
  size_t i = 0;
  ByteFinder rule_bytes(text, '<', '\r', '\r');
  while ((i = rule_bytes.From(i)) < n) {
    if (text[i] == '<') {
      // Text shown as written stays as it is, up to its closing tag.
      const char* closer = ShownAsWrittenCloser(text, i);
      i = closer ? std::min(FindNoCase(text, closer, i + 1), n) : i + 1;
      continue;
    }
    if (i + 1 < n && text[i + 1] == '\n') {
      // A run of line ends becomes one: no empty line is left.
      size_t run_end = i + 2;
      while (run_end + 1 < n && text[run_end] == '\r' && text[run_end + 1] == '\n') run_end += 2;
      if (run_end > i + 2) {
        out.Keep(copied, i + 2 - copied);
        copied = run_end;
      }
      i = run_end;
      continue;
    }
    ++i;  // a CR of its own
  }
  out.Keep(copied, n - copied);
  out.Finish();
}

std::string RemoveEmptyLines(std::string_view text) {
  std::string out(text);
  RemoveEmptyLinesInPlace(out);
  return out;
}

void RemoveLoadChecksInPlace(std::string& page, const std::vector<size_t>& replaced_at) {
  if (replaced_at.empty()) return;
  const std::string_view text = page;
  Compactor out(page);
  const size_t n = text.size();
  size_t copied = 0;  // bytes of `text` already written
  size_t next = 0;    // the next entry of replaced_at
  size_t i = 0;
  ByteFinder tag_bytes(text, '"', '\'', '>');
  while (i < n) {
    // Tags from here on begin at `i` or later; once no replacement begins
    // after that, none of them is rewritten and the rest stays as it is.
    while (next < replaced_at.size() && replaced_at[next] <= i) ++next;
    if (next == replaced_at.size()) break;
    // Outside a tag: a "<" followed by a letter opens one.
    const size_t tag = text.find('<', i);
    if (tag == std::string_view::npos) break;
    if (tag + 1 >= n || !IsAsciiLetter(text[tag + 1])) {
      i = tag + 1;
      continue;
    }
    // Inside: a quote hides everything up to its twin, and the first ">"
    // outside quotes closes the tag. A tag that never closes stays as it is.
    size_t end = tag + 1;
    for (;;) {
      end = tag_bytes.From(end);
      if (end >= n || text[end] == '>') break;
      const size_t twin = text.find(text[end], end + 1);
      end = twin == std::string_view::npos ? n : twin + 1;
    }
    if (end >= n) break;
    // Rewritten when a replacement begins after its "<", up to its ">".
    while (next < replaced_at.size() && replaced_at[next] <= tag) ++next;
    if (next < replaced_at.size() && replaced_at[next] <= end) {
      out.Keep(copied, tag - copied);
      out.Put(WithoutLoadChecks(text.substr(tag, end + 1 - tag)));
      copied = end + 1;
    }
    i = end + 1;
  }
  out.Keep(copied, n - copied);
  out.Finish();
}

std::string RemoveLoadChecks(std::string_view text, const std::vector<size_t>& replaced_at) {
  std::string out(text);
  RemoveLoadChecksInPlace(out, replaced_at);
  return out;
}

}  // namespace vantorel
