// SPDX-License-Identifier: MIT
// The log split into lines, a block at a time, as its source hands the
// blocks over: a line ends at a CR that does not directly follow a line feed
// stored in the line, and an LF right after that CR is its pair; NUL bytes
// are as if not there, and a 1Ah ends the log. Each line goes to the rules.
// Only the current block and the one unfinished line are held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "scan/path.h"
#include "scan/tally.h"

namespace scan {

inline constexpr size_t kMaxLineLength = 32767;

struct LineHook;

// The split between one block and the next.
struct LineScan {
  ScanPath path = ScanPath::kPortable;
  // The lines begun, exactly: record.line_count stops at 16777216, as a
  // single does, and is brought up to this whenever the split returns.
  uint64_t lines = 0;
  std::string line;                // the unfinished line, counted already
  bool skip_lf = false;            // the last block ended on a CR: a leading LF is its pair
  bool ended = false;              // a 1Ah ended the log
  const LineHook* hook = nullptr;  // the split's own tests only (scan/line_hook.h)
  // The block being split: the source's bytes, or the scan's own copy of
  // them once a NUL or 1Ah has to go (the source's may not be changed).
  const char* data = nullptr;
  size_t pos = 0;
  size_t end = 0;
  std::unique_ptr<char[]> copy;
  size_t copy_size = 0;
};

// A split of a new log into `record`, along `path`.
LineScan MakeLineScan(TallyRecord& record, ScanPath path = BestScanPath());

// Splits `block`, the log's next bytes, into lines for the rules; its last
// line, unfinished, waits for the next block. False once a 1Ah has ended the
// log: no further block is wanted. A line over 32767 bytes raises 5.
// Every line begun is counted, so while a line waits for its end (and when it
// fails) it is counted.
bool ScanBlock(LineScan& scan, TallyRecord& record, std::string_view block);

// The end of the log: its unfinished line is its last.
void FinishScan(LineScan& scan, TallyRecord& record);

// `bytes` as a whole log, handed over in blocks of `block_size`, to `scan`
// (made by MakeLineScan for `record`) or to a new split along `path`.
void ScanBytes(LineScan& scan, TallyRecord& record, std::string_view bytes, size_t block_size);
void ScanBytes(TallyRecord& record, std::string_view bytes, size_t block_size, ScanPath path = BestScanPath());

}  // namespace scan
