// Detection of the page's base address.
#pragma once

#include <string_view>

namespace vantorel::reference {

struct RunState;

// Sets BaseHref from the first "<base " tag of `page_text` (empty when none).
void FindBaseHref(RunState& state, std::string_view page_text);

}  // namespace vantorel::reference
