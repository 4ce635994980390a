// SPDX-License-Identifier: MIT
// The log on Windows is never mapped: Windows refuses to cut a file another
// process has mapped, and the tosser must always be able to. It is read a
// block at a time.
#include "host/log_source.h"

#include <windows.h>

#include <memory>
#include <new>

#include "windows/file_calls.h"

namespace host {

namespace {

constexpr size_t kAlign = 4096;

struct AlignedDelete {
  void operator()(char* block) const { ::operator delete (block, std::align_val_t{kAlign}); }
};

}  // namespace

struct LogReading {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::unique_ptr<char, AlignedDelete> block;  // made when first read into
};

void LogReadingDeleter::operator()(LogReading* reading) const { delete reading; }

LogSource OpenLogSource(const OpenFile& log) {
  LogSource source(new LogReading);
  source->handle = HandleOf(log.handle);
  return source;
}

std::string_view NextBlock(LogSource& source) {
  if (!source->block) source->block.reset(static_cast<char*>(::operator new (kLogBlockSize, std::align_val_t{kAlign})));
  return {source->block.get(), ReadWith(RealFileCalls(), source->handle, source->block.get(), kLogBlockSize)};
}

void FinishReading(LogSource&) {}  // every read's error was raised by the read itself

}  // namespace host
