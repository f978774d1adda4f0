// Rewriting every downloaded script's image links to the local copies.
#pragma once

namespace vantorel {

struct RunState;

void LocaliseScripts(RunState& state);

}  // namespace vantorel
