// SPDX-License-Identifier: MIT
// The host's files as the program's DOS-style file layer: opening by DOS name,
// reading, writing and closing, with every host refusal turned into the
// program's error numbers in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/error_numbers.h"
#include "host/find_path.h"
#include "machine/dospath.h"
#include "machine/error.h"

namespace host {

// A file or terminal as the host holds it (a descriptor, a handle): the
// program only hands it back to the host.
struct Handle {
  intptr_t value = -1;  // -1: none
};

inline bool IsOpen(Handle handle) { return handle.value != -1; }

// Which file of the host a name reached: two names of one file have the same
// (a device and inode number, a volume serial and file index).
struct FileId {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileId&) const = default;
};

struct OpenFile {
  Handle handle;
  bool owns_handle = true;  // false for standard input
  std::string dos_path;
  FileId id;
  bool may_wait = false;  // not a regular file: a read may wait for its writer
  std::string host_path;  // where it is on the host, for the sysop's report
  bool created = false;   // this run made it
};

// `name` as a host path for the sysop's report: relative names from the
// working directory, DOS names as they were given.
std::string HostPathOf(std::string_view name);

// The checks every host makes first when opening `name`: no name is 52; a
// device is 68, but for standard input's devices when reading. Returns
// whether `name` is one of those.
inline bool OpensStandardInput(std::string_view name, Access access) {
  if (name.empty()) machine::Raise(machine::kBadFileNameOrNumber);
  switch (machine::DeviceOf(name)) {
    case machine::Device::kNone: return false;
    case machine::Device::kStandardInput:
      if (access == Access::kOpenRead) return true;
      break;
    case machine::Device::kUnavailable: break;
  }
  machine::Raise(machine::kDeviceUnavailable);
}

// The full path of the log `name` (no device), found from the working
// directory: a missing file is 53.
inline FullPath FindLog(std::string_view name) {
  FullPath path = ResolvePath(name, HostWorkingDirectory(), Access::kOpenRead);
  if (!path.exists) machine::RaiseWhy(machine::kFileNotFound, kMissingFileError);
  return path;
}

// Opens `name` for reading: a file by its DOS name, or standard input for the
// devices that read it. Raises the numbers of a bad or missing name, 75 for a
// directory or a refused access, 70 when another process holds it locked.
OpenFile OpenForReading(std::string_view name);

// Opens `name` for writing without truncating it, or creates it as
// `create_name` in the name's directory. Raises 55 when it is `open_log`
// (same full path, or same host file), 75, 70 or 67 when refused.
OpenFile OpenForWriting(std::string_view name, std::string_view create_name, const OpenFile& open_log);

// Whether a read of the log would wait for its writer now (a pipe or FIFO
// with nothing in it): false for a file, and where the host cannot tell.
bool LogWouldWait(const OpenFile& log);

// Waits until the log can be read: true then, false when an ending signal
// came first (also one that came just before the wait), or, with
// `redraw_wakes` (there is a view), a request for a redraw or a frame's time.
// A host that cannot wait for a pipe lets its read wait instead.
bool WaitForLog(const OpenFile& log, bool redraw_wakes);

// Writes all of `bytes`; a refusal raises 75 (70 for a lock), a full disk 61.
void WriteAll(Handle file, const char* bytes, size_t size);

// The standard streams that the end of the run writes to.
enum class Stream { kOutput, kError };

// Writes all of `bytes` to `stream`, ignoring failures (nothing is left to
// report them to); an ending signal ends a write that waits.
void WriteToStream(Stream stream, std::string_view bytes);

// A file open for replacing: its former contents stay until the first block
// is written out.
struct OutputFile {
  OpenFile file;
  bool cut = false;  // the former contents have been cut away
};

// Cuts `file` to length zero (yesterday's bulletin, once its successor's
// first block is ready); a refusal raises its number.
void CutToLengthZero(Handle file);

// Closes `out`: once anything was written, first making sure it reached the
// disk. A failure of either raises its number (57, 61, ...); the file is
// closed all the same.
void CloseOutput(OutputFile& out);

// Closes the file if it is open; never fails.
void Close(OpenFile& file);

// Writes a block to `out`, first cutting yesterday's bulletin away: a cut
// that failed would leave its tail behind the new one. A failed write closes
// the file (what was stored stays) before it raises 75, 70 or 61. Nothing
// happens once the file is closed. The same on every host.
inline void WriteBlock(OutputFile& out, const char* bytes, size_t size) {
  if (!IsOpen(out.file.handle)) return;
  try {
    if (!out.cut) {
      CutToLengthZero(out.file.handle);
      out.cut = true;
    }
    WriteAll(out.file.handle, bytes, size);
  } catch (...) {
    Close(out.file);
    throw;
  }
}

}  // namespace host
