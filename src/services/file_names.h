// Names the file system takes, and addresses safe to show: pure functions
// over bytes.
#pragma once

#include <string>
#include <string_view>

namespace vantorel {

// The longest file or folder name, in bytes, that the file system takes.
constexpr size_t kMaxNameBytes = 255;

// `name` (one level, no "/") as a name the file system takes: every control
// byte (0x00-0x1F, 0x7F) becomes "_"; a name over kMaxNameBytes is cut and
// given "_" and 8 hex digits of a hash of the whole original name before its
// extension (kept when it is 16 bytes or less), never inside a UTF-8
// sequence. The same name always gives the same result.
std::string FitFileName(std::string_view name);

// `text` with every control byte (0x00-0x1F, 0x7F) written as %XX (ESC as
// %1B), so an address can go into a status line or the mapping log without
// reaching a terminal raw.
std::string EscapeControlBytes(std::string_view text);

// `text` with every byte for which `escape` is true written as "%XX".
std::string PercentEncode(std::string_view text, bool (*escape)(unsigned char));

}  // namespace vantorel
