// Rewriting a downloaded script's links to the local copies.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "localise/link_rewrite.h"
#include "services/text.h"

namespace vantorel {

// The script text (read in code page `cp`) with `forms` replaced and its line
// ends made CR LF; a script keeps its empty lines.
std::string LocaliseScriptText(std::string_view script_text, CodePage cp,
                               const std::vector<LinkReplacement>& forms);

}  // namespace vantorel
