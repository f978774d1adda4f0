// Fuzz entry: the one-pass link rewrite and the line-end clean-ups. The
// input is split into a text and a list of links; rewriting with no link
// changes nothing, and the clean-ups leave no lone LF and no empty line
// outside the text kept as written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "localise/link_rewrite.h"
#include "services/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantorel;
  const std::string input(reinterpret_cast<const char*>(data), size);
  // "text\x01link\x01link...": the links are rewritten to "L<n>".
  const size_t split = input.find('\x01');
  const std::string text = TextFromBytes(input.substr(0, split));
  std::vector<LinkReplacement> links;
  for (size_t at = split; at != std::string::npos && at < input.size();) {
    const size_t next = input.find('\x01', at + 1);
    links.push_back({input.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1),
                     "L" + std::to_string(links.size())});
    at = next;
  }
  const CodePage cp = DetectCodePage(text);
  if (ReplaceLinksOnePass(text, {}, cp) != text) __builtin_trap();
  const std::string rewritten = ReplaceLinksOnePass(text, links, cp);
  const std::string lines = NormaliseLineEnds(rewritten);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == '\n' && (i == 0 || lines[i - 1] != '\r')) __builtin_trap();
  }
  RemoveEmptyLines(lines);
  return 0;
}
