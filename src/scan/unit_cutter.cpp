#include "scan/unit_cutter.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

namespace vantorel {

namespace {

// How the walk is kept linear:
// - Removing a unit only ever deletes whole characters, so every surviving
//   byte keeps the character-start status it has in the original text, and
//   the working text is the original with some bytes marked dead.
// - An occurrence of a unit T starts with the marker and, since T holds no
//   closing character after its marker, ends at the first closing character
//   after that marker. So the occurrences of T are exactly the markers whose
//   own unit equals T. Every marker's unit is found and hashed once, and
//   markers with equal hashes are chained, so the removals of a round visit
//   only the occurrences themselves.
// - Removing bytes changes the unit of a marker only when its unit ran across
//   the removed span, and can form a marker only within the marker's length
//   before the join. Both are looked at around each join, and such markers
//   are kept apart ("dirty") with their new unit.
constexpr uint32_t kNone = UINT32_MAX;
constexpr uint64_t kHashBase = 0x100000001B3ULL;

enum : uint8_t { kStart = 1, kDead = 2, kMarker = 4, kDirty = 8 };

struct UnitInfo {
  uint32_t end = kNone;  // position of the closing character, kNone: never closes
  uint64_t hash = 0;     // of the unit's bytes, letter case folded
  uint32_t length = 0;
};

class Cutter {
 public:
  Cutter(std::string_view text, CodePage cp, std::string_view open, char close)
      : t_(text), open_(open), close_(close), n_(static_cast<uint32_t>(text.size())) {
    flags_.assign(n_, 0);
    for (size_t i = 0; i < n_;) {
      flags_[i] = kStart;
      // A lone starting byte at the very end is no character Find can match
      // at; it can never start a marker or be a closing character anyway.
      i += CharLength(text, i, cp);
    }
    next_.reset(new uint32_t[n_ + 1]);
    prev_.reset(new uint32_t[n_ + 1]);
    FindRawMarkers();
  }

  bool Run(const std::function<void(const std::string&)>& on_unit, const std::atomic<bool>* stop) {
    std::string unit;
    std::vector<std::pair<uint32_t, uint32_t>> hits;
    uint32_t rounds = 0;
    for (;;) {
      if (stop && (++rounds & 255) == 0 && stop->load(std::memory_order_relaxed)) return false;
      const uint32_t o = FirstMarker();
      if (o == kNone) break;
      const UnitInfo info = InfoOf(o);
      if (info.end == kNone) break;
      ReadUnit(o, info, unit);

      hits.clear();
      CollectOccurrences(o, info, unit, hits);
      std::sort(hits.begin(), hits.end());
      // Occurrences are removed greedily from the left, as a replacing walk
      // does: one that overlaps the last removed one stays.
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
        FixJoin(before);
      }

      std::string out(open_);
      out.append(unit, open_.size(), std::string::npos);
      on_unit(out);
    }
    return true;
  }

 private:
  bool Dead(uint32_t i) const { return (flags_[i] & kDead) != 0; }

  // First living position at or after `i` (n_ when none).
  uint32_t NextAlive(uint32_t i) {
    uint32_t root = i;
    while (root < n_ && Dead(root)) root = next_[root];
    while (i < n_ && Dead(i)) {
      const uint32_t step = next_[i];
      next_[i] = root;
      i = step;
    }
    return root;
  }

  // Last living position at or before `i` (kNone when none).
  uint32_t PrevAlive(uint32_t i) {
    uint32_t root = i;
    while (root != kNone && Dead(root)) root = prev_[root];
    while (i != kNone && Dead(i)) {
      const uint32_t step = prev_[i];
      prev_[i] = root;
      i = step;
    }
    return root;
  }

  static uint8_t Fold(char c) { return static_cast<uint8_t>(AsciiLower(c)); }

  bool MarkerAt(uint32_t i) const {
    if (!(flags_[i] & kStart) || i + open_.size() > n_) return false;
    for (size_t k = 0; k < open_.size(); ++k) {
      if (AsciiLower(t_[i + k]) != AsciiLower(open_[k])) return false;
    }
    return true;
  }

  bool IsClose(uint32_t i) const { return t_[i] == close_ && (flags_[i] & kStart); }

  void FindRawMarkers() {
    const char first = AsciiLower(open_[0]);
    for (uint32_t i = 0; i < n_; ++i) {
      if (AsciiLower(t_[i]) == first && MarkerAt(i)) raw_pos_.push_back(i);
    }
    const size_t m = raw_pos_.size();
    raw_end_.assign(m, kNone);
    raw_hash_.assign(m, 0);
    raw_same_.assign(m, kNone);
    // Ends: the first closing character from just after each marker; the
    // search only moves forward since markers come in order.
    uint32_t close_at = 0;
    bool none_left = false;
    for (size_t k = 0; k < m && !none_left; ++k) {
      const uint32_t from = raw_pos_[k] + static_cast<uint32_t>(open_.size());
      if (close_at < from) close_at = from;
      while (close_at < n_ && !IsClose(close_at)) ++close_at;
      if (close_at >= n_) {
        none_left = true;
        break;
      }
      raw_end_[k] = close_at;
    }
    // Hashes: markers sharing an end are hashed in one backward sweep.
    size_t k = 0;
    while (k < m && raw_end_[k] != kNone) {
      size_t last = k;
      while (last + 1 < m && raw_end_[last + 1] == raw_end_[k]) ++last;
      uint64_t acc = 0, power = 1;
      size_t member = last + 1;
      for (uint32_t i = raw_end_[k] + 1; i-- > raw_pos_[k];) {
        acc += Fold(t_[i]) * power;
        power *= kHashBase;
        if (i == raw_pos_[member - 1]) {
          raw_hash_[member - 1] = acc;
          if (--member == k) break;
        }
      }
      k = last + 1;
    }
    // Chains of equal hashes, in text order.
    size_t capacity = 16;
    while (capacity < 2 * m) capacity <<= 1;
    groups_.assign(capacity, Group{});
    group_mask_ = capacity - 1;
    for (size_t j = 0; j < m && raw_end_[j] != kNone; ++j) {
      flags_[raw_pos_[j]] |= kMarker;
      Group& g = GroupOf(raw_hash_[j]);
      if (!g.used) {
        g.used = true;
        g.hash = raw_hash_[j];
        g.first = static_cast<uint32_t>(j);
      } else {
        raw_same_[g.last] = static_cast<uint32_t>(j);
      }
      g.last = static_cast<uint32_t>(j);
    }
    // Markers that never close still count: the walk ends at the first.
    for (size_t j = 0; j < m; ++j) {
      if (raw_end_[j] == kNone) flags_[raw_pos_[j]] |= kMarker;
    }
  }

  struct Group {
    bool used = false;
    uint64_t hash = 0;
    uint32_t first = kNone;
    uint32_t last = kNone;
  };

  Group& GroupOf(uint64_t hash) {
    size_t slot = static_cast<size_t>(hash ^ (hash >> 29)) & group_mask_;
    while (groups_[slot].used && groups_[slot].hash != hash) slot = (slot + 1) & group_mask_;
    return groups_[slot];
  }

  uint32_t RawIndexOf(uint32_t pos) const {
    auto it = std::lower_bound(raw_pos_.begin(), raw_pos_.end(), pos);
    return (it != raw_pos_.end() && *it == pos) ? static_cast<uint32_t>(it - raw_pos_.begin()) : kNone;
  }

  uint32_t FirstMarker() {
    while (cursor_ < raw_pos_.size() && !(flags_[raw_pos_[cursor_]] & kMarker)) ++cursor_;
    uint32_t best = cursor_ < raw_pos_.size() ? raw_pos_[cursor_] : kNone;
    if (!formed_.empty() && *formed_.begin() < best) best = *formed_.begin();
    return best;
  }

  UnitInfo InfoOf(uint32_t pos) {
    if (flags_[pos] & kDirty) return dirty_[pos];
    const uint32_t k = RawIndexOf(pos);
    UnitInfo info;
    info.end = raw_end_[k];
    info.hash = raw_hash_[k];
    info.length = info.end == kNone ? 0 : info.end - pos + 1;
    return info;
  }

  void ReadUnit(uint32_t pos, const UnitInfo& info, std::string& out) {
    out.clear();
    if (!(flags_[pos] & kDirty)) {
      out.assign(t_.substr(pos, info.length));
      return;
    }
    for (uint32_t i = pos; i <= info.end; i = NextAlive(i + 1)) out.push_back(t_[i]);
  }

  // True when the living bytes from `pos` spell `unit`, letter case ignored.
  bool Spells(uint32_t pos, const std::string& unit) {
    uint32_t i = pos;
    for (size_t k = 0; k < unit.size(); ++k, i = NextAlive(i + 1)) {
      if (i >= n_ || AsciiLower(t_[i]) != AsciiLower(unit[k])) return false;
    }
    return true;
  }

  void CollectOccurrences(uint32_t o, const UnitInfo& info, const std::string& unit,
                          std::vector<std::pair<uint32_t, uint32_t>>& hits) {
    hits.emplace_back(o, info.end);
    Group& g = GroupOf(info.hash);
    // Leading members that are gone stay gone: skip them for good.
    while (g.first != kNone) {
      const uint8_t f = flags_[raw_pos_[g.first]];
      if ((f & kMarker) && !(f & kDirty)) break;
      g.first = raw_same_[g.first];
    }
    for (uint32_t j = g.first; j != kNone; j = raw_same_[j]) {
      const uint32_t p = raw_pos_[j];
      const uint8_t f = flags_[p];
      if (p == o || !(f & kMarker) || (f & kDirty) || raw_end_[j] - p + 1 != info.length) continue;
      if (Spells(p, unit)) hits.emplace_back(p, raw_end_[j]);
    }
    auto bucket = dirty_by_hash_.find(info.hash);
    if (bucket == dirty_by_hash_.end()) return;
    for (uint32_t p : bucket->second) {
      const UnitInfo& d = dirty_[p];
      if (p == o || d.length != info.length) continue;
      if (Spells(p, unit)) hits.emplace_back(p, d.end);
    }
  }

  void DropMarker(uint32_t pos) {
    if (flags_[pos] & kDirty) ForgetDirty(pos);
    flags_[pos] &= static_cast<uint8_t>(~(kMarker | kDirty));
    formed_.erase(pos);
  }

  void ForgetDirty(uint32_t pos) {
    auto it = dirty_.find(pos);
    if (it == dirty_.end()) return;
    auto bucket = dirty_by_hash_.find(it->second.hash);
    if (bucket != dirty_by_hash_.end()) {
      auto& v = bucket->second;
      v.erase(std::remove(v.begin(), v.end(), pos), v.end());
      if (v.empty()) dirty_by_hash_.erase(bucket);
    }
    dirty_.erase(it);
  }

  // Marks every living byte from `from` to `to` dead.
  void Kill(uint32_t from, uint32_t to) {
    for (uint32_t i = from; i <= to && i < n_; i = NextAlive(i + 1)) {
      if (flags_[i] & kMarker) DropMarker(i);
      flags_[i] |= kDead;
      next_[i] = i + 1;
      prev_[i] = i == 0 ? kNone : i - 1;
    }
  }

  // The unit of a marker read over the living bytes.
  UnitInfo ReadInfo(uint32_t pos) {
    UnitInfo info;
    uint64_t h = 0;
    uint32_t length = 0;
    uint32_t i = pos;
    for (size_t k = 0; k < open_.size(); ++k, i = NextAlive(i + 1)) {
      h = h * kHashBase + Fold(t_[i]);
      ++length;
    }
    for (; i < n_; i = NextAlive(i + 1)) {
      h = h * kHashBase + Fold(t_[i]);
      ++length;
      if (IsClose(i)) {
        info.end = i;
        info.hash = h;
        info.length = length;
        return info;
      }
    }
    return info;
  }

  bool MarkerOverLiving(uint32_t pos) {
    if (!(flags_[pos] & kStart)) return false;
    uint32_t i = pos;
    for (size_t k = 0; k < open_.size(); ++k, i = NextAlive(i + 1)) {
      if (i >= n_ || AsciiLower(t_[i]) != AsciiLower(open_[k])) return false;
    }
    return true;
  }

  void Recheck(uint32_t pos) {
    const bool was = (flags_[pos] & kMarker) != 0;
    if (!MarkerOverLiving(pos)) {
      if (was) DropMarker(pos);
      return;
    }
    if (flags_[pos] & kDirty) ForgetDirty(pos);
    const UnitInfo info = ReadInfo(pos);
    flags_[pos] |= kMarker | kDirty;
    dirty_[pos] = info;
    if (info.end != kNone) dirty_by_hash_[info.hash].push_back(pos);
    if (!was) formed_.insert(pos);
  }

  // After a removal joined the text behind `before` (kNone: at the start) to
  // what follows: markers may have formed across the join, and markers
  // whose unit ran into the removed bytes now read further.
  void FixJoin(uint32_t before) {
    if (before == kNone) return;
    const uint32_t reach = static_cast<uint32_t>(open_.size()) - 1;
    const uint32_t bound = FirstMarker();
    touched_.clear();
    uint32_t walked = 0;
    int64_t after_close = -1;
    for (uint32_t pos = before; pos != kNone;) {
      touched_.push_back(pos);
      ++walked;
      if (after_close < 0) {
        if (IsClose(pos)) after_close = 0;
      } else {
        ++after_close;
      }
      if (after_close >= static_cast<int64_t>(reach)) break;
      if (walked >= reach && (bound == kNone || pos < bound)) break;
      pos = pos == 0 ? kNone : PrevAlive(pos - 1);
    }
    for (uint32_t pos : touched_) {
      if (MayBeMarker(pos)) Recheck(pos);
    }
  }

  // Only positions that are or could become markers need a new look.
  bool MayBeMarker(uint32_t pos) const {
    return (flags_[pos] & kMarker) || AsciiLower(t_[pos]) == AsciiLower(open_[0]);
  }

  std::string_view t_;
  std::string_view open_;
  char close_;
  uint32_t n_;
  std::vector<uint8_t> flags_;
  std::unique_ptr<uint32_t[]> next_;  // for dead bytes: a later position
  std::unique_ptr<uint32_t[]> prev_;  // for dead bytes: an earlier position

  std::vector<uint32_t> raw_pos_;  // markers of the original text, in order
  std::vector<uint32_t> raw_end_;
  std::vector<uint64_t> raw_hash_;
  std::vector<uint32_t> raw_same_;  // next marker with the same hash
  std::vector<Group> groups_;
  size_t group_mask_ = 0;
  size_t cursor_ = 0;

  std::unordered_map<uint32_t, UnitInfo> dirty_;  // markers whose unit changed or that formed
  std::unordered_map<uint64_t, std::vector<uint32_t>> dirty_by_hash_;
  std::set<uint32_t> formed_;  // markers that formed across a join
  std::vector<uint32_t> touched_;
};

}  // namespace

bool CutUnits(std::string_view text, CodePage cp, std::string_view open, char close,
              const std::function<void(const std::string& unit)>& on_unit, const std::atomic<bool>* stop) {
  if (open.empty() || text.size() < open.size()) return true;
  Cutter cutter(text, cp, open, close);
  return cutter.Run(on_unit, stop);
}

}  // namespace vantorel
