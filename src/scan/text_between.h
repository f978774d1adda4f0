// The slicing primitive of every scanner.
#pragma once

#include <string>
#include <string_view>

#include "services/text.h"

namespace vantorel {

// The text between the first `left` and the next `right` after it (letter
// case ignored), with the caller's markers put back when `include_markers`.
// With an empty `left`, the text in front of the first `right`.
std::string TextBetween(std::string_view source, std::string_view left, std::string_view right,
                        bool include_markers, CodePage cp);

}  // namespace vantorel
