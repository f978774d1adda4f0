// Flash movies named by the page through src= and value= around ".swf".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantorel::reference {

struct RunState;

void CollectFlashLinks(RunState& state, std::string_view page_text, std::vector<std::string>& url_list);

}  // namespace vantorel::reference
