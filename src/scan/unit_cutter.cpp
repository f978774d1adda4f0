#include "scan/unit_cutter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

namespace vantorel {

namespace {

// How the walks are kept linear:
// - Removing a unit only ever deletes whole characters, so every surviving
//   byte keeps the character-start status it has in the original text, and
//   the working text is the original with some bytes marked dead.
// - An occurrence of a unit T starts with its marker and, since T holds no
//   closing character after its marker, ends at the first closing character
//   after that marker. So the occurrences of T are exactly the markers whose
//   own unit equals T. Every marker's unit is found and hashed once, and
//   markers with equal hashes are chained, so a removal visits only the
//   occurrences themselves.
// - Removing bytes changes the unit of a marker only when its unit ran across
//   the removed span, and can form a marker only within the marker's length
//   before the join. Both are looked at around each join, and such markers
//   are kept apart ("dirty") with their new unit.
constexpr uint32_t kNone = UINT32_MAX;
constexpr uint64_t kHashBase = 0x100000001B3ULL;
// Its powers, for hashing four bytes per step.
constexpr uint64_t kB2 = kHashBase * kHashBase, kB3 = kB2 * kHashBase, kB4 = kB2 * kB2;

// Per byte of the original: whether it starts a character; the marker kinds
// use the bits above.
constexpr uint8_t kStart = 1;

struct UnitInfo {
  uint32_t end = kNone;  // position of the closing character, kNone: never closes
  uint64_t hash = 0;     // of the unit's bytes, letter case folded
  uint32_t length = 0;
  uint32_t raw = kNone;  // for a marker whose unit is untouched: its index among the markers
};

using Hits = std::vector<std::pair<uint32_t, uint32_t>>;

// ASCII letter case folded by table: the hashing loops fold every byte of a
// text.
struct FoldTable {
  uint8_t folded[256];
  constexpr FoldTable() : folded() {
    for (int c = 0; c < 256; ++c) folded[c] = static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
};
constexpr FoldTable kFoldTable;
inline uint64_t Folded(unsigned char c) { return kFoldTable.folded[c]; }
inline uint8_t Fold(char c) { return kFoldTable.folded[static_cast<unsigned char>(c)]; }

// Which positions of a text are still alive, as bits in a tree of 64-bit
// words: a bit of an upper level says whether its word below has a bit
// set. The next or last living position is found in a few word steps
// however long the dead stretch, and the whole set takes about one bit per
// byte, so the walks' bookkeeping stays in the cache.
class AliveBits {
 public:
  explicit AliveBits(uint32_t n) : n_(n) {
    size_t count = n;
    do {
      const size_t words = (count + 63) / 64;
      levels_.emplace_back(std::max<size_t>(words, 1), ~0ULL);
      if (count % 64) levels_.back()[words - 1] = (1ULL << (count % 64)) - 1;
      if (count == 0) levels_.back()[0] = 0;
      count = words;
    } while (count > 1);
  }

  bool Alive(uint32_t i) const { return (levels_[0][i >> 6] >> (i & 63)) & 1; }

  // First dead position from `i` on, `last` + 1 at the latest (`last` < n).
  uint32_t NextDead(uint32_t i, uint32_t last) const {
    const std::vector<uint64_t>& words = levels_[0];
    size_t w = i >> 6;
    uint64_t dead = ~words[w] & (~0ULL << (i & 63));
    while (!dead) {
      if (((w + 1) << 6) > last) return last + 1;
      dead = ~words[++w];
    }
    return static_cast<uint32_t>(
        std::min<size_t>((w << 6) + static_cast<size_t>(__builtin_ctzll(dead)), last + 1));
  }

  // First living position at or after `i`, n when none.
  uint32_t Next(uint32_t i) const {
    if (i >= n_) return n_;
    size_t pos = i;
    size_t level = 0;
    for (;;) {
      const std::vector<uint64_t>& words = levels_[level];
      const size_t w = pos >> 6;
      if (w >= words.size()) return n_;
      const uint64_t bits = words[w] & (~0ULL << (pos & 63));
      if (bits) {
        pos = (w << 6) + static_cast<size_t>(__builtin_ctzll(bits));
        break;
      }
      if (level + 1 == levels_.size()) return n_;
      pos = w + 1;
      ++level;
    }
    while (level > 0) {
      --level;
      pos = (pos << 6) + static_cast<size_t>(__builtin_ctzll(levels_[level][pos]));
    }
    return static_cast<uint32_t>(pos);
  }

  // Last living position at or before `i`, kNone when none.
  uint32_t Prev(uint32_t i) const {
    if (n_ == 0 || i == kNone) return kNone;
    size_t pos = std::min(i, n_ - 1);
    size_t level = 0;
    for (;;) {
      const size_t w = pos >> 6;
      const uint64_t bits = levels_[level][w] & (~0ULL >> (63 - (pos & 63)));
      if (bits) {
        pos = (w << 6) + 63 - static_cast<size_t>(__builtin_clzll(bits));
        break;
      }
      if (w == 0 || level + 1 == levels_.size()) return kNone;
      pos = w - 1;
      ++level;
    }
    while (level > 0) {
      --level;
      pos = (pos << 6) + 63 - static_cast<size_t>(__builtin_clzll(levels_[level][pos]));
    }
    return static_cast<uint32_t>(pos);
  }

  // Marks the positions [from, to) dead; a word that empties clears its bit
  // in the level above.
  void Clear(uint32_t from, uint32_t to) {
    size_t lo = from, hi = to;
    for (std::vector<uint64_t>& words : levels_) {
      if (lo >= hi) return;
      const size_t wl = lo >> 6, wh = (hi - 1) >> 6;
      const uint64_t low_keep = ~(~0ULL << (lo & 63));                // bits below lo
      const uint64_t high_keep = ~(~0ULL >> (63 - ((hi - 1) & 63)));  // bits above hi - 1
      if (wl == wh) {
        words[wl] &= low_keep | high_keep;
      } else {
        words[wl] &= low_keep;
        std::fill(words.begin() + static_cast<ptrdiff_t>(wl + 1), words.begin() + static_cast<ptrdiff_t>(wh),
                  0);
        words[wh] &= high_keep;
      }
      lo = words[wl] == 0 ? wl : wl + 1;
      hi = words[wh] == 0 ? wh + 1 : wh;
    }
  }

 private:
  uint32_t n_;
  std::vector<std::vector<uint64_t>> levels_;
};

// The original text with some bytes marked dead: what is left of it after
// removals, walked over its living bytes.
class LivingText {
 public:
  LivingText(std::string_view text, CodePage cp)
      : t_(text), n_(static_cast<uint32_t>(text.size())), alive_(static_cast<uint32_t>(text.size())) {
    flags_.assign(n_, 0);
    // In valid UTF-8 every byte that is not a continuation byte starts a
    // character; other texts are stepped once.
    stepped_ = !(cp == CodePage::kUtf8 && DetectCodePage(text) == CodePage::kUtf8);
    if (stepped_) {
      for (size_t i = 0; i < n_;) {
        flags_[i] = kStart;
        i += CharLength(text, i, cp);
      }
    }
  }

  uint32_t size() const { return n_; }

 protected:
  bool Dead(uint32_t i) const { return !alive_.Alive(i); }
  bool IsStart(uint32_t i) const {
    return stepped_ ? (flags_[i] & kStart) != 0 : (static_cast<unsigned char>(t_[i]) & 0xC0) != 0x80;
  }

  // First living position at or after `i` (n_ when none).
  uint32_t NextAlive(uint32_t i) const { return i < n_ && !Dead(i) ? i : alive_.Next(i); }

  // Last living position at or before `i` (kNone when none).
  uint32_t PrevAlive(uint32_t i) const { return i < n_ && !Dead(i) ? i : alive_.Prev(i); }

  // The end of the run of living bytes from `i` (a living byte) that stops
  // at `last` at the latest: the first position after the run.
  uint32_t RunEnd(uint32_t i, uint32_t last) const { return alive_.NextDead(i, last); }

  // Marks every living byte from `from` to `to` dead, a run at a time;
  // `each_run(i, j)` is told of each run before it goes.
  template <typename EachRun>
  void KillRuns(uint32_t from, uint32_t to, EachRun each_run) {
    if (n_ == 0) return;
    const uint32_t last = std::min(to, n_ - 1);
    for (uint32_t i = NextAlive(from); i <= last;) {
      const uint32_t j = RunEnd(i, last);
      each_run(i, j);
      alive_.Clear(i, j);
      if (j > last) break;
      i = NextAlive(j);
    }
  }

  std::string_view t_;
  uint32_t n_;
  bool stepped_ = true;  // character starts come from flags_, not from the bytes
  std::vector<uint8_t> flags_;
  AliveBits alive_;
};

// Markers of a text in order, and per marker the position of its closing
// character (kNone: it never closes).
struct MarkersAndEnds {
  std::vector<uint32_t> pos;
  std::vector<uint32_t> end;
};

// One kind of marker tracked in a working text, with the units its markers
// open.
struct Kind {
  std::string open;
  char close = 0;
  uint8_t marker_bit = 0;
  uint8_t dirty_bit = 0;

  std::vector<uint32_t> raw_pos;  // markers of the original text, in order
  std::vector<uint32_t> raw_end;
  std::vector<uint64_t> raw_hash;
  std::vector<uint32_t> raw_same;  // next marker with the same hash
  std::vector<uint32_t> raw_prev;  // for gone markers: an earlier candidate
  // Chains of equal hashes: each chain is known by its first marker. The
  // table holds those first markers by hash (open addressing); group_first
  // has, for each of them, the chain's first member that may still count.
  std::vector<uint32_t> groups;
  std::vector<uint32_t> group_first;
  size_t group_mask = 0;
  size_t cursor = 0;

  std::unordered_map<uint32_t, UnitInfo> dirty;  // markers whose unit changed or that formed
  std::unordered_map<uint64_t, std::vector<uint32_t>> dirty_by_hash;
  std::set<uint32_t> formed;  // markers that formed across a join

  // The table slot of `hash`: the one holding its chain, or the empty one
  // where it would go.
  uint32_t& SlotOf(uint64_t hash) {
    // The unit hashes are polynomials whose low bits depend on few bytes:
    // the slot comes from the high half of a product.
    size_t slot = static_cast<size_t>((hash * 0x9E3779B97F4A7C15ULL) >> 32) & group_mask;
    while (groups[slot] != kNone && raw_hash[groups[slot]] != hash) slot = (slot + 1) & group_mask;
    return groups[slot];
  }
  uint32_t RawIndexOf(uint32_t pos) const {
    auto it = std::lower_bound(raw_pos.begin(), raw_pos.end(), pos);
    return (it != raw_pos.end() && *it == pos) ? static_cast<uint32_t>(it - raw_pos.begin()) : kNone;
  }
};

class WorkingText : public LivingText {
 public:
  WorkingText(std::string_view text, CodePage cp) : LivingText(text, cp) {}

  // Adds a kind of marker; at most three kinds per text.
  // `markers`, when given, holds the kind's markers of the original text and
  // their ends (kNone: never closes), as a flatness check found them.
  Kind& AddKind(std::string_view open, char close, MarkersAndEnds* markers = nullptr) {
    const int k = static_cast<int>(kinds_.size());
    kinds_.push_back(std::make_unique<Kind>());
    Kind& kind = *kinds_.back();
    kind.open = std::string(open);
    kind.close = close;
    kind.marker_bit = static_cast<uint8_t>(4 << (2 * k));
    kind.dirty_bit = static_cast<uint8_t>(8 << (2 * k));
    if (markers) {
      kind.raw_pos.swap(markers->pos);
      kind.raw_end.swap(markers->end);
    } else {
      FindRawMarkers(kind);
    }
    IndexRawMarkers(kind);
    return kind;
  }

  // First living marker of `kind`, kNone when none is left.
  uint32_t FirstMarker(Kind& kind) {
    while (kind.cursor < kind.raw_pos.size() && !(flags_[kind.raw_pos[kind.cursor]] & kind.marker_bit)) {
      ++kind.cursor;
    }
    uint32_t best = kind.cursor < kind.raw_pos.size() ? kind.raw_pos[kind.cursor] : kNone;
    if (!kind.formed.empty() && *kind.formed.begin() < best) best = *kind.formed.begin();
    return best;
  }

  // `raw`, when known, is the marker's index among the original markers.
  UnitInfo InfoOf(Kind& kind, uint32_t pos, uint32_t raw = kNone) {
    if (flags_[pos] & kind.dirty_bit) return kind.dirty[pos];
    // The walk's first marker is usually the one at the cursor.
    const uint32_t k = raw != kNone ? raw
                       : kind.cursor < kind.raw_pos.size() && kind.raw_pos[kind.cursor] == pos
                           ? static_cast<uint32_t>(kind.cursor)
                           : kind.RawIndexOf(pos);
    UnitInfo info;
    info.end = kind.raw_end[k];
    info.hash = kind.raw_hash[k];
    info.length = info.end == kNone ? 0 : info.end - pos + 1;
    info.raw = k;
    return info;
  }

  // The unit of `kind`'s marker at `pos`, read over the living bytes.
  void ReadUnit(const Kind& kind, uint32_t pos, const UnitInfo& info, std::string& out) {
    if (!(flags_[pos] & kind.dirty_bit)) {
      // A unit nothing was removed from lies in one piece of the original.
      out.assign(t_.substr(pos, info.length));
      return;
    }
    out.clear();
    for (uint32_t i = pos; i <= info.end && i < n_; i = NextAlive(i + 1)) out.push_back(t_[i]);
  }

  // Removes every occurrence of `unit` (the unit of `kind`'s marker at `o`,
  // its first living marker, described by `info`), greedily from the left as
  // a replacing walk does, then looks at each join.
  void RemoveOccurrences(Kind& kind, uint32_t o, const UnitInfo& info, const std::string& unit) {
    hits_.clear();
    CollectOccurrences(kind, o, info, unit, hits_);
    RemoveHits(hits_, Cut{&kind, info.hash, info.length, InversePower(info.length)});
  }

  // Removes every living byte from `pos` to the end.
  void CutFrom(uint32_t pos) {
    if (pos >= n_) return;
    Kill(pos, n_ - 1);
    FixJoin(pos == 0 ? kNone : PrevAlive(pos - 1), pos, n_ - 1, Cut{});
  }

 private:
  bool IsClose(const Kind& kind, uint32_t i) const { return t_[i] == kind.close && IsStart(i); }

  bool OriginalMarkerAt(const Kind& kind, uint32_t i) const {
    if (i + kind.open.size() > n_ || !IsStart(i)) return false;
    for (size_t k = 0; k < kind.open.size(); ++k) {
      if (AsciiLower(t_[i + k]) != AsciiLower(kind.open[k])) return false;
    }
    return true;
  }

  // Adds the bytes [from, to) to a hash built from the back: each byte,
  // letter case folded, times the power of kHashBase its distance from the
  // end gives. Four bytes go in per step, so the chain of multiplications
  // is a quarter as long.
  void HashBackward(uint32_t from, uint32_t to, uint64_t& acc, uint64_t& power) const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(t_.data());
    uint32_t i = to;
    for (; i >= from + 4; i -= 4) {
      const uint64_t block = Folded(bytes[i - 1]) + Folded(bytes[i - 2]) * kHashBase +
                             Folded(bytes[i - 3]) * kB2 + Folded(bytes[i - 4]) * kB3;
      acc += block * power;
      power *= kB4;
    }
    for (; i > from; --i) {
      acc += Folded(bytes[i - 1]) * power;
      power *= kHashBase;
    }
  }

  void FindRawMarkers(Kind& kind) {
    const char first = kind.open[0];
    if (AsciiLower(first) == first && (first < 'a' || first > 'z')) {
      // Not a letter: the first byte can be searched for as it is.
      for (const char* at = static_cast<const char*>(std::memchr(t_.data(), first, n_)); at;) {
        const uint32_t i = static_cast<uint32_t>(at - t_.data());
        if (OriginalMarkerAt(kind, i)) kind.raw_pos.push_back(i);
        at = i + 1 < n_ ? static_cast<const char*>(std::memchr(at + 1, first, n_ - i - 1)) : nullptr;
      }
    } else {
      const char lower = AsciiLower(first);
      for (uint32_t i = 0; i < n_; ++i) {
        if (AsciiLower(t_[i]) == lower && OriginalMarkerAt(kind, i)) kind.raw_pos.push_back(i);
      }
    }
    const size_t m = kind.raw_pos.size();
    kind.raw_end.assign(m, kNone);
    // Ends: the first closing character from just after each marker; the
    // search only moves forward since markers come in order.
    uint32_t close_at = 0;
    for (size_t k = 0; k < m; ++k) {
      const uint32_t from = kind.raw_pos[k] + static_cast<uint32_t>(kind.open.size());
      if (close_at < from) close_at = from;
      while (close_at < n_ && !IsClose(kind, close_at)) {
        const void* next = std::memchr(t_.data() + close_at + (t_[close_at] == kind.close ? 1 : 0),
                                       kind.close, n_ - close_at - (t_[close_at] == kind.close ? 1 : 0));
        close_at = next ? static_cast<uint32_t>(static_cast<const char*>(next) - t_.data()) : n_;
      }
      if (close_at >= n_) break;
      kind.raw_end[k] = close_at;
    }
  }

  // Marks the kind's markers and hashes and chains their units.
  void IndexRawMarkers(Kind& kind) {
    const size_t m = kind.raw_pos.size();
    kind.raw_prev.resize(m);
    for (size_t j = 0; j < m; ++j) {
      kind.raw_prev[j] = j == 0 ? kNone : static_cast<uint32_t>(j - 1);
      flags_[kind.raw_pos[j]] |= kind.marker_bit;
    }
    kind.raw_hash.assign(m, 0);
    kind.raw_same.assign(m, kNone);
    // Hashes: markers sharing an end are hashed in one backward sweep, from
    // the end to the nearest of them, then on to the next.
    size_t k = 0;
    while (k < m && kind.raw_end[k] != kNone) {
      size_t last = k;
      while (last + 1 < m && kind.raw_end[last + 1] == kind.raw_end[k]) ++last;
      uint64_t acc = 0, power = 1;
      uint32_t swept_from = kind.raw_end[k] + 1;
      for (size_t member = last + 1; member-- > k;) {
        HashBackward(kind.raw_pos[member], swept_from, acc, power);
        swept_from = kind.raw_pos[member];
        kind.raw_hash[member] = acc;
      }
      k = last + 1;
    }
    // Chains of equal hashes, in text order.
    size_t capacity = 16;
    while (capacity < 2 * m) capacity <<= 1;
    kind.groups.assign(capacity, kNone);
    kind.group_mask = capacity - 1;
    kind.group_first.assign(m, kNone);
    std::vector<uint32_t> last(m, kNone);  // per chain: its last member so far
    for (size_t j = 0; j < m && kind.raw_end[j] != kNone; ++j) {
      const auto member = static_cast<uint32_t>(j);
      uint32_t& head = kind.SlotOf(kind.raw_hash[j]);
      if (head == kNone) {
        head = member;
        kind.group_first[member] = member;
      } else {
        kind.raw_same[last[head]] = member;
      }
      last[head] = member;
    }
  }

  // True when the living bytes from `pos` spell `unit`, letter case ignored.
  bool Spells(uint32_t pos, const std::string& unit) {
    uint32_t i = pos;
    for (size_t k = 0; k < unit.size(); ++k, i = NextAlive(i + 1)) {
      if (i >= n_ || AsciiLower(t_[i]) != AsciiLower(unit[k])) return false;
    }
    return true;
  }

  void CollectOccurrences(Kind& kind, uint32_t o, const UnitInfo& info, const std::string& unit, Hits& hits) {
    hits.emplace_back(o, info.end);
    uint32_t from = kNone;
    if (info.raw != kNone) {
      // An untouched marker at the walk's front: every member of its chain
      // before it is gone, so the members after it are all there is to see.
      from = kind.raw_same[info.raw];
    } else {
      const uint32_t head = kind.SlotOf(info.hash);
      if (head != kNone) {
        // Leading members that are gone (or changed) stay so: skip them for
        // good.
        uint32_t& first = kind.group_first[head];
        while (first != kNone) {
          const uint8_t f = flags_[kind.raw_pos[first]];
          if ((f & kind.marker_bit) && !(f & kind.dirty_bit)) break;
          first = kind.raw_same[first];
        }
        from = first;
      }
    }
    for (uint32_t j = from; j != kNone; j = kind.raw_same[j]) {
      const uint32_t p = kind.raw_pos[j];
      const uint8_t f = flags_[p];
      if (p == o || !(f & kind.marker_bit) || (f & kind.dirty_bit) ||
          kind.raw_end[j] - p + 1 != info.length) {
        continue;
      }
      // A marker that is not dirty still has its whole original unit, every
      // byte of it alive: it is compared in one piece.
      if (EqualsNoCase(t_.substr(p, info.length), unit)) hits.emplace_back(p, kind.raw_end[j]);
    }
    auto bucket = kind.dirty_by_hash.find(info.hash);
    if (bucket == kind.dirty_by_hash.end()) return;
    for (uint32_t p : bucket->second) {
      const UnitInfo& d = kind.dirty[p];
      if (p == o || d.length != info.length) continue;
      if (Spells(p, unit)) hits.emplace_back(p, d.end);
    }
  }

  // What a removal took out: occurrences of one unit of `kind`, each ending
  // with its closing character. A unit that ran into one of them is the
  // unit's bytes in front of it followed by the text after it, so its new
  // hash follows from the old one without reading that front again.
  struct Cut {
    Kind* kind = nullptr;  // nullptr: no such knowledge (the rest of the text went)
    uint64_t hash = 0;
    uint32_t length = 0;
    uint64_t inverse_power = 0;  // kHashBase^-length
  };

  static uint64_t InversePower(uint32_t length) {
    // kHashBase is odd, so it has an inverse modulo 2^64 (Newton's method).
    static const uint64_t kInverse = [] {
      uint64_t inverse = kHashBase;
      for (int k = 0; k < 6; ++k) inverse *= 2 - kHashBase * inverse;
      return inverse;
    }();
    uint64_t result = 1;
    for (uint64_t base = kInverse; length; length >>= 1, base *= base) {
      if (length & 1) result *= base;
    }
    return result;
  }

  void RemoveHits(Hits& hits, const Cut& cut) {
    if (hits.size() > 1) std::sort(hits.begin(), hits.end());
    size_t kept = 0;
    uint32_t last_end = 0;
    for (size_t i = 0; i < hits.size(); ++i) {
      if (kept > 0 && hits[i].first <= last_end) continue;
      hits[kept++] = hits[i];
      last_end = hits[i].second;
    }
    hits.resize(kept);
    for (const auto& hit : hits) Kill(hit.first, hit.second);
    uint32_t last_gap = kNone - 1;
    for (const auto& hit : hits) {
      const uint32_t before = hit.first == 0 ? kNone : PrevAlive(hit.first - 1);
      if (before == last_gap) continue;
      last_gap = before;
      FixJoin(before, hit.first, hit.second, cut);
    }
  }

  void DropMarker(Kind& kind, uint32_t pos) {
    if (flags_[pos] & kind.dirty_bit) ForgetDirty(kind, pos);
    flags_[pos] &= static_cast<uint8_t>(~(kind.marker_bit | kind.dirty_bit));
    kind.formed.erase(pos);
  }

  void ForgetDirty(Kind& kind, uint32_t pos) {
    auto it = kind.dirty.find(pos);
    if (it == kind.dirty.end()) return;
    auto bucket = kind.dirty_by_hash.find(it->second.hash);
    if (bucket != kind.dirty_by_hash.end()) {
      auto& v = bucket->second;
      v.erase(std::remove(v.begin(), v.end(), pos), v.end());
      if (v.empty()) kind.dirty_by_hash.erase(bucket);
    }
    kind.dirty.erase(it);
  }

  // Marks every living byte from `from` to `to` dead; the markers among them
  // go first.
  void Kill(uint32_t from, uint32_t to) {
    KillRuns(from, to, [this](uint32_t i, uint32_t j) {
      constexpr uint64_t kMarkerBits = ~(0x0101010101010101ULL * kStart);
      for (uint32_t k = i; k < j;) {
        if (k + 8 <= j) {
          uint64_t word;
          std::memcpy(&word, flags_.data() + k, 8);
          if (!(word & kMarkerBits)) {
            k += 8;
            continue;
          }
        }
        if (flags_[k] & ~kStart) {
          for (auto& kind : kinds_) {
            if (flags_[k] & kind->marker_bit) DropMarker(*kind, k);
          }
        }
        ++k;
      }
    });
  }

  // The unit of a marker read over the living bytes.
  UnitInfo ReadInfo(const Kind& kind, uint32_t pos) {
    uint64_t h = 0;
    uint32_t length = 0;
    uint32_t i = pos;
    for (size_t k = 0; k < kind.open.size(); ++k, i = NextAlive(i + 1)) {
      h = h * kHashBase + Fold(t_[i]);
      ++length;
    }
    return ReadOnToClose(kind, i, h, length);
  }

  // The rest of a unit read over the living bytes from `i` on, whose bytes
  // before `i` hash to `h` and number `length`.
  // The living bytes come in runs; each run is searched for the closing
  // character and hashed in one go.
  UnitInfo ReadOnToClose(const Kind& kind, uint32_t i, uint64_t h, uint32_t length) {
    UnitInfo info;
    while (i < n_) {
      const uint32_t run_end = RunEnd(i, n_ - 1);
      uint32_t close = i;
      for (;;) {
        const void* at = std::memchr(t_.data() + close, kind.close, run_end - close);
        close = at ? static_cast<uint32_t>(static_cast<const char*>(at) - t_.data()) : run_end;
        if (close == run_end || IsStart(close)) break;
        ++close;
      }
      const uint32_t upto = close < run_end ? close + 1 : run_end;
      h = HashForward(i, upto, h);
      length += upto - i;
      if (close < run_end) {
        info.end = close;
        info.hash = h;
        info.length = length;
        break;
      }
      i = NextAlive(run_end);
    }
    return info;
  }

  // Goes on with the hash `h` of the bytes before `from` over [from, to),
  // letter case folded, four bytes per step.
  uint64_t HashForward(uint32_t from, uint32_t to, uint64_t h) const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(t_.data());
    uint32_t i = from;
    for (; i + 4 <= to; i += 4) {
      h = h * kB4 + (Folded(bytes[i]) * kB3 + Folded(bytes[i + 1]) * kB2 + Folded(bytes[i + 2]) * kHashBase +
                     Folded(bytes[i + 3]));
    }
    for (; i < to; ++i) h = h * kHashBase + Folded(bytes[i]);
    return h;
  }

  bool MarkerOverLiving(const Kind& kind, uint32_t pos) {
    if (!IsStart(pos)) return false;
    uint32_t i = pos;
    for (size_t k = 0; k < kind.open.size(); ++k, i = NextAlive(i + 1)) {
      if (i >= n_ || AsciiLower(t_[i]) != AsciiLower(kind.open[k])) return false;
    }
    return true;
  }

  void Recheck(Kind& kind, uint32_t pos) {
    const bool was = (flags_[pos] & kind.marker_bit) != 0;
    if (!MarkerOverLiving(kind, pos)) {
      if (was) DropMarker(kind, pos);
      return;
    }
    SetDirty(kind, pos, ReadInfo(kind, pos));
    if (!was) kind.formed.insert(pos);
  }

  // Keeps the marker at `pos` apart with its new unit `info`.
  void SetDirty(Kind& kind, uint32_t pos, const UnitInfo& info) {
    if (flags_[pos] & kind.dirty_bit) ForgetDirty(kind, pos);
    flags_[pos] |= kind.marker_bit | kind.dirty_bit;
    kind.dirty[pos] = info;
    if (info.end != kNone) kind.dirty_by_hash[info.hash].push_back(pos);
  }

  // The unit of the marker at `pos` ran up to the end of a removed
  // occurrence (`removed_end`) and its marker is intact: the bytes in front of
  // the occurrence stay, and the unit now reads on after it.
  void ExtendAfterCut(Kind& kind, uint32_t pos, const UnitInfo& old, uint32_t removed_end, const Cut& cut) {
    SetDirty(kind, pos,
             ReadOnToClose(kind, NextAlive(removed_end + 1), (old.hash - cut.hash) * cut.inverse_power,
                           old.length - cut.length));
  }

  // Last living marker of `kind` before position `pos`, kNone when none.
  // `raw`, when given, is told the marker's index among the original
  // markers (kNone for one that formed).
  uint32_t MarkerBefore(Kind& kind, uint32_t pos, uint32_t* raw = nullptr) {
    uint32_t best = kNone;
    uint32_t best_raw = kNone;
    auto it = std::lower_bound(kind.raw_pos.begin(), kind.raw_pos.end(), pos);
    if (it != kind.raw_pos.begin()) {
      uint32_t j = static_cast<uint32_t>(it - kind.raw_pos.begin()) - 1;
      // Gone markers point at an earlier candidate; the chain is shortened
      // as it is walked.
      uint32_t root = j;
      while (root != kNone && !(flags_[kind.raw_pos[root]] & kind.marker_bit)) root = kind.raw_prev[root];
      while (j != root) {
        const uint32_t step = kind.raw_prev[j];
        kind.raw_prev[j] = root;
        j = step;
      }
      if (root != kNone) {
        best = kind.raw_pos[root];
        best_raw = root;
      }
    }
    if (!kind.formed.empty()) {
      auto formed = kind.formed.lower_bound(pos);
      if (formed != kind.formed.begin()) {
        --formed;
        if (best == kNone || *formed > best) {
          best = *formed;
          best_raw = kNone;
        }
      }
    }
    if (raw) *raw = best_raw;
    return best;
  }

  // After a removal joined the text behind `before` (kNone: at the start) to
  // what follows, from `removed` on: markers may have formed across the join,
  // and markers whose unit ran into the removed bytes now read further. A
  // marker's unit ends no earlier than the unit of any marker before it, so
  // those are the markers right in front of the join, back to the first
  // whose unit ended before it.
  void FixJoin(uint32_t before, uint32_t removed, uint32_t removed_end, const Cut& cut) {
    if (before == kNone) return;
    for (auto& owned : kinds_) {
      Kind& kind = *owned;
      const char first = AsciiLower(kind.open[0]);
      uint32_t pos = before;
      for (size_t k = 1; k < kind.open.size() && pos != kNone; ++k) {
        if ((flags_[pos] & kind.marker_bit) || AsciiLower(t_[pos]) == first) Recheck(kind, pos);
        pos = pos == 0 ? kNone : PrevAlive(pos - 1);
      }
      // With no marker left in front of the join (a removal at the walk's
      // front), no unit ran into it.
      if (FirstMarker(kind) >= removed) continue;
      uint32_t raw = kNone;
      for (uint32_t q = MarkerBefore(kind, removed, &raw); q != kNone; q = MarkerBefore(kind, q, &raw)) {
        const UnitInfo info = InfoOf(kind, q, raw);
        if (info.end != kNone && info.end < removed) break;
        if (info.end == kNone) continue;
        if (cut.kind == &kind && info.end == removed_end && q + kind.open.size() <= removed &&
            info.length > cut.length) {
          ExtendAfterCut(kind, q, info, removed_end, cut);
        } else {
          Recheck(kind, q);
        }
      }
    }
  }

  std::vector<std::unique_ptr<Kind>> kinds_;
  Hits hits_;
};

// The Flash tag walk. Each round takes the first ".swf", the last "<" in
// front of it, and the tag T from just after that "<" up to the next ">"
// (from the text's start when no "<" is there), and removes T everywhere.
// T holds no ">" before its end, so an occurrence of T always ends a segment
// of the working text (the bytes after one ">" up to the next): the
// occurrences are the segments whose last |T| bytes spell T. Segments are
// found through their last eight bytes, and a removal changes only the
// segment it joins with.
class FlashWork : public LivingText {
 public:
  FlashWork(std::string_view text, CodePage cp) : LivingText(text, cp) {
    for (uint32_t i = 0; i < n_; ++i) {
      if (!IsStart(i)) continue;
      if (t_[i] == '<') lts_.push_back(i);
      if (t_[i] == '>') closes_.push_back(i);
      if (SpellsSwf(i)) swfs_.push_back(i);
    }
    lt_prev_.resize(lts_.size());
    for (size_t j = 0; j < lts_.size(); ++j) lt_prev_[j] = j == 0 ? kNone : static_cast<uint32_t>(j - 1);
    joined_.assign(closes_.size(), 0);
    piece_.resize(closes_.size());
    for (size_t c = 0; c < closes_.size(); ++c) piece_[c] = c == 0 ? 0 : closes_[c - 1] + 1;
    // Hashes of every prefix, so a segment nothing was removed from is
    // compared with a tag at once.
    prefix_.resize(n_ + 1);
    power_.resize(n_ + 1);
    prefix_[0] = 0;
    power_[0] = 1;
    for (uint32_t i = 0; i < n_; ++i) {
      prefix_[i + 1] = prefix_[i] * kHashBase + Fold(t_[i]);
      power_[i + 1] = power_[i] * kHashBase;
    }
    key_of_.assign(closes_.size(), 0);
    filed_.assign(closes_.size(), 0);
    for (uint32_t c = 0; c < closes_.size(); ++c) Index(c);
  }

  // The first ".swf" at a character start, kNone when none is left.
  uint32_t FirstSwf() {
    while (swf_cursor_ < swfs_.size() && !SpellsSwf(swfs_[swf_cursor_])) ++swf_cursor_;
    uint32_t best = swf_cursor_ < swfs_.size() ? swfs_[swf_cursor_] : kNone;
    while (!formed_swfs_.empty() && !SpellsSwf(*formed_swfs_.begin()))
      formed_swfs_.erase(formed_swfs_.begin());
    if (!formed_swfs_.empty() && *formed_swfs_.begin() < best) best = *formed_swfs_.begin();
    return best;
  }

  // The last living "<" before `pos`, kNone when none.
  uint32_t LastLtBefore(uint32_t pos) {
    auto it = std::lower_bound(lts_.begin(), lts_.end(), pos);
    if (it == lts_.begin()) return kNone;
    uint32_t j = static_cast<uint32_t>(it - lts_.begin()) - 1;
    uint32_t root = j;
    while (root != kNone && Dead(lts_[root])) root = lt_prev_[root];
    while (j != root) {
      const uint32_t step = lt_prev_[j];
      lt_prev_[j] = root;
      j = step;
    }
    return root == kNone ? kNone : lts_[root];
  }

  // The first living ">" at or after `pos`, kNone when none.
  uint32_t CloseFrom(uint32_t pos) {
    for (uint32_t i = NextAlive(pos); i < n_; i = NextAlive(i + 1)) {
      if (t_[i] == '>' && IsStart(i)) return i;
    }
    return kNone;
  }

  // Reads T (from `from` up to the close `end`), removes every occurrence of
  // it and returns it.
  void CutTag(uint32_t from, uint32_t end, std::string& tag) {
    tag.clear();
    uint64_t tag_hash = 0;
    for (uint32_t i = NextAlive(from); i <= end; i = NextAlive(i + 1)) {
      tag.push_back(t_[i]);
      tag_hash = tag_hash * kHashBase + Fold(t_[i]);
    }
    hits_.clear();
    if (tag.size() >= kKey) {
      auto bucket = segments_.find(KeyOfTail(tag));
      if (bucket != segments_.end()) {
        // Segments that are gone or filed anew elsewhere leave the list.
        std::vector<uint32_t>& list = bucket->second;
        size_t kept = 0;
        for (uint32_t c : list) {
          if (Dead(closes_[c]) || !filed_[c] || key_of_[c] != bucket->first) continue;
          list[kept++] = c;
          TryHit(c, tag, tag_hash);
        }
        list.resize(kept);
      }
    } else {
      // A short tag can end any segment: look at all of them.
      for (uint32_t c = 0; c < closes_.size(); ++c) {
        if (!Dead(closes_[c])) TryHit(c, tag, tag_hash);
      }
    }
    std::sort(hits_.begin(), hits_.end());
    hits_.erase(std::unique(hits_.begin(), hits_.end()), hits_.end());
    for (const auto& hit : hits_) Kill(hit.first, hit.second);
    for (const auto& hit : hits_) Join(hit.first, hit.second);
  }

 private:
  static constexpr size_t kKey = 8;

  static uint64_t KeyOfTail(std::string_view bytes) {
    uint64_t h = 0;
    for (size_t k = bytes.size() - kKey; k < bytes.size(); ++k) h = h * kHashBase + Fold(bytes[k]);
    return h;
  }

  bool SpellsSwf(uint32_t pos) {
    if (pos >= n_ || Dead(pos) || !IsStart(pos)) return false;
    static constexpr char kSwf[] = ".swf";
    uint32_t i = pos;
    for (size_t k = 0; k < 4; ++k, i = NextAlive(i + 1)) {
      if (i >= n_ || AsciiLower(t_[i]) != kSwf[k]) return false;
    }
    return true;
  }

  // Files the segment ending at close number `c` under its last eight bytes.
  void Index(uint32_t c) {
    const uint32_t e = closes_[c];
    char tail[kKey];
    uint32_t i = e;
    for (size_t k = kKey; k-- > 0;) {
      if (i == kNone || (k + 1 < kKey && t_[i] == '>' && IsStart(i))) {
        filed_[c] = 0;
        return;  // shorter than eight bytes: found only by a full look
      }
      tail[k] = t_[i];
      i = i == 0 ? kNone : PrevAlive(i - 1);
    }
    const uint64_t key = KeyOfTail(std::string_view(tail, kKey));
    if (filed_[c] && key_of_[c] == key) return;  // already filed under it
    filed_[c] = 1;
    key_of_[c] = key;
    segments_[key].push_back(c);
  }

  // Adds the occurrence of `tag` that ends the segment at close number `c`,
  // if there is one.
  void TryHit(uint32_t c, const std::string& tag, uint64_t tag_hash) {
    const uint32_t e = closes_[c];
    if (tag.size() <= e + 1 - piece_[c]) {
      // The tag would lie in the segment's last piece of the original text.
      const uint32_t p = e + 1 - static_cast<uint32_t>(tag.size());
      if (!IsStart(p) || prefix_[e + 1] - prefix_[p] * power_[tag.size()] != tag_hash) return;
      for (size_t k = 0; k < tag.size(); ++k) {
        if (AsciiLower(t_[p + k]) != AsciiLower(tag[k])) return;
      }
      hits_.emplace_back(p, e);
      return;
    }
    if (!joined_[c]) return;  // longer than the whole segment
    uint32_t i = e;
    for (size_t k = tag.size(); k-- > 0;) {
      if (i == kNone || AsciiLower(t_[i]) != AsciiLower(tag[k])) return;
      if (k + 1 < tag.size() && t_[i] == '>' && IsStart(i)) return;  // ran into the segment before
      if (k == 0) break;
      i = i == 0 ? kNone : PrevAlive(i - 1);
    }
    if (!IsStart(i)) return;
    hits_.emplace_back(i, e);
  }

  void Kill(uint32_t from, uint32_t to) {
    KillRuns(from, to, [](uint32_t, uint32_t) {});
  }

  // After [from, to] went: the segment after the join now reaches back into
  // the bytes before it, and a ".swf" may have formed across the join.
  void Join(uint32_t from, uint32_t to) {
    const uint32_t next_close = CloseFrom(to + 1);
    if (next_close != kNone) {
      const uint32_t c = static_cast<uint32_t>(std::lower_bound(closes_.begin(), closes_.end(), next_close) -
                                               closes_.begin());
      // The segment's last piece of the original starts after its last join.
      piece_[c] = std::max(piece_[c], to + 1);
      joined_[c] = 1;
      Index(c);
    }
    uint32_t pos = from == 0 ? kNone : PrevAlive(from - 1);
    for (int k = 0; k < 3 && pos != kNone; ++k) {
      if (SpellsSwf(pos)) formed_swfs_.insert(pos);
      pos = pos == 0 ? kNone : PrevAlive(pos - 1);
    }
  }

  std::vector<uint32_t> lts_, lt_prev_, closes_, swfs_;
  std::vector<uint8_t> joined_;  // per close: its segment holds a join
  std::vector<uint32_t> piece_;  // per close: where the segment's last piece of the original starts
  std::vector<uint64_t> prefix_, power_;
  size_t swf_cursor_ = 0;
  std::set<uint32_t> formed_swfs_;
  std::unordered_map<uint64_t, std::vector<uint32_t>>
      segments_;                  // close numbers by the key of their last bytes
  std::vector<uint64_t> key_of_;  // per close: the key its segment is filed under
  std::vector<uint8_t> filed_;    // per close: filed at all (eight bytes or more)
  Hits hits_;
};

// Polls the stop flag now and then: reading it is cheap, but not free.
class StopPoll {
 public:
  explicit StopPoll(const std::atomic<bool>* stop) : stop_(stop) {}
  bool Stopped() { return stop_ && (++calls_ & 255) == 0 && stop_->load(std::memory_order_relaxed); }

 private:
  const std::atomic<bool>* stop_;
  uint32_t calls_ = 0;
};

// A hash of `bytes` with ASCII letters folded, eight bytes at a time: equal
// for units that differ only in letter case.
uint64_t FoldedHash(std::string_view bytes) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  uint64_t h = bytes.size();
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    // A byte from 'A' to 'Z' (and no byte of 0x80 or more) gets 0x20 added.
    const uint64_t low = word & (0x7F * kOnes);
    const uint64_t from_a = low + (0x80 - 'A') * kOnes;
    const uint64_t past_z = low + (0x80 - 'Z' - 1) * kOnes;
    const uint64_t upper = (from_a & ~past_z) & ~word & (0x80 * kOnes);
    word |= upper >> 2;
    h = (h ^ word) * 0x9E3779B97F4A7C15ULL;
    h ^= h >> 29;
  }
  for (; i < bytes.size(); ++i) h = (h ^ Fold(bytes[i])) * 0x100000001B3ULL;
  return h;
}

// Tells, for increasing positions, whether each starts a character of the
// text stepped in its code page from the first byte; runs of ASCII are
// passed a word at a time. A walk that asks often has the whole text read
// once for which bytes can never be the tail of a character: every ASCII
// byte in most UTF-8 texts, every byte below 0x40 in most GBK texts. Such
// a byte then starts a character wherever it stands.
class CharStepper {
 public:
  CharStepper(std::string_view text, CodePage cp) : t_(text), cp_(cp) {}

  bool StartsAt(uint32_t pos) {
    if (static_cast<unsigned char>(t_[pos]) < free_below_) {
      at_ = pos;
      return true;
    }
    if (++asked_ == kAskedBeforeLearning) Learn();
    // Candidates a few ASCII bytes apart, as in markup: two words tell.
    if (pos >= at_ && pos - at_ < 16 && at_ + 16 <= t_.size()) {
      uint64_t word[2];
      std::memcpy(word, t_.data() + at_, 16);
      const uint32_t gap = pos - at_;  // the bytes before `pos`
      const uint64_t high = 0x8080808080808080ULL;
      const uint64_t first = gap >= 8 ? high : high & ((1ULL << (8 * gap)) - 1);
      const uint64_t second = gap <= 8 ? 0 : high & ((1ULL << (8 * (gap - 8))) - 1);
      if (((word[0] & first) | (word[1] & second)) == 0) {
        at_ = pos;
        return true;
      }
    }
    at_ = static_cast<uint32_t>(NextCharStart(t_, at_, pos, cp_));
    return at_ == pos;
  }

 private:
  static constexpr uint32_t kAskedBeforeLearning = 256;

  void Learn() { free_below_ = OwnCharBytesBelow(t_, cp_); }

  std::string_view t_;
  CodePage cp_;
  uint32_t at_ = 0;          // a character start at or before the positions asked for
  uint32_t asked_ = 0;       // questions so far
  unsigned free_below_ = 0;  // bytes below it always start a character
};

// The walk on a flat text, where it needs no working text at all. A text is
// flat for a marker when no marker lies inside another marker's unit and no
// unit has bytes in front of it that begin the marker. Then units never
// overlap, removing one changes no other unit, and no marker forms across a
// join: the walk takes the markers in order, each unit the first time it is
// seen (letter case ignored), and ends at the first unit that never closes.
// Most pages are flat for every marker the collectors use.
class FlatUnits {
 public:
  FlatUnits(std::string_view text, CodePage cp, std::string_view open, char close)
      : t_(text),
        open_(open),
        close_(close),
        candidates_end_(text.size() - open.size() + 1),
        candidates_(text, candidates_end_, open, true) {
    Find(cp);
  }

  // False when the text is not flat for the marker: the full walk is needed.
  bool Flat() const {
    const size_t m = pos_.size();
    for (size_t k = 0; k < m && end_[k] != kNone; ++k) {
      if (k + 1 < m && end_[k] >= pos_[k + 1]) return false;
      if (BeginsMarkerBefore(pos_[k])) return false;
    }
    return true;
  }

  // Hands the markers and their ends over to a full walk.
  void GiveMarkers(MarkersAndEnds& out) {
    out.pos.swap(pos_);
    out.end.swap(end_);
  }

  bool Walk(const std::function<void(const std::string& unit)>& on_unit, const std::atomic<bool>* stop,
            const UnitFilter& wanted) {
    const size_t m = pos_.size();
    size_t capacity = 16;
    while (capacity < 2 * m) capacity <<= 1;
    // Units taken, by the hash of their folded bytes: open addressing.
    std::vector<uint32_t> table(capacity, kNone);
    std::vector<uint64_t> hashes(m);
    const size_t mask = capacity - 1;
    StopPoll poll(stop);
    std::string out;
    for (size_t k = 0; k < m && end_[k] != kNone; ++k) {
      if (poll.Stopped()) return false;
      const std::string_view unit = t_.substr(pos_[k], end_[k] - pos_[k] + 1);
      // A unit turned down needs no hash: its case twins are turned down too.
      if (wanted && !wanted(unit)) continue;
      const uint64_t h = FoldedHash(unit);
      hashes[k] = h;
      size_t slot = static_cast<size_t>(h ^ (h >> 29)) & mask;
      bool seen = false;
      for (; table[slot] != kNone; slot = (slot + 1) & mask) {
        const uint32_t j = table[slot];
        if (hashes[j] == h && end_[j] - pos_[j] + 1 == unit.size() &&
            EqualsNoCase(t_.substr(pos_[j], unit.size()), unit)) {
          seen = true;
          break;
        }
      }
      if (seen) continue;
      table[slot] = static_cast<uint32_t>(k);
      out.assign(open_);
      out.append(unit.substr(open_.size()));
      on_unit(out);
    }
    return true;
  }

 private:
  bool MarkerAt(size_t i) const {
    if (i + open_.size() > t_.size()) return false;
    for (size_t k = 0; k < open_.size(); ++k) {
      if (AsciiLower(t_[i + k]) != AsciiLower(open_[k])) return false;
    }
    return true;
  }

  // Whether the bytes right before `p` spell the marker's first one or more
  // characters (then a removal at `p` could join them into a marker).
  bool BeginsMarkerBefore(uint32_t p) const {
    for (size_t j = 1; j < open_.size() && j <= p; ++j) {
      bool begins = true;
      for (size_t k = 0; k < j && begins; ++k) begins = AsciiLower(t_[p - j + k]) == AsciiLower(open_[k]);
      if (begins) return true;
    }
    return false;
  }

  uint32_t Search(char byte, uint32_t i) const {
    const uint32_t n = static_cast<uint32_t>(t_.size());
    const void* at = i < n ? std::memchr(t_.data() + i, byte, n - i) : nullptr;
    return at ? static_cast<uint32_t>(static_cast<const char*>(at) - t_.data()) : n;
  }

  // The first position from `i` (asked for in increasing order) where the
  // marker's first two bytes stand, in either letter case.
  uint32_t MarkerCandidate(uint32_t i) {
    const size_t c = candidates_.From(i);
    return c >= candidates_end_ ? static_cast<uint32_t>(t_.size()) : static_cast<uint32_t>(c);
  }

  uint32_t CloseCandidate(uint32_t i) const { return Search(close_, i); }

  // Markers and closing characters count at the character starts of `cp`
  // only. Candidates of both are found by their byte and taken in text
  // order; one stepper that only moves forward tells whether each starts a
  // character. A closing character is looked at only while some marker
  // waits for its end.
  void Find(CodePage cp) {
    if (open_.size() == 1) return FindOneByte(cp);
    const uint32_t n = static_cast<uint32_t>(t_.size());
    const uint32_t length = static_cast<uint32_t>(open_.size());
    CharStepper step(t_, cp);
    size_t waiting = 0;  // first marker without its end
    uint32_t m = MarkerCandidate(0);
    uint32_t c = n;
    while (m < n || (c < n && waiting < pos_.size())) {
      if (m < n && (m <= c || waiting == pos_.size())) {
        if (MarkerAt(m) && step.StartsAt(m)) {
          if (waiting == pos_.size()) c = CloseCandidate(m + length);
          pos_.push_back(m);
          end_.push_back(kNone);
        }
        m = MarkerCandidate(m + 1);
        continue;
      }
      if (step.StartsAt(c)) {
        while (waiting < pos_.size() && pos_[waiting] + length <= c) end_[waiting++] = c;
      }
      c = CloseCandidate(c + 1);
      if (waiting < pos_.size() && c < pos_[waiting] + length) c = CloseCandidate(pos_[waiting] + length);
    }
  }

  // The same for a one-byte marker, whose candidates and closing characters
  // come from one search: at each position a marker is taken first, then a
  // closing character ends the markers before it.
  void FindOneByte(CodePage cp) {
    const uint32_t n = static_cast<uint32_t>(t_.size());
    const auto lower = static_cast<unsigned char>(AsciiLower(open_[0]));
    const auto upper = static_cast<unsigned char>(lower >= 'a' && lower <= 'z' ? lower - 32 : lower);
    CharStepper step(t_, cp);
    ByteFinder bytes(t_, static_cast<char>(lower), static_cast<char>(upper), close_);
    size_t waiting = 0;  // first marker without its end
    for (uint32_t p = static_cast<uint32_t>(bytes.From(0)); p < n;
         p = static_cast<uint32_t>(bytes.From(p + 1))) {
      const auto b = static_cast<unsigned char>(t_[p]);
      if ((b == lower || b == upper) && step.StartsAt(p)) {
        pos_.push_back(p);
        end_.push_back(kNone);
      }
      if (b == static_cast<unsigned char>(close_) && waiting < pos_.size() && pos_[waiting] < p &&
          step.StartsAt(p)) {
        while (waiting < pos_.size() && pos_[waiting] < p) end_[waiting++] = p;
      }
    }
  }

  std::string_view t_;
  std::string_view open_;
  char close_;
  std::vector<uint32_t> pos_;  // markers, in order
  std::vector<uint32_t> end_;  // per marker: its closing character, kNone: never closes
  size_t candidates_end_;      // markers start before it
  MatchCandidates candidates_;
};

// The Flash walk on a flat text. A text is flat for it when every ".swf"
// stands inside a tag: after a "<" with no ">" between them, and followed by
// a ">" with no "<" between them. Each round's tag T is then the whole tag
// around the first ".swf" (without its "<"), an occurrence of T elsewhere
// holds a ".swf" too, and it is either another whole tag spelling T or the
// end of a longer tag; when no tag ends with another one, removing a tag
// joins a "<" to the text after it, which changes no other tag and forms no
// ".swf". The walk then takes the distinct tags in order.
class FlatFlash {
 public:
  FlatFlash(std::string_view text, CodePage cp) : t_(text) {
    const uint32_t n = static_cast<uint32_t>(text.size());
    uint32_t last_lt = kNone, last_gt = kNone;
    uint32_t open_from = kNone, open_last_swf = 0;  // the tag being read, from its first ".swf"
    // One of "<", ">" and "." standing as a character of its own at `i`.
    const auto visit = [&](uint32_t i, char c) {
      if (c == '<') {
        if (open_from != kNone) flat_ = false;
        last_lt = i;
      } else if (c == '>') {
        last_gt = i;
        if (open_from != kNone) {
          tags_.push_back({open_from, i, open_last_swf - open_from, 0});
          open_from = kNone;
        }
      } else if (SwfAt(i)) {
        if (open_from == kNone) {
          if (last_lt == kNone || (last_gt != kNone && last_gt > last_lt)) flat_ = false;
          open_from = last_lt + 1;
        }
        open_last_swf = i;
      }
    };
    if (OwnCharBytesBelow(text, cp) >= 0x40) {
      // All three bytes are characters of their own wherever they stand.
      ByteFinder bytes(text, '<', '>', '.');
      for (size_t i = bytes.From(0); i < n && flat_; i = bytes.From(i + 1)) {
        visit(static_cast<uint32_t>(i), t_[i]);
      }
    } else {
      for (uint32_t i = 0; i < n && flat_;) {
        const char c = t_[i];
        if (c == '<' || c == '>' || c == '.') visit(i, c);
        i += static_cast<uint32_t>(CharLength(t_, i, cp));
      }
    }
    if (open_from != kNone) flat_ = false;  // a ".swf" whose tag never closes
    if (flat_) Group();
  }

  bool Flat() const { return flat_; }

  bool Walk(const std::function<void(const std::string& tag)>& on_tag, const std::atomic<bool>* stop) {
    StopPoll poll(stop);
    std::vector<uint8_t> taken(tags_.size(), 0);
    std::string tag;
    for (const Tag& t : tags_) {
      if (poll.Stopped()) return false;
      if (taken[t.group]) continue;
      taken[t.group] = 1;
      tag.assign(t_.substr(t.from, t.end - t.from + 1));
      on_tag(tag);
    }
    return true;
  }

 private:
  struct Tag {
    uint32_t from, end;  // after its "<", its ">"
    uint32_t last_swf;   // offset of its last ".swf"
    uint32_t group;      // index of the first tag spelling the same
  };

  bool SwfAt(uint32_t i) const {
    return i + 4 <= t_.size() && AsciiLower(t_[i + 1]) == 's' && AsciiLower(t_[i + 2]) == 'w' &&
           AsciiLower(t_[i + 3]) == 'f';
  }

  uint32_t Length(const Tag& t) const { return t.end - t.from + 1; }

  // Hashes of `t`'s suffixes, from the end: calls `at(d, hash)` for every
  // start d from the last byte down to 0 (the whole tag) while it returns true.
  template <typename At>
  void SuffixHashes(const Tag& t, At at) const {
    uint64_t h = 0, power = 1;
    for (uint32_t d = Length(t); d-- > 0;) {
      h += Fold(t_[t.from + d]) * power;
      power *= kHashBase;
      if (!at(d, h)) return;
    }
  }

  // The first tag of the same length and hash spelling `bytes`, kNone when
  // none.
  uint32_t Lookup(std::string_view bytes, uint64_t h) const {
    for (size_t slot = SlotOf(h, bytes.size()); table_[slot] != kNone; slot = (slot + 1) & mask_) {
      const Tag& o = tags_[table_[slot]];
      if (hashes_[table_[slot]] == h && Length(o) == bytes.size() &&
          EqualsNoCase(t_.substr(o.from, Length(o)), bytes)) {
        return table_[slot];
      }
    }
    return kNone;
  }

  size_t SlotOf(uint64_t h, size_t length) const {
    return static_cast<size_t>(((h + length) * 0x9E3779B97F4A7C15ULL) >> 24) & mask_;
  }

  // Groups equal tags, and gives up flatness when a tag ends with another
  // one (a suffix from after its start holding one of its ".swf").
  void Group() {
    size_t capacity = 16;
    while (capacity < 2 * tags_.size()) capacity <<= 1;
    table_.assign(capacity, kNone);
    mask_ = capacity - 1;
    hashes_.resize(tags_.size());
    for (uint32_t k = 0; k < tags_.size(); ++k) {
      Tag& t = tags_[k];
      SuffixHashes(t, [&](uint32_t d, uint64_t h) {
        if (d == 0) hashes_[k] = h;
        return true;
      });
      const std::string_view bytes = t_.substr(t.from, Length(t));
      const uint32_t first = Lookup(bytes, hashes_[k]);
      t.group = first == kNone ? k : tags_[first].group;
      if (first != kNone) continue;
      size_t slot = SlotOf(hashes_[k], bytes.size());
      while (table_[slot] != kNone) slot = (slot + 1) & mask_;
      table_[slot] = k;
    }
    for (uint32_t k = 0; k < tags_.size() && flat_; ++k) {
      const Tag& t = tags_[k];
      if (t.group != k) continue;
      SuffixHashes(t, [&](uint32_t d, uint64_t h) {
        if (d == 0) return false;
        if (d <= t.last_swf && Lookup(t_.substr(t.from + d, Length(t) - d), h) != kNone) flat_ = false;
        return flat_;
      });
    }
  }

  std::string_view t_;
  bool flat_ = true;
  std::vector<Tag> tags_;  // tags holding a ".swf", in order
  std::vector<uint64_t> hashes_;
  std::vector<uint32_t> table_;  // first tags of their spelling, by hash
  size_t mask_ = 0;
};

}  // namespace

namespace {

// Flatness for a one-byte marker, read off one pass over the markers and
// closing characters: the text is flat unless a marker that closes has
// another marker before its end (at its end, when the two bytes are one).
bool FlatForOneByte(std::string_view text, CodePage cp, char open, char close) {
  const auto lower = static_cast<unsigned char>(AsciiLower(open));
  const auto upper = static_cast<unsigned char>(lower >= 'a' && lower <= 'z' ? lower - 32 : lower);
  CharStepper step(text, cp);
  ByteFinder bytes(text, static_cast<char>(lower), static_cast<char>(upper), close);
  bool waiting = false;  // a marker waits for its end
  bool another = false;  // and another marker came after it
  uint32_t first = 0;    // where the waiting marker stands
  const size_t n = text.size();
  for (size_t p = bytes.From(0); p < n; p = bytes.From(p + 1)) {
    const auto b = static_cast<unsigned char>(text[p]);
    const auto at = static_cast<uint32_t>(p);
    if ((b == lower || b == upper) && step.StartsAt(at)) {
      if (waiting) {
        another = true;
      } else {
        waiting = true;
        first = at;
      }
    }
    if (b == static_cast<unsigned char>(close) && waiting && first < at && step.StartsAt(at)) {
      if (another) return false;
      waiting = false;
    }
  }
  return true;
}

}  // namespace

bool IsFlatFor(std::string_view text, CodePage cp, std::string_view open, char close) {
  if (open.empty() || text.size() < open.size()) return true;
  if (open.size() == 1) return FlatForOneByte(text, cp, open[0], close);
  return FlatUnits(text, cp, open, close).Flat();
}

bool CutUnits(std::string_view text, CodePage cp, std::string_view open, char close,
              const std::function<void(const std::string& unit)>& on_unit, const std::atomic<bool>* stop,
              const UnitFilter& wanted) {
  if (open.empty() || text.size() < open.size()) return true;
  MarkersAndEnds markers;
  {
    FlatUnits flat(text, cp, open, close);
    if (flat.Flat()) return flat.Walk(on_unit, stop, wanted);
    flat.GiveMarkers(markers);
  }
  WorkingText work(text, cp);
  Kind& kind = work.AddKind(open, close, &markers);
  StopPoll poll(stop);
  std::string unit;
  for (;;) {
    if (poll.Stopped()) return false;
    const uint32_t o = work.FirstMarker(kind);
    if (o == kNone) break;
    const UnitInfo info = work.InfoOf(kind, o);
    if (info.end == kNone) break;
    work.ReadUnit(kind, o, info, unit);
    work.RemoveOccurrences(kind, o, info, unit);
    if (wanted && !wanted(unit)) continue;
    std::string out(open);
    out.append(unit, open.size(), std::string::npos);
    on_unit(out);
  }
  return true;
}

bool CutFlashTags(std::string_view text, CodePage cp,
                  const std::function<void(const std::string& tag)>& on_tag, const std::atomic<bool>* stop) {
  {
    FlatFlash flat(text, cp);
    if (flat.Flat()) return flat.Walk(on_tag, stop);
  }
  FlashWork work(text, cp);
  StopPoll poll(stop);
  std::string tag;
  for (;;) {
    if (poll.Stopped()) return false;
    const uint32_t swf = work.FirstSwf();
    if (swf == kNone) break;
    const uint32_t lt = work.LastLtBefore(swf);
    const uint32_t from = lt == kNone ? 0 : lt + 1;
    if (from >= work.size()) break;
    const uint32_t close = work.CloseFrom(from);
    if (close == kNone) break;
    work.CutTag(from, close, tag);
    on_tag(tag);
  }
  return true;
}

bool CutChunksInTurn(std::string_view text, CodePage cp, std::string_view first, std::string_view second,
                     char close, const std::function<void(int which, const std::string& chunk)>& on_chunk,
                     const std::atomic<bool>* stop) {
  WorkingText work(text, cp);
  Kind* kinds[2] = {&work.AddKind(first, close), &work.AddKind(second, close)};
  const std::string_view opens[2] = {first, second};
  StopPoll poll(stop);
  std::string chunk;
  for (;;) {
    if (poll.Stopped()) return false;
    if (work.FirstMarker(*kinds[0]) == kNone && work.FirstMarker(*kinds[1]) == kNone) break;
    for (int which = 0; which < 2; ++which) {
      Kind& kind = *kinds[which];
      const uint32_t at = work.FirstMarker(kind);
      if (at == kNone) continue;
      const UnitInfo info = work.InfoOf(kind, at);
      if (info.end == kNone) {
        // A chunk that never closes: the rest of the text goes.
        work.CutFrom(at);
        continue;
      }
      work.ReadUnit(kind, at, info, chunk);
      work.RemoveOccurrences(kind, at, info, chunk);
      std::string out(opens[which]);
      out.append(chunk, opens[which].size(), std::string::npos);
      on_chunk(which, out);
    }
  }
  return true;
}

}  // namespace vantorel
