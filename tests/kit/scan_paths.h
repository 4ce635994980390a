// SPDX-License-Identifier: MIT
// The scan paths of this processor, for the suites that run on each.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/path.h"

namespace testutil {

// Every scan path this processor (and build) runs.
std::vector<scan::ScanPath> RunnablePaths();

// A path's name in a test's name, as the table names it.
std::string PathName(const testing::TestParamInfo<scan::ScanPath>& info);

}  // namespace testutil
