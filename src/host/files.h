// SPDX-License-Identifier: MIT
// The host's files as the program's DOS-style file layer: opening by DOS name,
// reading, writing and closing, with every host refusal turned into the
// program's error numbers in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/find_path.h"
#include "machine/dospath.h"
#include "machine/error.h"

namespace host {

// Which file of the host a name reached: two names of one file have the same
// (a device and inode number, a volume serial and file index).
struct FileId {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileId&) const = default;
};

struct OpenFile {
  int fd = -1;          // the host's descriptor of the open file
  bool owns_fd = true;  // false for standard input
  std::string dos_path;
  FileId id;
  bool may_wait = false;  // not a regular file: a read may wait for its writer
  std::string host_path;  // where it is on the host, for the sysop's report
  bool created = false;   // this run made it
};

// `name` as a host path for the sysop's report: relative names from the
// working directory, DOS names as they were given.
std::string HostPathOf(std::string_view name);

// The name of the user `uid` of this host, for the sysop's report: "" when
// it has none (or the host names no owners).
std::string UserName(uint64_t uid);

// `fd`, or a copy of it from 3 up when it took the place of a closed standard
// stream (the original is closed): a file of the run must never be read or
// written as standard input or output. -1 with errno when no copy can be had.
int AboveStandardStreams(int fd);

// Opens `name` for reading: a file by its DOS name, or standard input for the
// devices that read it. Raises the numbers of a bad or missing name, 75 for a
// directory or a refused access, 70 when another process holds it locked.
OpenFile OpenForReading(std::string_view name);

// Opens `name` for writing without truncating it, or creates it as
// `create_name` in the name's directory. Raises 55 when it is `open_log`
// (same full path, or same host file), 75, 70 or 67 when refused.
OpenFile OpenForWriting(std::string_view name, std::string_view create_name, const OpenFile& open_log);

// Reads up to `size` bytes; 0 at the end. A refusal raises 70, 57 or 75.
size_t ReadLog(int fd, char* into, size_t size);

// Whether a read of `fd` would return at once (data, its end, or an error).
bool ReadableNow(int fd);

// Whether `fd` is a terminal whose foreground is another process group: its
// input is not for this run, and reading it fails at once.
bool BackgroundTerminal(int fd);

// Waits until `fd` can be read: true then, false when a signal that ends the
// run came first (also one that came just before the wait), or, with
// `redraw_wakes` (there is a view), a request for a redraw or a frame's time.
bool WaitReadable(int fd, bool redraw_wakes);

// Writes all of `bytes`; a refusal raises 75 (70 for a lock), a full disk 61.
void WriteAll(int fd, const char* bytes, size_t size);

// Writes all of `bytes` to `fd`, ignoring failures (nothing is left to report them to).
void WriteToFd(int fd, std::string_view bytes);

// A file open for replacing: its former contents stay until the first block
// is written out.
struct OutputFile {
  OpenFile file;
  bool cut = false;  // the former contents have been cut away
};

// Cuts the file open as `fd` to length zero (yesterday's bulletin, once its
// successor's first block is ready); a refusal raises its number.
void CutToLengthZero(int fd);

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
  if (out.file.fd < 0) return;
  try {
    if (!out.cut) {
      CutToLengthZero(out.file.fd);
      out.cut = true;
    }
    WriteAll(out.file.fd, bytes, size);
  } catch (...) {
    Close(out.file);
    throw;
  }
}

}  // namespace host
