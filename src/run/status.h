// Status lines and the mapping log now live in state/; this name stays for
// files that still include it from here.
#pragma once

#include "state/status.h"
