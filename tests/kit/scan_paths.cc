// SPDX-License-Identifier: MIT
#include "kit/scan_paths.h"

namespace testutil {

std::vector<scan::ScanPath> RunnablePaths() {
  std::vector<scan::ScanPath> paths;
  for (scan::ScanPath p : {scan::ScanPath::kPortable, scan::ScanPath::kSse2, scan::ScanPath::kAvx2,
                           scan::ScanPath::kAvx512, scan::ScanPath::kNeon}) {
    if (scan::CanRun(p)) paths.push_back(p);
  }
  return paths;
}

std::string PathName(const testing::TestParamInfo<scan::ScanPath>& info) {
  switch (info.param) {
    case scan::ScanPath::kAvx2: return "Avx2";
    case scan::ScanPath::kAvx512: return "Avx512";
    case scan::ScanPath::kSse2: return "Sse2";
    case scan::ScanPath::kNeon: return "Neon";
    case scan::ScanPath::kPortable: break;
  }
  return "Portable";
}

}  // namespace testutil
