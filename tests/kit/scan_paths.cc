// SPDX-License-Identifier: MIT
#include "kit/scan_paths.h"

#include <string>

namespace testutil {

// Filters the scan's table by what CanRun accepts, keeping the table's order, and names each path
// for gtest's parameterized suites.
std::vector<scan::ScanPath> RunnablePaths() {
  std::vector<scan::ScanPath> paths;
  for (const scan::ScanPathEntry& entry : scan::kScanPaths) {
    if (scan::CanRun(entry.path)) paths.push_back(entry.path);
  }
  return paths;
}

std::string PathName(const testing::TestParamInfo<scan::ScanPath>& info) {
  return std::string(scan::NameOf(info.param));
}

}  // namespace testutil
