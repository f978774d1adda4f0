#include "state/seen_links.h"

#include <algorithm>
#include <cstring>

namespace vantorel {

namespace {

constexpr uint32_t kNone = UINT32_MAX;
// Queries are found through one of their 6-byte pieces: the one that occurs
// least often in the text, so a query costs about as many exact comparisons
// as that piece has occurrences. Shorter queries are compared everywhere.
constexpr size_t kGram = 6;

uint64_t GramKey(const char* p) {
  static_assert(kGram == 6, "a piece is read as four bytes and two");
  uint32_t low = 0;
  uint16_t high = 0;
  std::memcpy(&low, p, 4);
  std::memcpy(&high, p + 4, 2);
  return low | (static_cast<uint64_t>(high) << 32);
}

size_t NominalLength(unsigned char b, CodePage cp) {
  if (b < 0x80) return 1;
  if (cp == CodePage::kGbk) return 2;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 1;
}

int Bit(CodePage cp) { return cp == CodePage::kUtf8 ? 1 : 2; }
int Slot(CodePage cp) { return cp == CodePage::kUtf8 ? 0 : 1; }

}  // namespace

struct SeenLinks::Index {
  // One slot per distinct tag, a 32-bit mix of a piece's bytes. Pieces
  // whose tags are equal share a slot and its chain; every position a chain
  // gives is compared in full, so sharing only costs a comparison.
  struct Entry {
    uint32_t tag = 0;       // 0: free
    uint32_t head = kNone;  // last indexed position with this tag
    uint32_t count = 0;
  };

  size_t offset = 0;              // bytes of the base in front of the own text
  std::string own;                // own bytes as appended
  std::string lower;              // the same, ASCII letters folded
  std::vector<uint8_t> starts;    // per own byte: character start in UTF-8 (1), in GBK (2)
  size_t next_start[2] = {0, 0};  // where the next character starts, per code page
  size_t gram_from = 0;           // first position whose piece this level indexes
  std::vector<uint32_t> prev;     // per indexed position: the previous one with the same tag
  std::vector<Entry> table;
  size_t used = 0;

  // Every byte of the piece counts: the product's high half is folded into
  // the low bits, which place the slot.
  static uint32_t TagOf(uint64_t key) {
    const uint64_t h = key * 0x9E3779B97F4A7C15ULL;
    const uint32_t tag = static_cast<uint32_t>(h ^ (h >> 32));
    return tag != 0 ? tag : 1;
  }

  const Entry* Find(uint32_t tag) const {
    if (table.empty()) return nullptr;
    const size_t mask = table.size() - 1;
    for (size_t i = tag & mask; table[i].tag != 0; i = (i + 1) & mask) {
      if (table[i].tag == tag) return &table[i];
    }
    return nullptr;
  }

  Entry& Insert(uint32_t tag) {
    const size_t mask = table.size() - 1;
    size_t i = tag & mask;
    while (table[i].tag != 0 && table[i].tag != tag) i = (i + 1) & mask;
    if (table[i].tag == 0) {
      table[i].tag = tag;
      ++used;
    }
    return table[i];
  }

  // Room for `more` new tags.
  void Reserve(size_t more) {
    if (!table.empty() && 4 * (used + more) <= 3 * table.size()) return;
    size_t size = table.empty() ? 1024 : table.size();
    while (4 * (used + more) > 3 * size) size *= 2;
    std::vector<Entry> old = std::move(table);
    table.assign(size, Entry{});
    used = 0;
    for (const Entry& e : old) {
      if (e.tag == 0) continue;
      Entry& n = Insert(e.tag);
      n.head = e.head;
      n.count = e.count;
    }
  }
};

SeenLinks::SeenLinks() : index_(std::make_unique<Index>()) {}

SeenLinks::SeenLinks(const SeenLinks* base) : base_(base), index_(std::make_unique<Index>()) {
  if (!base_) return;
  index_->offset = base_->size();
  index_->gram_from = index_->offset >= kGram - 1 ? index_->offset - (kGram - 1) : 0;
  index_->next_start[0] = base_->index_->next_start[0];
  index_->next_start[1] = base_->index_->next_start[1];
}

SeenLinks::~SeenLinks() = default;
SeenLinks::SeenLinks(SeenLinks&&) noexcept = default;
SeenLinks& SeenLinks::operator=(SeenLinks&&) noexcept = default;

size_t SeenLinks::size() const { return index_->offset + index_->own.size(); }

std::string SeenLinks::Text() const { return (base_ ? base_->Text() : std::string()) + index_->own; }

void SeenLinks::Append(std::string_view chunk) {
  if (chunk.empty()) return;
  Index& ix = *index_;
  const size_t before = ix.own.size();
  ix.own.append(chunk);
  ix.lower.resize(before + chunk.size());
  ix.starts.resize(before + chunk.size());
  size_t& next_utf8 = ix.next_start[Slot(CodePage::kUtf8)];
  size_t& next_gbk = ix.next_start[Slot(CodePage::kGbk)];
  const size_t first = ix.offset + before;
  if (next_utf8 == first && next_gbk == first && IsAscii(chunk)) {
    // The usual chunk: every byte starts a character in both code pages.
    std::memset(ix.starts.data() + before, Bit(CodePage::kUtf8) | Bit(CodePage::kGbk), chunk.size());
    for (size_t k = 0; k < chunk.size(); ++k) ix.lower[before + k] = AsciiLower(chunk[k]);
    next_utf8 = next_gbk = first + chunk.size();
  } else {
    for (size_t k = 0; k < chunk.size(); ++k) {
      const size_t at = first + k;
      const unsigned char b = static_cast<unsigned char>(chunk[k]);
      uint8_t flags = 0;
      if (at == next_utf8) {
        flags |= static_cast<uint8_t>(Bit(CodePage::kUtf8));
        next_utf8 += NominalLength(b, CodePage::kUtf8);
      }
      if (at == next_gbk) {
        flags |= static_cast<uint8_t>(Bit(CodePage::kGbk));
        next_gbk += NominalLength(b, CodePage::kGbk);
      }
      ix.lower[before + k] = AsciiLower(chunk[k]);
      ix.starts[before + k] = flags;
    }
  }
  // Every piece that ends in the new bytes is now complete.
  const size_t total = ix.offset + ix.own.size();
  size_t piece = ix.offset + before >= kGram - 1 ? ix.offset + before - (kGram - 1) : 0;
  piece = std::max(piece, ix.gram_from);
  // Up to 64 pieces at a time: their tags first, with their slots asked for
  // from memory, so that the cache misses of a chunk's new pieces overlap.
  // The table grows with the tags it holds: room for the next 64 comes first.
  uint32_t tags[64];
  while (piece + kGram <= total) {
    const size_t n = std::min<size_t>(64, total - kGram + 1 - piece);
    ix.Reserve(n);
    const size_t mask = ix.table.size() - 1;
    for (size_t k = 0; k < n; ++k) {
      const size_t at = piece + k;
      uint64_t key;
      if (at >= ix.offset) {
        key = GramKey(ix.lower.data() + (at - ix.offset));
      } else {
        // A piece that begins in the base's text.
        char bytes[kGram];
        for (size_t b = 0; b < kGram; ++b) bytes[b] = FoldedAt(at + b);
        key = GramKey(bytes);
      }
      tags[k] = Index::TagOf(key);
      __builtin_prefetch(&ix.table[tags[k] & mask]);
    }
    for (size_t k = 0; k < n; ++k, ++piece) {
      Index::Entry& e = ix.Insert(tags[k]);
      ix.prev.push_back(e.head);
      e.head = static_cast<uint32_t>(piece);
      ++e.count;
    }
  }
}

char SeenLinks::FoldedAt(size_t pos) const {
  const SeenLinks* level = this;
  while (pos < level->index_->offset) level = level->base_;
  return level->index_->lower[pos - level->index_->offset];
}

bool SeenLinks::StartsAt(size_t pos, CodePage cp) const {
  const SeenLinks* level = this;
  while (pos < level->index_->offset) level = level->base_;
  return (level->index_->starts[pos - level->index_->offset] & Bit(cp)) != 0;
}

bool SeenLinks::MatchesAt(size_t pos, std::string_view folded, CodePage cp) const {
  const size_t total = size();
  if (pos + folded.size() > total || !StartsAt(pos, cp)) return false;
  // A lone starting byte at the very end is never matched at.
  if (pos + NominalLength(static_cast<unsigned char>(FoldedAt(pos)), cp) > total) return false;
  for (size_t k = 0; k < folded.size(); ++k) {
    if (FoldedAt(pos + k) != folded[k]) return false;
  }
  return true;
}

bool SeenLinks::Contains(std::string_view chunk, CodePage cp) const {
  const size_t total = size();
  if (chunk.empty()) return total > 0;
  if (chunk.size() > total) return false;
  std::string folded(chunk);
  for (char& c : folded) c = AsciiLower(c);

  if (folded.size() < kGram) {
    for (size_t pos = 0; pos + folded.size() <= total; ++pos) {
      if (FoldedAt(pos) == folded[0] && MatchesAt(pos, folded, cp)) return true;
    }
    return false;
  }

  // The rarest piece of the query over every level, looked for from the
  // query's end, where links tend to differ.
  size_t best = 0;
  uint64_t best_count = UINT64_MAX;
  for (size_t i = folded.size() - kGram + 1; i-- > 0;) {
    const uint32_t tag = Index::TagOf(GramKey(folded.data() + i));
    uint64_t count = 0;
    for (const SeenLinks* level = this; level; level = level->base_) {
      const Index::Entry* e = level->index_->Find(tag);
      if (e) count += e->count;
    }
    if (count < best_count) {
      best_count = count;
      best = i;
      if (count == 0) return false;
    }
  }
  const uint32_t tag = Index::TagOf(GramKey(folded.data() + best));
  for (const SeenLinks* level = this; level; level = level->base_) {
    const Index& ix = *level->index_;
    const Index::Entry* e = ix.Find(tag);
    for (uint32_t at = e ? e->head : kNone; at != kNone; at = ix.prev[at - ix.gram_from]) {
      if (at < best) continue;
      if (MatchesAt(at - best, folded, cp)) return true;
    }
  }
  return false;
}

}  // namespace vantorel
