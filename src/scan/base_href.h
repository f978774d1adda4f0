// Detection of the page's base address.
#pragma once

#include <string>
#include <string_view>

#include "services/text.h"

namespace vantorel {

// BaseHref: the href of the first "<base " tag of `page_text`, read in code
// page `cp`; empty when there is none.
std::string FindBaseHref(std::string_view page_text, CodePage cp);

}  // namespace vantorel
