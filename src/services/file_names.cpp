#include "services/file_names.h"

#include <cstdint>
#include <cstdio>

namespace vantorel {

namespace {

constexpr size_t kMaxExtensionBytes = 16;  // with its "."

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

uint64_t Fnv1a64(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// The longest prefix of `text` of at most `limit` bytes that does not end
// inside a UTF-8 sequence. Bytes that are no UTF-8 (a GBK name) are cut at
// most three bytes early.
std::string_view CutAtCharacter(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t cut = limit;
  for (int back = 0; back < 3 && cut > 0; ++back) {
    unsigned char next = static_cast<unsigned char>(text[cut]);
    if ((next & 0xC0) != 0x80) break;  // `cut` starts a character
    --cut;
  }
  if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) cut = limit;
  return text.substr(0, cut);
}

}  // namespace

std::string FitFileName(std::string_view name) {
  std::string fitted(name);
  for (char& c : fitted) {
    if (IsControl(static_cast<unsigned char>(c))) c = '_';
  }
  if (fitted.size() <= kMaxNameBytes) return fitted;

  char hash[16];
  std::snprintf(hash, sizeof hash, "_%08x", static_cast<unsigned>(Fnv1a64(name) & 0xFFFFFFFFu));
  std::string_view view(fitted);
  std::string_view extension;
  size_t dot = view.rfind('.');
  if (dot != std::string_view::npos && dot > 0 && view.size() - dot <= kMaxExtensionBytes) {
    extension = view.substr(dot);
  }
  std::string_view stem = view.substr(0, view.size() - extension.size());
  size_t room = kMaxNameBytes - extension.size() - (sizeof "_12345678" - 1);
  std::string out(CutAtCharacter(stem, room));
  out += hash;
  out += extension;
  return out;
}

std::string PercentEncode(std::string_view text, bool (*escape)(unsigned char)) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (escape(c)) {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string EscapeControlBytes(std::string_view text) { return PercentEncode(text, IsControl); }

}  // namespace vantorel
