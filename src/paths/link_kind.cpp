/*
 * Sorts a link by its first characters after blanks and quotes; whatever matches no listed prefix
 * counts as a file.
 */
#include "paths/link_kind.h"

#include "services/text.h"

namespace vantorel {

LinkKind KindOfLink(std::string_view link) {
  size_t from = 0;
  while (from < link.size() && (IsBlank(link[from]) || link[from] == '"' || link[from] == '\'')) ++from;
  const std::string_view rest = link.substr(from);
  if (rest.empty() || rest[0] == '#') return LinkKind::kNotAFile;
  // The colon is part of the match: data:x names no file, data/x.png does.
  static constexpr std::string_view kSchemes[] = {
      "data:", "javascript:", "mailto:", "tel:", "about:", "blob:"};
  for (std::string_view scheme : kSchemes) {
    if (StartsWithNoCase(rest, scheme)) return LinkKind::kNotAFile;
  }
  return LinkKind::kFile;
}

}  // namespace vantorel
