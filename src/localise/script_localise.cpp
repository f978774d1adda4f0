#include "localise/script_localise.h"

#include "localise/link_rewrite.h"
#include "run/run_state.h"
#include "run/status.h"
#include "services/file_store.h"
#include "services/text.h"

namespace vantorel {

void LocaliseScripts(RunState& state) {
  if (state.downloaded_scripts.empty()) return;
  // Scripts write their links into the page, so they get the page's forms.
  const std::vector<LinkReplacement> forms = PageLinkReplacements(state, state.script_image_links);
  for (const std::string& path : state.downloaded_scripts) {
    AppendStatus(state, "开始本地化文件： " + path);
    std::string script = TextFromBytes(ReadWholeFile(path));
    script = ReplaceLinksOnePass(script, forms, DetectCodePage(script));
    // Only line ends change; a script keeps its empty lines.
    script = NormaliseLineEnds(script);
    WriteWholeFile(path, BytesFromText(script));
  }
}

}  // namespace vantorel
