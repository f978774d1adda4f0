/*
 * Swaps a script's links in one pass, then turns each lone LF into CR LF.
 */
#include "localise/script_localise.h"

namespace vantorel {

std::string LocaliseScriptText(std::string_view script_text, CodePage cp,
                               const std::vector<LinkReplacement>& forms) {
  return NormaliseLineEnds(ReplaceLinksOnePass(script_text, forms, cp));
}

}  // namespace vantorel
