// SPDX-License-Identifier: MIT
// Internal to the POSIX host: a handle of the interface is a descriptor, and
// what the host's rooms do with descriptors.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

#include "host/files.h"
#include "host/signals.h"

namespace host {

inline int FdOf(Handle handle) { return static_cast<int>(handle.value); }
inline Handle HandleOf(int fd) { return Handle{fd < 0 ? -1 : fd}; }

// `fd`, or a copy of it from 3 up when it took the place of a closed standard
// stream (the original is closed): a file of the run must never be read or
// written as standard input or output. -1 with errno when no copy can be had.
int AboveStandardStreams(int fd);

// Reads up to `size` bytes of `fd`; 0 at the end. A refusal raises 70, 57
// or 75; an interruption sees an ending signal.
size_t ReadLog(int fd, char* into, size_t size);

// Whether `fd` is a terminal whose foreground is another process group: its
// input is not for this run, and reading it fails at once.
bool BackgroundTerminal(int fd);

// Writes all of `bytes` to `fd`, ignoring failures; an ending signal ends a
// write that waits.
void WriteToFd(int fd, std::string_view bytes);

// The name of the user `uid`, "" when it has none: for the sysop's line.
std::string UserName(uid_t uid);

// openat with the run's flags (close-on-exec, no controlling terminal), an
// interruption repeated and the descriptor kept above the standard streams.
int OpenRetrying(int dir, const char* path, int flags, mode_t mode = 0);

// Takes the advisory lock `operation` (LOCK_SH, LOCK_EX) of `fd`; one another
// process holds still after 5 s of tries raises 70, `while_waiting` looked
// at between the tries. A file system without locks keeps nothing out.
void LockOrRaise(int fd, int operation, WhileWaiting while_waiting = {});

// fstat and fstatat without following, an interruption repeated (FUSE and
// NFS mounts let signals interrupt them); 0, or -1 with errno.
inline int StatOf(int fd, struct stat& st) {
  int r;
  while ((r = fstat(fd, &st)) != 0 && errno == EINTR) CheckPendingSignal();
  return r;
}
inline int StatEntry(int dir, const char* name, struct stat& st) {
  int r;
  while ((r = fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW)) != 0 && errno == EINTR) CheckPendingSignal();
  return r;
}

inline FileId IdOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}
inline bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace host
