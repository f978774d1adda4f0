// Fuzz entry: the link, script and image tag collectors against the plain reference scanners they
// replaced; any difference in links, addresses or SeenLinks traps. Built as a
// libFuzzer target with -DVANTOREL_FUZZ=ON (clang), otherwise as a replay of
// fuzz/seeds/tags/.
#include <cstddef>
#include <cstdint>
#include <string>

#include "reference/compare/compare_engines.h"
#include "services/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = vantorel::TextFromBytes(std::string(reinterpret_cast<const char*>(data), size));
  const std::string diff = vantorel::reference::CompareEngines(
      text, "http://h.test/a/index.html", "http://h.test/a/", vantorel::reference::Family::kTags);
  if (!diff.empty()) __builtin_trap();
  return 0;
}
