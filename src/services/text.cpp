#include "services/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantorel {

namespace {

unsigned char Byte(std::string_view t, size_t i) { return static_cast<unsigned char>(t[i]); }

// Length a UTF-8 lead byte announces (1 for ASCII and for stray bytes).
size_t Utf8SequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

bool MatchesAt(std::string_view t, size_t i, std::string_view s, bool ignore_case) {
  if (i + s.size() > t.size()) return false;
  if (!ignore_case) return t.compare(i, s.size(), s) == 0;
  for (size_t k = 0; k < s.size(); ++k) {
    if (AsciiLower(t[i + k]) != AsciiLower(s[k])) return false;
  }
  return true;
}

// Whether any byte of `word` equals `b`.
bool HasByte(uint64_t word, unsigned char b) {
  const uint64_t x = word ^ (0x0101010101010101ULL * b);
  return ((x - 0x0101010101010101ULL) & ~x & 0x8080808080808080ULL) != 0;
}

// From a character start `i`, the first position not in a run of 8-byte
// words that are all ASCII and hold neither `a` nor `b`. In both code pages an
// ASCII byte is a character of its own, so stepping over such a word one
// character at a time would find nothing there.
size_t SkipPlainAscii(std::string_view t, size_t i, unsigned char a, unsigned char b) {
  while (i + 8 <= t.size()) {
    uint64_t word;
    std::memcpy(&word, t.data() + i, 8);
    if ((word & 0x8080808080808080ULL) || HasByte(word, a) || HasByte(word, b)) break;
    i += 8;
  }
  return i;
}

// From `i`, the first byte of 0x80 or more before `end` (`end` when none):
// sixteen bytes at a time with SSE2, else eight.
size_t SkipAscii(const unsigned char* bytes, size_t i, size_t end) {
#if defined(__SSE2__)
  while (i + 16 <= end) {
    const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)));
    if (high != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(high)));
    i += 16;
  }
#endif
  while (i + 8 <= end) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    if (word & 0x8080808080808080ULL) break;
    i += 8;
  }
  while (i < end && bytes[i] < 0x80) ++i;
  return i;
}

}  // namespace

size_t NextCharStart(std::string_view t, size_t i, size_t target, CodePage cp) {
  // Character lengths by first byte, per code page.
  static const auto kLengths = [] {
    std::array<std::array<uint8_t, 256>, 2> lengths{};
    for (int b = 0; b < 256; ++b) {
      lengths[0][b] = static_cast<uint8_t>(NominalCharLength(static_cast<unsigned char>(b), CodePage::kUtf8));
      lengths[1][b] = static_cast<uint8_t>(NominalCharLength(static_cast<unsigned char>(b), CodePage::kGbk));
    }
    return lengths;
  }();
  const auto& length = kLengths[cp == CodePage::kUtf8 ? 0 : 1];
  const size_t n = t.size();
  if (target > n) target = n;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(t.data());
  if (cp == CodePage::kGbk && i < target) {
    // A GBK character is one ASCII byte, or a high byte and any byte after
    // it. So the byte after an ASCII byte starts a character, whichever of
    // the two that byte was, and only the high bytes right before `target`
    // need stepping: in pairs from the last ASCII byte (or from `i`).
    size_t from = target;
    while (from >= i + 8) {
      uint64_t word;
      std::memcpy(&word, bytes + from - 8, 8);
      if ((word & 0x8080808080808080ULL) != 0x8080808080808080ULL) break;
      from -= 8;
    }
    while (from > i && bytes[from - 1] >= 0x80) --from;
    const size_t start = (target - from) % 2 == 0 ? target : target + 1;
    return start < n ? start : n;
  }
  while (i < target) {
    if (bytes[i] < 0x80) {
      i = SkipAscii(bytes, i, target);
      continue;
    }
    i += length[bytes[i]];
  }
  return i < n ? i : n;
}

namespace {

// The two bytes a search for `c` must stop at: both letter cases when case
// is ignored.
std::pair<unsigned char, unsigned char> StopBytes(char c, bool ignore_case) {
  const unsigned char lower = static_cast<unsigned char>(ignore_case ? AsciiLower(c) : c);
  if (ignore_case && lower >= 'a' && lower <= 'z') return {lower, static_cast<unsigned char>(lower - 32)};
  return {lower, lower};
}

bool IsSpaceAt(std::string_view t, size_t i, size_t len, CodePage cp) {
  if (len == 1) return t[i] == ' ';
  std::string_view fw = FullWidthSpace(cp);
  return len == fw.size() && t.compare(i, len, fw) == 0;
}

#if defined(__SSE2__)
// Whether every UTF-8 lead byte of `t` (C2 to F4, wherever it stands) is
// followed by as many bytes of 0x80 or more as it announces, as in valid
// UTF-8: then no character has an ASCII byte in its tail. Sixteen positions
// at a time, with three bytes looked ahead.
bool Utf8LeadsTakeNoAscii(std::string_view t) {
  const size_t n = t.size();
  const char* p = t.data();
  const auto in_range = [](__m128i x, unsigned char low, unsigned char high) {
    const __m128i lo = _mm_set1_epi8(static_cast<char>(low)), hi = _mm_set1_epi8(static_cast<char>(high));
    return _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(x, lo), x), _mm_cmpeq_epi8(_mm_min_epu8(x, hi), x));
  };
  const auto load = [p](size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)); };
  size_t i = 0;
  for (; i + 19 <= n; i += 16) {
    const __m128i x = load(i);
    if (_mm_movemask_epi8(x) == 0) continue;  // all ASCII: no lead here
    const int ascii1 = ~_mm_movemask_epi8(load(i + 1)) & 0xFFFF;
    const int ascii2 = ~_mm_movemask_epi8(load(i + 2)) & 0xFFFF;
    const int ascii3 = ~_mm_movemask_epi8(load(i + 3)) & 0xFFFF;
    const int two = _mm_movemask_epi8(in_range(x, 0xC2, 0xF4));
    const int three = _mm_movemask_epi8(in_range(x, 0xE0, 0xF4));
    const int four = _mm_movemask_epi8(in_range(x, 0xF0, 0xF4));
    if ((two & ascii1) | (three & ascii2) | (four & ascii3)) return false;
  }
  for (; i < n; ++i) {
    const size_t length = NominalCharLength(Byte(t, i), CodePage::kUtf8);
    for (size_t k = 1; k < length && i + k < n; ++k) {
      if (Byte(t, i + k) < 0x80) return false;
    }
  }
  return true;
}

// GBK, 64 bytes at a time: every byte of 0x80 or more starts a two-byte
// character, so a byte below 0x80 always ends a character, and a run of high
// bytes after it pairs up from its first byte. A byte below 0x80 is thus a
// second byte exactly when the run of high bytes right before it has odd
// length. Runs are measured by carries: adding a run's first bit to the
// mask of high bytes carries through the run to the position after it.
// Returns the lowest second byte below 0x80 seen as 0 (below 0x40), 0x40
// or 0x80 (none); `from` is where the rest of the text, walked one
// character at a time, begins (a character start).
unsigned GbkAsciiTailsByBlocks(std::string_view t, size_t& from) {
  constexpr uint64_t kEven = 0x5555555555555555ULL;
  const char* p = t.data();
  const __m128i below_40 = _mm_set1_epi8(0x40);
  bool any_tail = false;
  bool carry_run = false;  // the block before ended inside a run of high bytes
  bool carry_odd = false;  // which began at an odd position
  size_t i = 0;
  for (; i + 64 <= t.size(); i += 64) {
    uint64_t high = 0, low = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16 * k));
      const auto h = static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(x)));
      // Signed, the high bytes are negative and compare below 0x40 too.
      const auto l =
          static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(x, below_40))));
      high |= h << (16 * k);
      low |= (l & ~h) << (16 * k);
    }
    uint64_t tails = 0;
    if (carry_run && !(high & 1) && carry_odd) tails |= 1;  // a run from before ends right here
    const uint64_t starts = high & ~(high << 1);
    uint64_t even_starts = starts & kEven, odd_starts = starts & ~kEven;
    if (carry_run && (high & 1) && carry_odd) {
      even_starts &= ~1ULL;
      odd_starts |= 1ULL;
    }
    const uint64_t even_ends = (high + even_starts) & ~high;
    const uint64_t odd_ends = (high + odd_starts) & ~high;
    tails |= (even_ends & ~kEven) | (odd_ends & kEven);
    if (tails & low) {
      from = t.size();
      return 0;
    }
    any_tail = any_tail || tails != 0;
    carry_run = (high >> 63) != 0;
    if (carry_run) {
      const int last = 63 - __builtin_clzll(even_starts | odd_starts);
      carry_odd = ((odd_starts >> last) & 1) != 0;
    }
  }
  // A block boundary is even, so inside a run it starts a character when the
  // run began at an even position; else it is the run's second byte.
  from = carry_run && carry_odd && i < t.size() ? i + 1 : i;
  if (carry_run && carry_odd && i < t.size() && Byte(t, i) < 0x80) {
    // The run's last lead takes this byte as its second.
    if (Byte(t, i) < 0x40) return 0;
    any_tail = true;
  }
  return any_tail ? 0x40 : 0x80;
}
#endif

}  // namespace

unsigned OwnCharBytesBelow(std::string_view t, CodePage cp) {
  size_t i = 0;
  unsigned lowest_tail = 0x80;
#if defined(__SSE2__)
  if (cp == CodePage::kUtf8 && Utf8LeadsTakeNoAscii(t)) return 0x80;
  if (cp == CodePage::kGbk) {
    lowest_tail = GbkAsciiTailsByBlocks(t, i);
    if (lowest_tail == 0) return 0;
  }
#endif
  const size_t n = t.size();
  while (i < n && lowest_tail > 0) {
    if (Byte(t, i) < 0x80) {
      i = SkipAscii(reinterpret_cast<const unsigned char*>(t.data()), i, n);
      continue;
    }
    const size_t length = CharLength(t, i, cp);
    for (size_t k = 1; k < length; ++k) lowest_tail = std::min<unsigned>(lowest_tail, Byte(t, i + k));
    i += length;
  }
  return lowest_tail >= 0x80 ? 0x80 : lowest_tail >= 0x40 ? 0x40 : 0;
}

CodePage DetectCodePage(std::string_view bytes) {
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    i = SkipAscii(reinterpret_cast<const unsigned char*>(bytes.data()), i, n);
    if (i >= n) break;
    unsigned char b = Byte(bytes, i);
    size_t len = Utf8SequenceLength(b);
    if (len == 1 || i + len > n) return CodePage::kGbk;
    unsigned char b1 = Byte(bytes, i + 1);
    // Reject overlong forms, surrogates and code points past U+10FFFF.
    if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 > 0x9F) || (b == 0xF0 && b1 < 0x90) ||
        (b == 0xF4 && b1 > 0x8F)) {
      return CodePage::kGbk;
    }
    for (size_t k = 1; k < len; ++k) {
      if ((Byte(bytes, i + k) & 0xC0) != 0x80) return CodePage::kGbk;
    }
    i += len;
  }
  return CodePage::kUtf8;
}

std::string_view FullWidthSpace(CodePage cp) {
  return cp == CodePage::kUtf8 ? std::string_view("\xE3\x80\x80", 3) : std::string_view("\xA1\xA1", 2);
}

long TextLength(std::string_view t) { return static_cast<long>(t.size()); }

std::string TextLeft(std::string_view t, long n) {
  if (n <= 0) return {};
  return std::string(t.substr(0, static_cast<size_t>(n)));
}

std::string TextRight(std::string_view t, long n) {
  if (n <= 0) return {};
  size_t k = std::min(static_cast<size_t>(n), t.size());
  return std::string(t.substr(t.size() - k));
}

std::string TextMid(std::string_view t, long p, long n) {
  if (p < 1 || p > TextLength(t) || n <= 0) return {};
  return std::string(t.substr(static_cast<size_t>(p - 1), static_cast<size_t>(n)));
}

MatchCandidates::PairBits MatchCandidates::PairOf(std::string_view t, size_t end, std::string_view s,
                                                  bool ignore_case) {
  // A byte b matches a byte of `s` when (b | fold) == want: a letter in
  // either case when case is ignored, else the byte itself.
  PairBits pair{t, end, {0, 0}, {0, 0}};
  for (size_t k = 0; k < 2; ++k) {
    const auto bytes = StopBytes(s[std::min(k, s.size() - 1)], ignore_case);
    pair.fold[k] = static_cast<unsigned char>(bytes.first ^ bytes.second);
    pair.want[k] = bytes.first;
  }
  return pair;
}

MatchCandidates::MatchCandidates(std::string_view t, size_t end, std::string_view s, bool ignore_case)
    : t_(t),
      end_(std::min(end, t.size())),
      pairs_(s.size() >= 2 && t.size() >= kPairsFrom),
      blocks_(end_, PairOf(t, end_, s, ignore_case)) {
  const auto first = StopBytes(s[0], ignore_case);
  first_[0] = first.first;
  first_[1] = first.second;
#if !defined(__SSE2__)
  pairs_ = false;  // first bytes by memchr
#endif
}

size_t MatchCandidates::Search(unsigned char byte, size_t i) const {
  if (i >= end_) return end_;
  const void* at = std::memchr(t_.data() + i, byte, end_ - i);
  return at ? static_cast<size_t>(static_cast<const char*>(at) - t_.data()) : end_;
}

size_t MatchCandidates::FirstByteFrom(size_t i) {
  if (i >= end_) return end_;
  if (next_[0] == kUnknown || next_[0] < i) next_[0] = Search(first_[0], i);
  if (first_[0] == first_[1]) return next_[0];
  if (next_[1] == kUnknown || next_[1] < i) next_[1] = Search(first_[1], i);
  return std::min(next_[0], next_[1]);
}

namespace {

// The walk both searches share: calls `take(c)` for each position c from
// the character start `from` up to `end` (exclusive) where `s` matches at a
// character start, in increasing order, while `take` returns true.
// Candidates come from MatchCandidates, the bytes are compared first (most
// candidates fail there), and a forward stepper tells whether a match starts
// a character. A match on a character cut off by the text's end ends the
// walk.
template <typename Take>
void ForEachMatch(std::string_view t, std::string_view s, bool ignore_case, CodePage cp, size_t from,
                  size_t end, Take take) {
  size_t at = from;
  MatchCandidates candidates(t, end, s, ignore_case);
  for (size_t c = from;; ++c) {
    c = candidates.From(c);
    if (c >= end) return;
    if (!MatchesAt(t, c, s, ignore_case)) continue;
    at = NextCharStart(t, at, c, cp);
    if (at != c) continue;
    if (IsTruncatedChar(t, c, cp) || !take(c)) return;
  }
}

}  // namespace

long Find(std::string_view t, std::string_view s, bool ignore_case, CodePage cp, long p) {
  if (p < 1) p = 1;
  if (p > TextLength(t)) return kNotFound;
  if (s.empty()) return 1;
  if (s.size() > t.size()) return kNotFound;
  long found = kNotFound;
  ForEachMatch(t, s, ignore_case, cp, static_cast<size_t>(p - 1), t.size() - s.size() + 1, [&](size_t c) {
    found = static_cast<long>(c) + 1;
    return false;
  });
  return found;
}

long FindReverse(std::string_view t, std::string_view s, bool ignore_case, CodePage cp, long p) {
  if (p <= 1) return kNotFound;
  const size_t limit = std::min(static_cast<size_t>(p - 1), t.size());
  if (s.empty()) return limit > 0 ? 1 : kNotFound;
  if (s.size() > limit) return kNotFound;
  const bool letter = (s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z');
  if (s.size() == 1 && Byte(s, 0) < 0x80 && !(ignore_case && letter)) {
    // One ASCII byte without letter case, as in path splitting: its last
    // occurrence is looked for from the end, and taken when it starts a
    // character (else the walk below decides).
    const size_t c = t.rfind(s[0], limit - 1);
    if (c == std::string_view::npos) return kNotFound;
    if (NextCharStart(t, 0, c, cp) == c) return static_cast<long>(c) + 1;
  }
  long last = kNotFound;
  ForEachMatch(t, s, ignore_case, cp, 0, limit - s.size() + 1, [&](size_t c) {
    last = static_cast<long>(c) + 1;
    return true;
  });
  return last;
}

long FindReverse(std::string_view t, std::string_view s, bool ignore_case, CodePage cp) {
  return FindReverse(t, s, ignore_case, cp, TextLength(t) + 1);
}

bool Contains(std::string_view t, std::string_view s, bool ignore_case, CodePage cp) {
  return Find(t, s, ignore_case, cp) != kNotFound;
}

std::string ReplaceAll(std::string_view t, std::string_view s, std::string_view r, bool case_sensitive,
                       CodePage cp, long p, long count) {
  if (p < 1) p = 1;
  if (t.empty() || s.empty() || p > TextLength(t) || count == 0) return std::string(t);
  // Most searches find nothing; an exact search tells that at memory speed.
  if (case_sensitive && t.find(s, static_cast<size_t>(p - 1)) == std::string_view::npos)
    return std::string(t);
  std::string out;
  out.reserve(t.size());
  size_t i = static_cast<size_t>(p - 1);
  size_t copied = 0;  // bytes of `t` already in `out`
  long done = 0;
  const char first_lower = AsciiLower(s[0]);
  const auto stops = StopBytes(s[0], true);
  while (i < t.size()) {
    i = SkipPlainAscii(t, i, stops.first, stops.second);
    if (i >= t.size()) break;
    // Only a character whose first byte could start `s` is compared.
    if (AsciiLower(t[i]) == first_lower && (count < 0 || done < count) &&
        MatchesAt(t, i, s, !case_sensitive)) {
      out.append(t.substr(copied, i - copied));
      out.append(r);
      i += s.size();
      copied = i;
      ++done;
      continue;
    }
    i += CharLength(t, i, cp);
  }
  out.append(t.substr(copied));
  return out;
}

std::string ReplaceAt(std::string_view t, long p, long n, std::string_view r) {
  if (p < 1) p = 1;
  size_t start = std::min(static_cast<size_t>(p - 1), t.size());
  size_t len = n <= 0 ? 0 : std::min(static_cast<size_t>(n), t.size() - start);
  std::string out(t.substr(0, start));
  out.append(r);
  out.append(t.substr(start + len));
  return out;
}

void AppendWithoutSpaces(std::string_view t, CodePage cp, std::string& out) {
  size_t copied = 0;
  for (size_t i = 0; i < t.size();) {
    i = SkipPlainAscii(t, i, ' ', ' ');
    if (i >= t.size()) break;
    size_t len = CharLength(t, i, cp);
    if (IsSpaceAt(t, i, len, cp)) {
      out.append(t.substr(copied, i - copied));
      copied = i + len;
    }
    i += len;
  }
  out.append(t.substr(copied));
}

std::string RemoveSpaces(std::string_view t, CodePage cp) {
  std::string out;
  out.reserve(t.size());
  AppendWithoutSpaces(t, cp, out);
  return out;
}

void ReplaceCharInPlace(std::string& t, char from, char to, CodePage cp) {
  for (size_t i = 0; i < t.size();) {
    i = SkipPlainAscii(t, i, static_cast<unsigned char>(from), static_cast<unsigned char>(from));
    if (i >= t.size()) break;
    if (t[i] == from) {
      t[i] = to;
      ++i;
      continue;
    }
    i += CharLength(t, i, cp);
  }
}

std::string Trim(std::string_view t, CodePage cp) {
  size_t begin = 0;
  while (begin < t.size()) {
    size_t len = CharLength(t, begin, cp);
    if (!IsSpaceAt(t, begin, len, cp)) break;
    begin += len;
  }
  size_t end = begin;
  for (size_t i = begin; i < t.size();) {
    if (IsTruncatedChar(t, i, cp)) break;
    size_t len = CharLength(t, i, cp);
    if (!IsSpaceAt(t, i, len, cp)) end = i + len;
    i += len;
  }
  return std::string(t.substr(begin, end - begin));
}

std::string ToLower(std::string_view t, CodePage cp) {
  std::string out(t);
  for (size_t i = 0; i < out.size();) {
    size_t len = CharLength(out, i, cp);
    if (len == 1) out[i] = AsciiLower(out[i]);
    i += len;
  }
  return out;
}

int Compare(std::string_view a, std::string_view b, bool case_sensitive, CodePage cp) {
  std::string x = case_sensitive ? std::string(a) : ToLower(a, cp);
  std::string y = case_sensitive ? std::string(b) : ToLower(b, cp);
  int c = x.compare(y);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string TextFromBytes(std::string_view b) {
  size_t zero = b.find('\0');
  return std::string(zero == std::string_view::npos ? b : b.substr(0, zero));
}

std::string BytesFromText(std::string_view t) { return std::string(t); }

std::string CharFromCode(int c) { return std::string(1, static_cast<char>(c)); }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // Texts compared are mostly copies of each other, letter case and all.
  return a.size() == b.size() && (a == b || MatchesAt(a, 0, b, true));
}

bool StartsWithNoCase(std::string_view t, std::string_view prefix) { return MatchesAt(t, 0, prefix, true); }

bool HasWordAt(std::string_view text, size_t at, std::string_view word) {
  return MatchesAt(text, at, word, true);
}

size_t FindNoCase(std::string_view text, std::string_view word, size_t from) {
  for (size_t i = from; i + word.size() <= text.size(); ++i) {
    if (AsciiLower(text[i]) == word[0] && MatchesAt(text, i, word, true)) return i;
  }
  return std::string_view::npos;
}

}  // namespace vantorel
