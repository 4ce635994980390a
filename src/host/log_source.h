// SPDX-License-Identifier: MIT
// The log's bytes a block at a time, however the host gets them (mapped
// windows, reads into a block). A read error is the host's to raise; a log
// that became shorter ends where it now ends.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "host/files.h"

namespace host {

// The block a log that cannot be mapped is read in, on every host.
inline constexpr size_t kLogBlockSize = size_t{1} << 20;

// The host's own state of the reading.
struct LogReading;
struct LogReadingDeleter {
  void operator()(LogReading* reading) const;
};
using LogSource = std::unique_ptr<LogReading, LogReadingDeleter>;

// The source of `log`, which the caller keeps open and closes.
LogSource OpenLogSource(const OpenFile& log);

// The log's next bytes, valid until the next call; empty at its end. A read
// that is refused raises 70, 57 or 75; an interrupted one sees the signal.
std::string_view NextBlock(LogSource& source);

// The reading is over before the log's end: a read error the host met in
// what it handed over but has not raised yet is raised now (NextBlock
// raises it before it moves on).
void FinishReading(LogSource& source);

}  // namespace host
