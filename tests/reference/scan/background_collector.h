// Background images named by the page: url() in brace blocks and
// background= attributes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantorel::reference {

struct RunState;

void CollectBackgroundImages(RunState& state, std::string_view page_text, std::vector<std::string>& url_list);

}  // namespace vantorel::reference
