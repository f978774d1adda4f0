// Links inside a downloaded stylesheet: url() imports and url() images.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "services/text.h"

namespace vantorel::reference {

struct RunState;

// The statement pass shared with the page's brace blocks: cuts every unit
// (`left` ... `right`) out of `work`, keeps those naming a "url", quotes their
// bare url() values and returns them joined with spaces removed. A unit that
// never closes ends the pass.
std::string GatherUrlUnits(std::string work, CodePage cp, std::string_view left, std::string_view right);

// "@import url(...)" statements of `css_text`; links resolve against the
// folder of `css_address`. Appends to CssImportLinks/CssImportUrls.
void CollectCssImports(RunState& state, std::string_view css_text, std::string_view css_address,
                       std::vector<std::string>& url_list);

// url(...) values inside "{...}" blocks; appends to CssImageLinks/CssImageUrls.
void CollectCssImages(RunState& state, std::string_view css_text, std::string_view css_address,
                      std::vector<std::string>& url_list);

}  // namespace vantorel::reference
