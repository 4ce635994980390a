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
#include <string>

#include "host/signals.h"
#include "machine/error.h"
#include "posix/signal_wait.h"
#include "posix/walk.h"

namespace host {

namespace {

int OpenRetrying(int dir, const char* path, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = openat(dir, path, flags | O_CLOEXEC | O_NOCTTY, mode);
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
      machine::RaiseWhy(machine::kPermissionDenied, EWOULDBLOCK, machine::Rule::kLocked);
    }
    return;  // a file system without locks: nothing to keep out
  }
}

FileId IdOf(const struct stat& st) { return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}; }

// Records which host file `file` is; returns its mode (0 when unknown).
mode_t Identify(OpenFile& file) {
  struct stat st;
  if (fstat(file.fd, &st) != 0) return 0;
  file.id = IdOf(st);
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

namespace {

// Reads `place`'s FIFO: opened anew from what was pinned, so that the open
// (which waits for a writer) is of the FIFO that was judged. Where /proc is
// missing, by name, and then it must still be the same FIFO.
int OpenFifo(const Place& place) {
  const std::string pinned = "/proc/self/fd/" + std::to_string(place.pinned);
  int fd = OpenRetrying(AT_FDCWD, pinned.c_str(), O_RDONLY);
  if (fd < 0 && errno == ENOENT) fd = OpenRetrying(place.dir, place.name.c_str(), O_RDONLY | O_NOFOLLOW);
  return fd;
}

// Lets go of the last part that `place` holds, keeping its directory.
void Unpin(Place& place) {
  if (place.pinned >= 0) close(place.pinned);
  place.pinned = -1;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// How often an entry is looked up again when it appears, vanishes or changes
// between the look-up and the open.
constexpr int kOpenAttempts = 8;

}  // namespace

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
      if (flags < 0) RaiseHostError(errno, Access::kOpenRead);
      if ((flags & O_ACCMODE) == O_WRONLY) RaiseHostError(EBADF, Access::kOpenRead);
      if (S_ISDIR(Identify(file))) machine::RaiseWhy(machine::kPathFileAccessError, EISDIR, machine::Rule::kDirectory);
      return file;
    }
    case machine::Device::kUnavailable: machine::Raise(machine::kDeviceUnavailable);
    case machine::Device::kNone: break;
  }
  const FullPath path = ResolvePath(name, HostWorkingDirectory(), Access::kOpenRead);
  if (!path.exists) machine::RaiseWhy(machine::kFileNotFound, ENOENT);
  file.dos_path = path.dos;
  file.host_path = path.host;
  for (int attempt = 0; attempt < kOpenAttempts && file.fd < 0; ++attempt) {
    // Every link on the way, and a FIFO as the log, must be of someone the
    // run may trust: the log is often another user's, what leads to it not.
    Place place = WalkTo(path.host, Trust::kRunRootOrDirectoryOwner, Access::kOpenRead);
    if (!place.exists) {
      Release(place);
      machine::RaiseWhy(machine::kFileNotFound, ENOENT);
    }
    if (S_ISDIR(place.st.st_mode)) {
      Release(place);
      machine::RaiseWhy(machine::kPathFileAccessError, EISDIR, machine::Rule::kDirectory);
    }
    if (S_ISFIFO(place.st.st_mode) && !Trusted(place.st.st_uid, place.dir_owner, Trust::kRunRootOrDirectoryOwner)) {
      const uid_t owner = place.st.st_uid;
      Release(place);
      machine::RaiseWhy(machine::kPathFileAccessError, 0, machine::Rule::kForeignFifo, owner);
    }
    // Anything but a FIFO is opened without waiting, whatever it became
    // meanwhile; what was opened must be what was judged. What the open no
    // longer needs is let go first: a run may have only one handle to spare.
    if (S_ISFIFO(place.st.st_mode)) {
      file.fd = OpenFifo(place);
    } else {
      Unpin(place);
      file.fd = OpenRetrying(place.dir, place.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    }
    const int open_error = errno;
    const struct stat judged = place.st;
    Release(place);
    if (file.fd < 0) {
      if (open_error == ELOOP || open_error == ENOENT) continue;  // changed since the walk
      RaiseHostError(open_error, Access::kOpenRead);
    }
    struct stat st {};
    if (fstat(file.fd, &st) != 0 || !SameFile(st, judged)) {
      Close(file);
      continue;
    }
    fcntl(file.fd, F_SETFL, fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
  }
  if (file.fd < 0) machine::RaiseWhy(machine::kPathFileAccessError, 0, machine::Rule::kKeptChanging);
  Identify(file);
  Lock(file, LOCK_SH);
  return file;
}

namespace {

constexpr int kWriteFlags = O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// The refusal of an entry that is not a regular file.
[[noreturn]] void RefuseNotRegular(mode_t mode) {
  if (S_ISDIR(mode)) machine::RaiseWhy(machine::kPathFileAccessError, EISDIR, machine::Rule::kDirectory);
  if (S_ISFIFO(mode)) machine::RaiseWhy(machine::kPathFileAccessError, 0, machine::Rule::kFifo);
  machine::RaiseWhy(machine::kPathFileAccessError, 0, machine::Rule::kDevice);
}

// One attempt at opening the bulletin entry `entry` of the working directory
// (or creating it when it is missing), every link on its way followed only
// when the run's user or root made it: the descriptor, or -1 when the entry
// changed meanwhile and must be looked up again. Raises the refusals.
// `created` tells whether this run made the file.
int OpenBulletinEntry(const std::string& entry, bool& created) {
  Place place = WalkTo(entry, Trust::kRunOrRoot, Access::kOpenWrite);
  created = !place.exists;
  int fd = -1;
  if (!place.exists) {
    fd = OpenRetrying(place.dir, place.name.c_str(), kWriteFlags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    const int e = errno;
    Release(place);
    if (fd >= 0) return fd;
    if (e == EEXIST) return -1;  // it appeared meanwhile
    RaiseHostError(e, Access::kOpenWrite);
  }
  // A directory, FIFO, device or socket is never opened for writing.
  if (!S_ISREG(place.st.st_mode)) {
    const mode_t mode = place.st.st_mode;
    Release(place);
    RefuseNotRegular(mode);
  }
  Unpin(place);
  fd = OpenRetrying(place.dir, place.name.c_str(), kWriteFlags | O_NOFOLLOW);
  const int e = errno;
  const struct stat judged = place.st;
  Release(place);
  if (fd < 0) {
    if (e == ENXIO) machine::RaiseWhy(machine::kPathFileAccessError, 0, machine::Rule::kFifo);  // it became a FIFO
    // Gone, or turned into a link, since the walk: look again.
    if (e == ENOENT || e == ELOOP) return -1;
    RaiseHostError(e, Access::kOpenWrite);
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !SameFile(st, judged)) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

OpenFile OpenForWriting(std::string_view name, std::string_view create_name, const OpenFile& open_log) {
  if (name.empty()) machine::Raise(machine::kBadFileNameOrNumber);
  if (machine::DeviceOf(name) != machine::Device::kNone) machine::Raise(machine::kDeviceUnavailable);
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    CheckPendingSignal();
    const FullPath path = ResolvePath(name, HostWorkingDirectory(), Access::kOpenWrite);
    if (path.dos == open_log.dos_path) machine::RaiseWhy(machine::kFileAlreadyOpen, 0, machine::Rule::kSameFile);
    OpenFile file;
    file.dos_path = path.dos;
    // The bulletin lies in the working directory: its entry is named from there.
    const std::string entry = path.exists ? path.host.substr(path.host.rfind('/') + 1) : std::string(create_name);
    bool created = false;
    file.fd = OpenBulletinEntry(entry, created);
    if (file.fd < 0) continue;
    file.fd = AboveStandardStreams(file.fd);
    if (file.fd < 0) RaiseHostError(errno, Access::kOpenWrite);
    struct stat st;
    if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      const mode_t mode = st.st_mode;
      Close(file);
      RefuseNotRegular(mode);
    }
    if (open_log.fd >= 0 && IdOf(st) == open_log.id) {
      Close(file);
      machine::RaiseWhy(machine::kFileAlreadyOpen, 0, machine::Rule::kSameFile);
    }
    // A second name for the file may be someone else's way to make the run
    // write where they could not; as mail systems do with a mailbox, refused.
    if (st.st_nlink > 1) {
      Close(file);
      machine::RaiseWhy(machine::kPathFileAccessError, 0, machine::Rule::kHardLinks, st.st_nlink);
    }
    // Read-only for everyone, root's run too, as the read-only attribute is.
    if (!created && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      Close(file);
      machine::RaiseWhy(machine::kPathFileAccessError, EACCES, machine::Rule::kReadOnly);
    }
    file.id = IdOf(st);
    file.created = created;
    file.host_path = path.exists ? path.host : path.host.substr(0, path.host.rfind('/') + 1) + entry;
    // Writes to a regular file never wait; the flag only kept the open from it.
    fcntl(file.fd, F_SETFL, fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
    Lock(file, LOCK_EX);
    return file;
  }
  machine::RaiseWhy(machine::kPathFileAccessError, 0, machine::Rule::kKeptChanging);
}

std::string HostPathOf(std::string_view name) {
  if (name.starts_with('/') || name.find_first_of("\\:") != std::string_view::npos) return std::string(name);
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return std::string(name);
  return std::string(cwd) + (cwd[1] == '\0' ? "" : "/") + std::string(name);
}

size_t ReadLog(int fd, char* into, size_t size) {
  CheckPendingSignal();
  for (;;) {
    const ssize_t n = read(fd, into, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) RaiseHostError(errno, Access::kReadData);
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
  // While there is a view, it is looked at a frame's time apart: a frame the
  // terminal could not take yet goes out as soon as it can.
  const timespec frame{0, 1'000'000'000L / 30};
  return PollUnlessWoken(&p, 1, redraw_wakes ? &frame : nullptr, redraw_wakes) > 0;
}

void WriteAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) {
        CheckPendingSignal();
        continue;
      }
      RaiseHostError(errno, Access::kWriteData);
    }
    if (n == 0) machine::Raise(machine::kDiskFull);
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

void WriteToFd(int fd, std::string_view bytes) {
  while (fd >= 0 && !bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void CutToLengthZero(int fd) {
  int cut;
  while ((cut = ftruncate(fd, 0)) != 0 && errno == EINTR) CheckPendingSignal();
  if (cut != 0) RaiseHostError(errno, Access::kWriteData);
}

void CloseOutput(OutputFile& out) {
  if (out.file.fd < 0) return;
  const int fd = out.file.fd;
  out.file.fd = -1;
  if (!out.cut) {
    close(fd);  // nothing was written: the file is as it was
    return;
  }
  // A network file system reports a full disk or a lost write only here.
  int synced;
  while ((synced = fsync(fd)) != 0 && errno == EINTR) {
  }
  const int sync_error = synced != 0 && errno != EINVAL && errno != EROFS ? errno : 0;  // EINVAL: cannot be synced
  const int closed = close(fd);
  const int close_error = closed != 0 && errno != EINTR ? errno : 0;  // after EINTR the descriptor is gone
  if (sync_error != 0) RaiseHostError(sync_error, Access::kWriteData);
  if (close_error != 0) RaiseHostError(close_error, Access::kWriteData);
}

void Close(OpenFile& file) {
  if (file.fd >= 0 && file.owns_fd) close(file.fd);
  file.fd = -1;
}

}  // namespace host
