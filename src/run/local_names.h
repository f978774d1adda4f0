// The run's one registry of local names: each address gets its local path
// once, the first time it is asked for, and keeps it for the whole run.
#pragma once

#include <string>

#include "localise/link_rewrite.h"

namespace vantorel {

struct RunState;

// The local path of `address`, relative to SaveDir, with "/" as separator.
// The same address (dot segments resolved) always gets the same path; a
// different address that would
// land on a path already given out (or on the saved page itself) gets a
// stable distinct name instead.
std::string AssignLocalPath(RunState& state, const std::string& address);

// AssignLocalPath over `state` as the mapping localisation takes; `state`
// must outlive it.
LocalNameOf LocalNamesOf(RunState& state);

// True once `address` (dot segments resolved) has been given a local path.
bool HasLocalPath(const RunState& state, const std::string& address);

}  // namespace vantorel
