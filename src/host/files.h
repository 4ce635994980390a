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
  machine::RaiseWhy(machine::kDeviceUnavailable, 0, machine::Rule::kNotALogDevice);
}

// The full path of the log `name` (no device), found from the working
// directory: a missing file is 53.
inline FullPath FindLog(std::string_view name) {
  FullPath path = ResolvePath(name, HostWorkingDirectory(), Access::kOpenRead);
  if (!path.exists) machine::RaiseWhy(machine::kFileNotFound, kMissingFileError);
  return path;
}

// Another process's hold on a file (a lock, a sharing violation, a reader
// that keeps the bulletin from being replaced) is tried again this often, for
// this long by the clock, on every host, then it is 70: a BBS that shows the
// bulletin for a moment must not fail the nightly run.
inline constexpr int kHeldRetryMs = 100;
inline constexpr int kHeldWaitMs = 5000;

// What the run does while an open waits out another process's hold on a
// file (5 s of tries): called between the tries, and at once when the view
// must be drawn again (a resume, a resize), so that the view is kept up as
// anywhere else. `look` null: nothing to keep up.
struct WhileWaiting {
  void* self = nullptr;
  void (*look)(void* self) = nullptr;
};

// Where the entry `path` names is on the host, or, where it is missing, where
// `create_name` is made in its directory (`separator` the host's): the same
// on every host.
inline std::string EntryHostPath(const FullPath& path, std::string_view create_name, char separator) {
  if (path.exists) return path.host;
  return path.host.substr(0, path.host.rfind(separator) + 1) + std::string(create_name);
}

// Opens `name` for reading: a file by its DOS name, or standard input for the
// devices that read it. Raises the numbers of a bad or missing name, 75 for a
// directory or a refused access, 70 when another process holds it locked.
OpenFile OpenForReading(std::string_view name, WhileWaiting while_waiting = {});

// Whether a read of the log would wait for its writer now (a pipe or FIFO
// with nothing in it): false for a file, and where the host cannot tell.
bool LogWouldWait(const OpenFile& log);

// Waits until the log can be read: true then, false when an ending signal
// came first (also one that came just before the wait), or, with
// `redraw_wakes` (there is a view), a request for a redraw or a frame's time.
// A host that cannot wait for a pipe lets its read wait instead.
bool WaitForLog(const OpenFile& log, bool redraw_wakes);

// The standard streams that the end of the run writes to.
enum class Stream { kOutput, kError };

// Writes all of `bytes` to `stream`, ignoring failures (nothing is left to
// report them to); an ending signal ends a write that waits.
void WriteToStream(Stream stream, std::string_view bytes);

// The bulletin as it is being written: a new file beside yesterday's that
// replaces it in one step, so that a reader sees yesterday's bulletin or
// today's whole one; or, where that directory takes no new file (the run may
// write the bulletin but not its directory), yesterday's itself, in place.
struct OutputFile {
  OpenFile file;          // the file the blocks go to
  bool cut = false;       // a block went out (in place: yesterday's contents are gone)
  bool in_place = false;  // no new file: yesterday's is written over
  bool existed = false;   // there was a bulletin to replace
  Handle dir;             // the directory that holds both, where the host holds one
  std::string entry;      // the bulletin's name there (its full path where no directory is held)
  std::string new_name;   // the new file's name there (likewise), "" once it is gone or in place
};

// Opens `name` for writing, as `create_name` in the name's directory when it
// is missing: the entry is judged now (a refusal raises 75, a lock 70 in
// place, 67 when no file can be had), and nothing of yesterday's bulletin is
// touched. Raises 55 when it is `open_log` (same full path, or same host
// file).
OutputFile OpenForWriting(std::string_view name, std::string_view create_name, const OpenFile& open_log,
                          WhileWaiting while_waiting = {});

// The host's steps of the bulletin's writing: all of `bytes` written (a
// refusal raises 75, 70 for a lock, a full disk 61); a file cut to length
// zero; `out` let go of at once, closed and a new file removed, never failing.
void WriteAll(Handle file, const char* bytes, size_t size);
void CutToLengthZero(Handle file);
void DropOutput(OutputFile& out);

// Writes a block to `out`; in place, first cutting yesterday's bulletin away
// (a cut that failed would leave its tail behind the new one). A failed write
// lets go of the file before it raises: a new file is removed with it, in
// place what was stored stays. Nothing happens once the file is closed. The
// same on every host.
inline void WriteBlock(OutputFile& out, const char* bytes, size_t size) {
  if (!IsOpen(out.file.handle)) return;
  try {
    if (out.in_place && !out.cut) CutToLengthZero(out.file.handle);
    out.cut = true;
    WriteAll(out.file.handle, bytes, size);
  } catch (...) {
    DropOutput(out);
    throw;
  }
}

// Puts the written bulletin in place: the new file synced, given yesterday's
// owner, group and permission bits where the run may, the entry judged again
// and replaced by it in one step; in place, synced and closed. A failure of
// any step raises its number, and a new file is removed: yesterday's stays.
void FinishOutput(OutputFile& out);

// The end of a run that did not finish the bulletin: a new file is removed
// unread (yesterday's stays as it was, or none is left where there was none);
// in place, what was written is synced and closed, and a failure of that
// raises its number. Everything is closed all the same.
inline void CloseOutput(OutputFile& out) {
  if (out.in_place) {
    FinishOutput(out);
  } else {
    DropOutput(out);
  }
}

// Closes the file if it is open; never fails.
void Close(OpenFile& file);

}  // namespace host
