// The windows shown while the log is read. Drawn in a later step; until then
// these do nothing and the run is complete without them.
#pragma once

#include <string_view>

#include "host/pc.h"

namespace nadro {

void OpenScanWindows(host::Pc& pc, std::string_view log_path);

// A scan::LineCountSink; `context` is the host::Pc.
void ShowLineCount(void* context, float line_count);

void CloseScanWindows(host::Pc& pc);

}  // namespace nadro
