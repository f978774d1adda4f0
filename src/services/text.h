// Byte-string text operations used by every scanner, path rule and rewriter.
// Positions are 1-based byte positions and -1 means "not found"; character
// stepping follows the code page passed with the text.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantorel {

// How a text is walked character by character. A text that is valid UTF-8 is
// stepped by UTF-8 sequences; anything else is stepped as GBK (a byte of 0x80
// or more starts a two-byte character).
enum class CodePage { kUtf8, kGbk };

constexpr long kNotFound = -1;

// UTF-8 when `bytes` is valid UTF-8 (pure ASCII included), GBK otherwise.
CodePage DetectCodePage(std::string_view bytes);

// Number of bytes the character starting with byte `b` announces.
inline size_t NominalCharLength(unsigned char b, CodePage cp) {
  if (b < 0x80) return 1;
  if (cp == CodePage::kGbk) return 2;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 1;  // a stray byte
}

// Number of bytes of the character that starts at 0-based `index` (at least 1,
// never past the end of `t`).
inline size_t CharLength(std::string_view t, size_t index, CodePage cp) {
  const size_t len = NominalCharLength(static_cast<unsigned char>(t[index]), cp);
  const size_t left = t.size() - index;
  return len < left ? len : left;
}

// True when the character starting at 0-based `index` needs more bytes than
// the text still has (a lone starting byte at the end).
inline bool IsTruncatedChar(std::string_view t, size_t index, CodePage cp) {
  return index + NominalCharLength(static_cast<unsigned char>(t[index]), cp) > t.size();
}

// The full-width space of the code page (E3 80 80 in UTF-8, A1 A1 in GBK).
std::string_view FullWidthSpace(CodePage cp);

long TextLength(std::string_view t);
std::string TextLeft(std::string_view t, long n);
std::string TextRight(std::string_view t, long n);
std::string TextMid(std::string_view t, long p, long n);

// First occurrence of `s` at or after position `p`, tried at each character
// step from `p` on; -1 when there is none or `p` is past the end.
long Find(std::string_view t, std::string_view s, bool ignore_case, CodePage cp, long p = 1);

// Last occurrence lying wholly in the first `p - 1` bytes; the overload
// without `p` searches the whole text.
long FindReverse(std::string_view t, std::string_view s, bool ignore_case, CodePage cp, long p);
long FindReverse(std::string_view t, std::string_view s, bool ignore_case, CodePage cp);

// Shorthand for Find(...) != -1 over the whole text.
bool Contains(std::string_view t, std::string_view s, bool ignore_case, CodePage cp);

// Replaces non-overlapping occurrences of `s` by `r`, walking by characters
// from position `p`; at most `count` replacements (negative: all). The
// replacement text is never searched again.
std::string ReplaceAll(std::string_view t, std::string_view s, std::string_view r, bool case_sensitive,
                       CodePage cp, long p = 1, long count = -1);

// Removes up to `n` bytes from position `p`, then inserts `r` there.
std::string ReplaceAt(std::string_view t, long p, long n, std::string_view r = {});

// Drops every half-width and full-width space; tabs and line breaks stay.
std::string RemoveSpaces(std::string_view t, CodePage cp);
// The same, appended to `out`.
void AppendWithoutSpaces(std::string_view t, CodePage cp, std::string& out);

// Replaces `from`, an ASCII character without letter case, by `to` wherever
// it stands as a character of its own: ReplaceAll of one such character by
// another, without a copy.
void ReplaceCharInPlace(std::string& t, char from, char to, CodePage cp);

// Drops runs of half-width and full-width spaces at both ends, and a lone
// starting byte at the very end.
std::string Trim(std::string_view t, CodePage cp);

// ASCII A-Z to a-z; every byte of a multi-byte character stays.
std::string ToLower(std::string_view t, CodePage cp);

// 0 when equal, else negative or positive by byte order (ASCII case folded
// when not case-sensitive).
int Compare(std::string_view a, std::string_view b, bool case_sensitive, CodePage cp);

// The bytes up to the first zero byte.
std::string TextFromBytes(std::string_view b);
std::string BytesFromText(std::string_view t);
std::string CharFromCode(int c);

// From a character start `i` of `t` stepped in `cp`: the first character
// start at or after `target` (the text's size when none).
size_t NextCharStart(std::string_view t, size_t i, size_t target, CodePage cp);

// A bound below which every byte of `t` stepped in `cp` is a character of
// its own, wherever it stands: 0x80 when no character has an ASCII byte in
// its tail (most UTF-8 texts), else 0x40 when none has a byte below 0x40
// there (most GBK texts), else 0.
unsigned OwnCharBytesBelow(std::string_view t, CodePage cp);

// Hands out, in increasing order, the positions below `end` that `bits`
// marks sixteen at a time: `bits(at)` has bit k set when position at + k is
// one (and none from `end` on), and `bits.SkipEmpty(at)` passes over whole
// blocks from `at` that hold none, in a tight loop (it may stop early). The
// block in hand is kept, so a walk that asks for the next position again and
// again reads each block once.
template <typename Bits>
class SixteenAtATime {
 public:
  SixteenAtATime(size_t end, Bits bits) : end_(end), bits_of_(bits) {}

  // The first such position at or after `i`; `end` when there is none.
  size_t From(size_t i) {
    if (i - block_ < 16) {
      const uint32_t left = bits_ & (~0u << (i - block_));
      if (left != 0) {
        bits_ = left;
        return block_ + static_cast<size_t>(__builtin_ctz(left));
      }
    }
    // Past the block in hand, or from `i` when it lies outside it.
    size_t at = i >= block_ && i - block_ < 16 ? block_ + 16 : i;
    if (i >= end_ || at >= end_) return end_;
    uint32_t bits = bits_of_(at);
    while (bits == 0) {
      at = bits_of_.SkipEmpty(at + 16);
      if (at >= end_) return end_;
      bits = bits_of_(at);
    }
    block_ = at;
    bits_ = bits;
    return at + static_cast<size_t>(__builtin_ctz(bits));
  }

 private:
  static constexpr size_t kUnknown = static_cast<size_t>(-1);
  size_t end_;
  Bits bits_of_;
  size_t block_ = kUnknown;  // where the sixteen positions in hand begin
  uint32_t bits_ = 0;        // which of them are marked and not handed out yet
};

// The bits of SixteenAtATime for a class of single bytes of `Derived::t`:
// `Derived::Whole(at)` classes sixteen bytes at once (with SSE2, when all
// sixteen are in the text) and `Derived::One(byte)` classes one byte (near
// the end, or without SSE2).
template <typename Derived>
struct ByteClassBits {
  size_t SkipEmpty(size_t at) const {
#if defined(__SSE2__)
    while (at + 16 <= Self().t.size() && Self().Whole(at) == 0) at += 16;
#endif
    return at;
  }

  uint32_t operator()(size_t at) const {
    const std::string_view t = Self().t;
#if defined(__SSE2__)
    if (at + 16 <= t.size()) return Self().Whole(at);
#endif
    uint32_t bits = 0;
    for (size_t k = 0; k < 16 && at + k < t.size(); ++k) {
      if (Self().One(static_cast<unsigned char>(t[at + k]))) bits |= 1u << k;
    }
    return bits;
  }

 private:
  const Derived& Self() const { return static_cast<const Derived&>(*this); }
};

// The bytes that equal `a`, `b` or `c`.
struct ThreeBytes : ByteClassBits<ThreeBytes> {
  ThreeBytes(std::string_view text, char x, char y, char z) : t(text), a(x), b(y), c(z) {}

  std::string_view t;
  char a, b, c;

#if defined(__SSE2__)
  uint32_t Whole(size_t at) const {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + at));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(a)), _mm_cmpeq_epi8(x, _mm_set1_epi8(b))),
                     _mm_cmpeq_epi8(x, _mm_set1_epi8(c)));
    return static_cast<uint32_t>(_mm_movemask_epi8(hit));
  }
#endif
  bool One(unsigned char x) const { return x == Byte(a) || x == Byte(b) || x == Byte(c); }

 private:
  static unsigned char Byte(char x) { return static_cast<unsigned char>(x); }
};

// The positions of `t` holding byte `a`, `b` or `c`, asked for in
// increasing order (the text's size when none is left).
class ByteFinder : public SixteenAtATime<ThreeBytes> {
 public:
  ByteFinder(std::string_view t, char a, char b, char c)
      : SixteenAtATime<ThreeBytes>(t.size(), ThreeBytes(t, a, b, c)) {}
};

// The positions below `end` where `s` (non-empty) could match in `t`,
// letter case ignored when asked: every position where its first two bytes
// stand (its first byte when it has one), and maybe some where only the
// first does. Asked for in increasing order; the caller compares the rest.
// On a text of some length the pair is looked for sixteen positions at a
// time where the processor has SSE2; else the first byte comes from memchr.
class MatchCandidates {
 public:
  MatchCandidates(std::string_view t, size_t end, std::string_view s, bool ignore_case);

  // The first candidate at or after `i`; `end` when there is none.
  size_t From(size_t i) { return pairs_ ? blocks_.From(i) : FirstByteFrom(i); }

 private:
  // The positions from `at` (sixteen, fewer at `end`) where the pair stands.
  struct PairBits {
    std::string_view t;
    size_t end;
    unsigned char fold[2], want[2];  // a byte b matches when (b | fold) == want

#if defined(__SSE2__)
    // Sixteen positions from `at`, with the byte after the last in the text.
    uint32_t Whole(size_t at) const {
      const char* p = t.data() + at;
      const __m128i x0 = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                      _mm_set1_epi8(static_cast<char>(fold[0])));
      const __m128i x1 = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)),
                                      _mm_set1_epi8(static_cast<char>(fold[1])));
      const __m128i m = _mm_and_si128(_mm_cmpeq_epi8(x0, _mm_set1_epi8(static_cast<char>(want[0]))),
                                      _mm_cmpeq_epi8(x1, _mm_set1_epi8(static_cast<char>(want[1]))));
      return static_cast<uint32_t>(_mm_movemask_epi8(m));
    }
#endif

    size_t SkipEmpty(size_t at) const {
#if defined(__SSE2__)
      const size_t limit = t.empty() ? 0 : std::min(end, t.size() - 1);
      while (at + 16 <= limit && Whole(at) == 0) at += 16;
#endif
      return at;
    }

    uint32_t operator()(size_t at) const {
      uint32_t bits = 0;
#if defined(__SSE2__)
      if (at + 17 <= t.size()) {
        bits = Whole(at);
      } else
#endif
      {
        // Near the text's end (the pair needs the byte after each position).
        for (size_t k = 0; k < 16 && at + k < end; ++k) {
          const auto a = static_cast<unsigned char>(t[at + k] | fold[0]);
          const auto b = static_cast<unsigned char>(t[at + k + 1] | fold[1]);
          if (a == want[0] && b == want[1]) bits |= 1u << k;
        }
      }
      // Positions from `end` on are no candidates.
      if (end - at < 16) bits &= (1u << (end - at)) - 1;
      return bits;
    }
  };

  static PairBits PairOf(std::string_view t, size_t end, std::string_view s, bool ignore_case);
  size_t FirstByteFrom(size_t i);
  size_t Search(unsigned char byte, size_t i) const;

  static constexpr size_t kUnknown = static_cast<size_t>(-1);
  // Shorter texts take memchr: their few blocks would be read byte by byte.
  static constexpr size_t kPairsFrom = 64;
  std::string_view t_;
  size_t end_;
  unsigned char first_[2];  // the first byte in both letter cases (the same twice without)
  bool pairs_;              // two bytes are compared
  size_t next_[2] = {kUnknown, kUnknown};
  SixteenAtATime<PairBits> blocks_;
};

// ASCII-only helpers that every scanner shares (no C locale involved).
// True when every byte of `t` is below 0x80.
inline bool IsAscii(std::string_view t) {
  unsigned char any = 0;
  for (char c : t) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}
inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// White space between the parts of markup: space, tab, CR, LF, form feed.
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view t, std::string_view prefix);
// Whether `text` holds the lower-case ASCII `word` at byte `at`, letter case
// ignored; and the first byte position from `from` where it does (npos when
// none). Byte by byte, for markup whose markers are ASCII.
bool HasWordAt(std::string_view text, size_t at, std::string_view word);
size_t FindNoCase(std::string_view text, std::string_view word, size_t from);
// Whether the start of a tag `open` ("<pre", lower-case ASCII, two bytes at
// least) stands at `at` as a whole tag name, letter case ignored: followed by
// the text's end, white space, ">" or "/". Most tags differ from `open` in
// their name's first letter, which is looked at first.
inline bool OpensElementAt(std::string_view text, size_t at, std::string_view open) {
  if (at + 1 >= text.size() || AsciiLower(text[at + 1]) != open[1] || !HasWordAt(text, at, open))
    return false;
  const size_t next = at + open.size();
  return next == text.size() || IsBlank(text[next]) || text[next] == '>' || text[next] == '/';
}

}  // namespace vantorel
