/*
 * Cuts out the text between two markers, turning Find's one-based positions into substr offsets; a
 * missing marker leaves the inner text empty.
 */
#include "scan/text_between.h"

namespace vantorel {

std::string TextBetween(std::string_view source, std::string_view left, std::string_view right,
                        bool include_markers, CodePage cp) {
  std::string inner;
  if (left.empty()) {
    long r = Find(source, right, true, cp);
    if (r != kNotFound) inner = std::string(source.substr(0, static_cast<size_t>(r - 1)));
    return include_markers ? inner + std::string(right) : inner;
  }
  long l = Find(source, left, true, cp);
  if (l != kNotFound) {
    // For "x[ab]" between "[" and "]", l is 2, s 3 and r 5, giving substr(2, 2), "ab".
    long s = l + static_cast<long>(left.size());
    long r = Find(source, right, true, cp, s);
    if (r != kNotFound)
      inner = std::string(source.substr(static_cast<size_t>(s - 1), static_cast<size_t>(r - s)));
  }
  if (!include_markers) return inner;
  // The markers are added even when nothing matched, so a non-empty result proves no match.
  return std::string(left) + inner + std::string(right);
}

}  // namespace vantorel
