// Fuzz entry: link resolution and local path mapping on any address. A local
// path never leads outside the save folder, in either layout.
#include <cstddef>
#include <cstdint>
#include <string>

#include "local_path_check.h"
#include "paths/local_path.h"
#include "paths/url_resolve.h"
#include "services/text.h"
#include "state/run_settings.h"
#include "state/scan_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantorel;
  const std::string link = TextFromBytes(std::string(reinterpret_cast<const char*>(data), size));
  ScanContext ctx;
  ctx.page_base = "http://h.test:8080/a/";
  ctx.base_href = size % 3 == 0 ? "https://user:pw@b.test/x/" : "";
  for (const std::string& address :
       {link, ResolveUrl(ctx, link, ""), ResolveUrl(ctx, link, "http://h.test/css/")}) {
    for (int32_t layout : {kByWebPath, kByFileType}) {
      if (!fuzz::StaysInside(LocalPathOf(address, layout))) __builtin_trap();
    }
  }
  return 0;
}
