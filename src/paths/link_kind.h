// Telling links that name a file apart from those that name none: inline
// data, script code, mail and phone addresses, blank pages, object handles,
// empty links and fragment-only links are never fetched, mapped or rewritten.
#pragma once

#include <string_view>

namespace vantorel {

enum class LinkKind {
  kFile,      // an address of a file, relative or absolute
  kNotAFile,  // data:, javascript:, mailto:, tel:, about:, blob:, empty, "#..."
};

// The kind of `link` as a collector took it. Leading white space and quotes
// are ignored, schemes are matched ignoring letter case.
LinkKind KindOfLink(std::string_view link);

inline bool NamesAFile(std::string_view link) { return KindOfLink(link) == LinkKind::kFile; }

}  // namespace vantorel
