// SPDX-License-Identifier: MIT
// The log read byte by byte, as plainly as its rules are stated: the
// reference that the block-wise scan is compared with, by the tests and by
// the fuzz target.
#pragma once

#include <string>
#include <vector>

#include "scan/tally.h"

namespace testutil {

// The lines of `bytes`: CR ends a line (a LF after it is its pair) unless it
// follows a stored LF; NULs are dropped; 1Ah or the end ends the log.
std::vector<std::string> PlainLines(const std::string& bytes);

// Counts each plain line and applies the line rules to it in full (with no
// shortcut), as the scan does; a line longer than 32767 bytes raises 5 once
// it has been counted.
void PlainScan(scan::TallyRecord& record, const std::string& bytes);

}  // namespace testutil
