// Rewriting the saved page and stylesheets to point at the local copies.
#pragma once

#include <string>
#include <vector>

namespace vantorel {

struct RunState;

// Rewrites the page at the save path and every stylesheet of
// `stylesheet_urls`.
void LocalisePage(RunState& state, const std::vector<std::string>& stylesheet_urls);

}  // namespace vantorel
