// SPDX-License-Identifier: MIT
#include "nadro/scan_log.h"

#include <string_view>

namespace nadro {

void ScanLog(host::LogSource& source, scan::LineScan& lines, scan::TallyRecord& record, BeforeBlock before) {
  for (;;) {
    // Also runs before the fetch that comes back empty: three full blocks make four calls.
    if (before.call != nullptr) before.call(before.self);
    const std::string_view block = host::NextBlock(source);
    // A false from ScanBlock leaves later blocks unfetched, yet both finishing steps still run.
    if (block.empty() || !scan::ScanBlock(lines, record, block)) break;
  }
  host::FinishReading(source);
  scan::FinishScan(lines, record);
}

}  // namespace nadro
