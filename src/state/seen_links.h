// SeenLinks: the attribute chunks a run has collected, one after another.
// "Already seen" means "occurs in the concatenated text", letter case
// ignored, at a character start of the text stepped in the code page of the
// text being scanned. An index answers that without searching the whole text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "services/text.h"

namespace vantorel {

class SeenLinks {
 public:
  SeenLinks();
  // A layer over `base`: it answers for base's text followed by its own
  // chunks, and leaves `base` untouched. `base` must not change while the
  // layer is used. Collectors use a layer for the chunks of one scan.
  explicit SeenLinks(const SeenLinks* base);
  ~SeenLinks();
  SeenLinks(SeenLinks&&) noexcept;
  SeenLinks& operator=(SeenLinks&&) noexcept;
  SeenLinks(const SeenLinks&) = delete;
  SeenLinks& operator=(const SeenLinks&) = delete;

  // True when `chunk` occurs in the whole text (base and own chunks).
  bool Contains(std::string_view chunk, CodePage cp) const;
  void Append(std::string_view chunk);

  // The whole text, base included.
  std::string Text() const;
  size_t size() const;

 private:
  struct Index;
  // Byte `pos` of the whole text with ASCII letters folded.
  char FoldedAt(size_t pos) const;
  bool StartsAt(size_t pos, CodePage cp) const;
  // True when the folded query occurs at `pos`, a character start.
  bool MatchesAt(size_t pos, std::string_view folded, CodePage cp) const;

  const SeenLinks* base_ = nullptr;
  std::unique_ptr<Index> index_;
};

}  // namespace vantorel
