// SPDX-License-Identifier: MIT
#include "host/files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "pc/error.h"
#include "host/signals.h"

namespace host {

namespace {

int OpenRetrying(const char* path, int flags) {
  for (;;) {
    const int fd = open(path, flags | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) return AboveStandardStreams(fd);
    if (errno != EINTR) return fd;
    CheckPendingSignal();
  }
}

// Takes the advisory lock that keeps another writer (or, for the log, a
// holder of an exclusive lock) out; a conflicting lock raises 70.
void Lock(OpenFile& file, int operation) {
  while (flock(file.fd, operation | LOCK_NB) != 0) {
    if (errno == EINTR) {
      CheckPendingSignal();
      continue;
    }
    if (errno == EWOULDBLOCK) {
      Close(file);
      machine::Raise(machine::kPermissionDenied);
    }
    return;  // a file system without locks: nothing to keep out
  }
}

// Records which host file `file` is; returns its mode (0 when unknown).
mode_t Identify(OpenFile& file) {
  struct stat st;
  if (fstat(file.fd, &st) != 0) return 0;
  file.device = st.st_dev;
  file.inode = st.st_ino;
  file.may_wait = !S_ISREG(st.st_mode);
  return st.st_mode;
}

}  // namespace

int AboveStandardStreams(int fd) {
  if (fd > 2) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int saved = errno;
  close(fd);
  errno = saved;
  return moved;
}

OpenFile OpenForReading(std::string_view name) {
  OpenFile file;
  if (name.empty()) machine::Raise(machine::kBadFileNameOrNumber);
  switch (machine::DeviceOf(name)) {
    case machine::Device::kStandardInput: {
      file.fd = 0;
      file.owns_fd = false;
      file.dos_path = std::string(name.substr(0, 5));
      // Judged now, before the bulletin is touched: a closed or write-only
      // standard input, or a directory, cannot be the log.
      const int flags = fcntl(0, F_GETFL);
      if (flags < 0) machine::Raise(ErrorNumberFor(errno, Access::kOpenRead));
      if ((flags & O_ACCMODE) == O_WRONLY) machine::Raise(ErrorNumberFor(EBADF, Access::kOpenRead));
      if (S_ISDIR(Identify(file))) machine::Raise(machine::kPathFileAccessError);
      return file;
    }
    case machine::Device::kUnavailable:
      machine::Raise(machine::kDeviceUnavailable);
    case machine::Device::kNone:
      break;
  }
  const FullPath path = ResolvePath(name, HostWorkingDirectory(), Access::kOpenRead);
  if (!path.exists) machine::Raise(machine::kFileNotFound);
  file.dos_path = path.dos;
  file.fd = OpenRetrying(path.host.c_str(), O_RDONLY);
  if (file.fd < 0) machine::Raise(ErrorNumberFor(errno, Access::kOpenRead));
  if (S_ISDIR(Identify(file))) {
    Close(file);
    machine::Raise(machine::kPathFileAccessError);
  }
  Lock(file, LOCK_SH);
  return file;
}

namespace {

// How often the bulletin's entry is looked up again when it appears, vanishes
// or changes between the look-up and the open.
constexpr int kOpenAttempts = 8;

constexpr int kWriteFlags = O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// A link that only this run's user or root could have made.
bool Trusted(const struct stat& link) { return link.st_uid == geteuid() || link.st_uid == 0; }

// Opens for writing what the symbolic link `leaf` of the working directory
// names, when the link is one this run may trust; -1 when the entry is no
// longer a link and must be looked up again. The link is pinned first and
// read from what was pinned, so that it cannot be swapped for another between
// the check and the open.
int OpenThroughLink(const std::string& leaf) {
  struct stat link;
  char target[PATH_MAX];
#if defined(O_PATH)
  const int pinned = open(leaf.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (pinned < 0) {
    if (errno == ENOENT) return -1;
    machine::Raise(ErrorNumberFor(errno, Access::kOpenWrite));
  }
  const bool is_link = fstat(pinned, &link) == 0 && S_ISLNK(link.st_mode);
  const ssize_t n = is_link && Trusted(link) ? readlinkat(pinned, "", target, sizeof target) : 0;
  const int saved = errno;
  close(pinned);
  errno = saved;
#else
  const bool is_link = lstat(leaf.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
  const ssize_t n = is_link && Trusted(link) ? readlink(leaf.c_str(), target, sizeof target) : 0;
#endif
  if (!is_link) return -1;
  if (!Trusted(link)) machine::Raise(machine::kPathFileAccessError);
  if (n < 0) machine::Raise(ErrorNumberFor(errno, Access::kOpenWrite));
  if (static_cast<size_t>(n) >= sizeof target) machine::Raise(machine::kBadFileName);
  target[n] = '\0';
  // Whatever the target is, it is judged by what was opened; the open itself
  // never waits, also not for a FIFO's reader.
  const int fd = open(target, kWriteFlags);
  if (fd >= 0) return fd;
  if (errno == ENXIO) machine::Raise(machine::kPathFileAccessError);  // a FIFO with no reader
  if (errno == EINTR) return -1;
  // A link of the run's own that leads nowhere: a path not found.
  machine::Raise(errno == ENOENT ? machine::kPathNotFound : ErrorNumberFor(errno, Access::kOpenWrite));
}

// One attempt at opening the bulletin `path` (or creating `create_name` when
// it was missing): the descriptor, or -1 when the entry changed meanwhile and
// must be looked up again. Raises the refusals.
int OpenBulletinEntry(const FullPath& path, std::string_view create_name) {
  if (!path.exists) {
    const std::string name(create_name);
    const int fd = open(name.c_str(), kWriteFlags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd >= 0) return fd;
    if (errno == EEXIST || errno == EINTR) return -1;  // it appeared meanwhile
    machine::Raise(ErrorNumberFor(errno, Access::kOpenWrite));
  }
  // The bulletin lies in the working directory: its entry is named from there.
  const std::string leaf = path.host.substr(path.host.rfind('/') + 1);
  struct stat entry;
  if (lstat(leaf.c_str(), &entry) != 0) {
    if (errno == ENOENT) return -1;
    machine::Raise(ErrorNumberFor(errno, Access::kOpenWrite));
  }
  if (S_ISLNK(entry.st_mode)) return OpenThroughLink(leaf);
  // A directory, FIFO, device or socket is never opened for writing.
  if (!S_ISREG(entry.st_mode)) machine::Raise(machine::kPathFileAccessError);
  const int fd = open(leaf.c_str(), kWriteFlags | O_NOFOLLOW);
  if (fd >= 0) return fd;
  if (errno == ENXIO) machine::Raise(machine::kPathFileAccessError);  // it became a FIFO
  // Gone, or turned into a link, since the look-up: look again.
  if (errno == ENOENT || errno == ELOOP || errno == EINTR) return -1;
  machine::Raise(ErrorNumberFor(errno, Access::kOpenWrite));
}

}  // namespace

OpenFile OpenForWriting(std::string_view name, std::string_view create_name,
                        const OpenFile& open_log) {
  if (name.empty()) machine::Raise(machine::kBadFileNameOrNumber);
  if (machine::DeviceOf(name) != machine::Device::kNone) machine::Raise(machine::kDeviceUnavailable);
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    CheckPendingSignal();
    const FullPath path = ResolvePath(name, HostWorkingDirectory(), Access::kOpenWrite);
    if (path.dos == open_log.dos_path) machine::Raise(machine::kFileAlreadyOpen);
    OpenFile file;
    file.dos_path = path.dos;
    file.fd = OpenBulletinEntry(path, create_name);
    if (file.fd < 0) continue;
    file.fd = AboveStandardStreams(file.fd);
    if (file.fd < 0) machine::Raise(ErrorNumberFor(errno, Access::kOpenWrite));
    struct stat st;
    if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      Close(file);
      machine::Raise(machine::kPathFileAccessError);
    }
    if (open_log.fd >= 0 && st.st_dev == open_log.device && st.st_ino == open_log.inode) {
      Close(file);
      machine::Raise(machine::kFileAlreadyOpen);
    }
    file.device = st.st_dev;
    file.inode = st.st_ino;
    // Writes to a regular file never wait; the flag only kept the open from it.
    fcntl(file.fd, F_SETFL, fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
    Lock(file, LOCK_EX);
    return file;
  }
  machine::Raise(machine::kPathFileAccessError);  // the entry kept changing under the run
}

size_t ReadLog(int fd, char* into, size_t size) {
  CheckPendingSignal();
  for (;;) {
    const ssize_t n = read(fd, into, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) machine::Raise(ErrorNumberFor(errno, Access::kReadData));
    CheckPendingSignal();
  }
}

bool ReadableNow(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) != 0;  // an error too: the read itself reports it
}

bool BackgroundTerminal(int fd) { return isatty(fd) && tcgetpgrp(fd) != getpgrp(); }

bool WaitReadable(int fd, bool redraw_wakes) {
  pollfd p{fd, POLLIN, 0};
  return PollUnlessWoken(&p, 1, nullptr, redraw_wakes) > 0;
}

void WriteAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) {
        CheckPendingSignal();
        continue;
      }
      machine::Raise(ErrorNumberFor(errno, Access::kWriteData));
    }
    if (n == 0) machine::Raise(machine::kDiskFull);
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

void WriteBlock(OutputFile& out, const char* bytes, size_t size) {
  if (out.file.fd < 0) return;
  try {
    if (!out.cut) {
      while (ftruncate(out.file.fd, 0) != 0 && errno == EINTR) {
      }
      out.cut = true;
    }
    WriteAll(out.file.fd, bytes, size);
  } catch (...) {
    Close(out.file);
    throw;
  }
}

void Close(OpenFile& file) {
  if (file.fd >= 0 && file.owns_fd) close(file.fd);
  file.fd = -1;
}

}  // namespace host
