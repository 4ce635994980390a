// SPDX-License-Identifier: MIT
// The log read from its source into the tally record: the one loop over its
// blocks, for the run and for everything that reads a log as the run does.
#pragma once

#include "host/log_source.h"
#include "scan/lines.h"
#include "scan/tally.h"

namespace nadro {

// Something to do before each block is fetched (the run's look at signals
// and its redraws), or nothing.
struct BeforeBlock {
  void (*call)(void* self) = nullptr;
  void* self = nullptr;
};

// Reads `source` to its end, or to a 1Ah, through `lines` into `record`,
// then ends the split: its unfinished line is the log's last. A page of a
// mapped log that could not be read raises its read error.
void ScanLog(host::LogSource& source, scan::LineScan& lines, scan::TallyRecord& record, BeforeBlock before = {});

}  // namespace nadro
