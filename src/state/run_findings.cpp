#include "state/run_findings.h"

namespace vantorel {

void ResetRunFindings(RunFindings& found) { found = RunFindings(); }

}  // namespace vantorel
