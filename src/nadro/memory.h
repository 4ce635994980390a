// SPDX-License-Identifier: MIT
// Running out of memory, reported rather than aborted on: a reserve is held
// from the start of the run and given back when an allocation fails, so that
// the failure can still be raised, handled and reported.
#pragma once

namespace nadro {

// Takes the reserve and has every failing allocation give it back before it
// fails for good. False when even the reserve cannot be had.
bool KeepMemoryReserve();

// The start-up report of a run that has no memory to begin with: a line end,
// "Out of memory" and a line end on standard output. Returns its status, 7.
int ReportOutOfMemoryAtStart();

}  // namespace nadro
