#include "run/resource_phases.h"

namespace vantorel {

void RunResourcePhases(RunState&) {}

}  // namespace vantorel
