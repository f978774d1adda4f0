// The download phases between the saved page and its localisation.
#pragma once

#include <string>
#include <vector>

#include "run/saving.h"
#include "scan/found_link.h"
#include "services/web_fetch.h"

namespace vantorel {

struct RunState;

// Reads the saved page back, collects its links and downloads, in order,
// scripts, stylesheets, imported stylesheets, images, background images,
// Flash movies and stylesheet images, then localises the saved files.
void RunResourcePhases(RunState& state);

// Records what a page collector found: each raw link marked as a page link
// goes to `raw_links`, each address to `urls`, each chunk to SeenLinks.
void TakeFoundLinks(RunState& state, const FoundLinks& found, std::vector<std::string>& raw_links,
                    std::vector<std::string>& urls);

}  // namespace vantorel
