// Links inside a downloaded stylesheet: url() imports and url() images.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

struct RunState;

// "@import url(...)" statements of `css_text`; links resolve against the
// folder of `css_address`. Appends to CssImportLinks/CssImportUrls.
void CollectCssImports(RunState& state, std::string_view css_text, std::string_view css_address,
                       std::vector<std::string>& url_list);

// url(...) values inside "{...}" blocks; appends to CssImageLinks/CssImageUrls.
void CollectCssImages(RunState& state, std::string_view css_text, std::string_view css_address,
                      std::vector<std::string>& url_list);

}  // namespace vantorel
