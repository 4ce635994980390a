// SPDX-License-Identifier: MIT
#include "host/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <string>

#include "frame/pace.h"
#include "host/refusal.h"
#include "host/signals.h"
#include "machine/error.h"
#include "posix/descriptors.h"
#include "posix/signal_wait.h"
#include "posix/system.h"
#include "posix/walk.h"

namespace host {

int OpenRetrying(int dir, const char* path, int flags, mode_t mode) {
  for (;;) {
    const int fd = openat(dir, path, flags | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0) return AboveStandardStreams(fd);
    if (errno != EINTR) return fd;
    CheckPendingSignal();
  }
}

namespace {

int64_t MonotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

// The lock keeps another writer (or, for the log, a holder of an exclusive
// lock) out; the caller closes the file after a refusal. The 5 s are the
// clock's, whatever the pauses between tries come to.
void LockOrRaise(int fd, int operation, WhileWaiting while_waiting) {
  const int64_t until = MonotonicNs() + int64_t{kHeldWaitMs} * 1'000'000;
  // A view to keep up: a redraw asked for (a resume, a resize) ends a pause
  // at once, and is drawn before the next try.
  const bool view = while_waiting.look != nullptr;
  while (flock(fd, operation | LOCK_NB) != 0) {
    if (errno == EINTR) {
      CheckPendingSignal();
      continue;
    }
    if (errno != EWOULDBLOCK) return;  // a file system without locks: nothing to keep out
    const int64_t now = MonotonicNs();
    if (now >= until) RaiseRefusal(machine::kPermissionDenied, EWOULDBLOCK, Refusal::kLocked);
    const int64_t left = std::min<int64_t>(until - now, int64_t{kHeldRetryMs} * 1'000'000);
    const timespec pause{0, static_cast<long>(left)};
    if (PollUnlessWoken(nullptr, 0, &pause, view) < 0 && errno != EINTR) nanosleep(&pause, nullptr);
    CheckPendingSignal();
    if (view) while_waiting.look(while_waiting.self);
  }
}

namespace {

void Lock(OpenFile& file, int operation, WhileWaiting while_waiting) {
  try {
    LockOrRaise(FdOf(file.handle), operation, while_waiting);
  } catch (...) {
    Close(file);
    throw;
  }
}

// Records which host file `file` is; returns its mode (0 when unknown).
mode_t Identify(OpenFile& file) {
  struct stat st;
  if (StatOf(FdOf(file.handle), st) != 0) return 0;
  file.id = IdOf(st);
  file.may_wait = !S_ISREG(st.st_mode);
  return st.st_mode;
}

}  // namespace

std::string UserName(uid_t uid) {
  passwd entry{}, *found = nullptr;
  char buffer[4096];
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) return {};
  return entry.pw_name;
}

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
  const std::string pinned = os::ReopenPath(place.pinned);
  int fd = pinned.empty() ? -1 : OpenRetrying(AT_FDCWD, pinned.c_str(), O_RDONLY);
  if (fd < 0 && (pinned.empty() || errno == ENOENT)) {
    fd = OpenRetrying(place.dir, place.name.c_str(), O_RDONLY | O_NOFOLLOW);
  }
  return fd;
}

// Lets go of the last part that `place` holds, keeping its directory.
void Unpin(Place& place) {
  if (place.pinned >= 0) close(place.pinned);
  place.pinned = -1;
}

// Whether a log with a second name may be read through the name `place`
// found. Who made the name is not known, only who may have: whoever may write
// its directory. A directory that others may write: only a file of the run's
// own user (not root's) is taken. Otherwise the name is the directory
// owner's: taken when the file is theirs too, or the run's own (not root's).
bool SecondNameTrusted(const Place& place) {
  const uid_t file_owner = place.st.st_uid;
  const bool own = file_owner == geteuid() && file_owner != 0;
  if ((place.dir_mode & (S_IWGRP | S_IWOTH)) != 0) return own;
  return own || file_owner == place.dir_owner;
}

// How often an entry is looked up again when it appears, vanishes or changes
// between the look-up and the open.
constexpr int kOpenAttempts = 8;

// Refuses the log the walk found as `place`, for `why`, naming `where` (by
// default where the walk found it). What the walk holds is let go first: a
// run may have only one handle to spare, and an owner's name (`detail` the
// owner) is looked up in a file.
[[noreturn]] void RefuseFoundLog(Place& place, Refusal why, uint64_t detail, bool owner_named = false,
                                 std::string where = {}) {
  if (where.empty()) where = place.path;
  Release(place);
  RaiseRefusal(machine::kPathFileAccessError, 0, why, detail, where,
               owner_named ? UserName(static_cast<uid_t>(detail)) : std::string());
}

// The refusals of what the walk found at `place` (named `found` where the
// sysop named it): a directory, another user's FIFO, a device a link led to,
// a second name someone the run may not trust may have made.
void JudgeFoundLog(Place& place, const std::string& found) {
  if (S_ISDIR(place.st.st_mode)) {
    Release(place);
    RaiseRefusal(machine::kPathFileAccessError, EISDIR, Refusal::kDirectory);
  }
  if (S_ISFIFO(place.st.st_mode) && !Trusted(place.st.st_uid, place.dir_owner, Trust::kRunRootOrDirectoryOwner)) {
    RefuseFoundLog(place, Refusal::kForeignFifo, place.st.st_uid, true);
  }
  // A device is no log when a link led to it (pv.log -> /dev/zero would be
  // read for ever); named itself, it is the sysop's choice. The line names
  // the link the sysop gave, not the device.
  if ((S_ISCHR(place.st.st_mode) || S_ISBLK(place.st.st_mode)) && place.links_followed > 0) {
    RefuseFoundLog(place, Refusal::kDevice, 0, false, found);
  }
  // Another name of a file is as a link to it: one that someone else may
  // have made to a file they cannot read must not make this run read it.
  if (S_ISREG(place.st.st_mode) && place.st.st_nlink > 1 && !SecondNameTrusted(place)) {
    RefuseFoundLog(place, Refusal::kForeignHardLink, place.st.st_nlink);
  }
}

// Opens the log found at `path`, walking to it again from the root, as it is
// now: every link on the way must be trusted, and what is opened must be what
// was judged.
void OpenFoundLog(OpenFile& file, const FullPath& path) {
  int fd = -1;
  for (int attempt = 0; attempt < kOpenAttempts && fd < 0; ++attempt) {
    // Every link on the way, and a FIFO as the log, must be of someone the
    // run may trust: the log is often another user's, what leads to it not.
    Place place = WalkTo(path.host, Trust::kRunRootOrDirectoryOwner, Access::kOpenRead);
    if (!place.exists) {
      Release(place);
      machine::RaiseWhy(machine::kFileNotFound, ENOENT);
    }
    JudgeFoundLog(place, path.host);
    // Anything but a FIFO is opened without waiting, whatever it became
    // meanwhile; what was opened must be what was judged. What the open no
    // longer needs is let go first: a run may have only one handle to spare.
    if (S_ISFIFO(place.st.st_mode)) {
      fd = OpenFifo(place);
    } else {
      Unpin(place);
      fd = OpenRetrying(place.dir, place.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    }
    const int open_error = errno;
    if (fd < 0) {
      Release(place);
      if (open_error == ELOOP || open_error == ENOENT) continue;  // changed since the walk
      RaiseHostError(open_error, Access::kOpenRead);
    }
    // The entry is looked up again now that the file is open, without
    // following: it must still name the file that was judged, and the file's
    // names are counted again on it. A second name made between the walk's
    // look-up and the open (another user renaming a hard link to a file of
    // root's over its own log, again and again) is seen here.
    struct stat st {
    }, entry{};
    const bool same = StatOf(fd, st) == 0 && SameFile(st, place.st) &&
                      StatEntry(place.dir, place.name.c_str(), entry) == 0 && SameFile(entry, st);
    if (!same) {
      Release(place);
      close(fd);
      fd = -1;
      continue;
    }
    place.st.st_nlink = std::max({place.st.st_nlink, st.st_nlink, entry.st_nlink});
    try {
      JudgeFoundLog(place, path.host);
    } catch (...) {
      close(fd);
      throw;
    }
    Release(place);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  if (fd < 0) RaiseRefusal(machine::kPathFileAccessError, 0, Refusal::kKeptChanging);
  file.handle = HandleOf(fd);
}

}  // namespace

namespace {

// The descriptor that `name` (as DOS upper-cases it) names by the system's
// own names for the open descriptors, /dev/stdin, /dev/fd/N and
// /proc/self/fd/N (what a shell's <(zcat pv.log.gz) gives), or -1: those are
// no files to look up, whose links lead to a pipe that has no name.
int DescriptorNamed(std::string_view name) {
  if (machine::EqualNoCase(name, "/dev/stdin")) return 0;
  for (std::string_view prefix : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")}) {
    if (name.size() <= prefix.size() || !machine::EqualNoCase(name.substr(0, prefix.size()), prefix)) continue;
    int fd = 0;
    for (const char c : name.substr(prefix.size())) {
      if (c < '0' || c > '9' || fd > 100000) return -1;
      fd = fd * 10 + (c - '0');
    }
    return fd;
  }
  return -1;
}

// The log read from the open descriptor `fd`, as standard input is read:
// judged now, before the bulletin is touched: a closed or write-only
// descriptor, or a directory, cannot be the log.
OpenFile OpenDescriptor(int fd, std::string dos_path) {
  OpenFile file;
  file.handle = HandleOf(fd);
  file.owns_handle = false;
  file.dos_path = std::move(dos_path);
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) RaiseHostError(errno, Access::kOpenRead);
  if ((flags & O_ACCMODE) == O_WRONLY) RaiseHostError(EBADF, Access::kOpenRead);
  if (S_ISDIR(Identify(file))) RaiseRefusal(machine::kPathFileAccessError, EISDIR, Refusal::kDirectory);
  return file;
}

}  // namespace

OpenFile OpenForReading(std::string_view name, WhileWaiting while_waiting) {
  if (OpensStandardInput(name, Access::kOpenRead)) return OpenDescriptor(0, std::string(name.substr(0, 5)));
  if (const int fd = DescriptorNamed(name); fd >= 0) return OpenDescriptor(fd, std::string(name));
  OpenFile file;
  const FullPath path = FindLog(name);
  file.dos_path = path.dos;
  file.host_path = path.host;
  // A refusal from here on names the entry as it was found (its own case),
  // unless it names something on the way itself.
  try {
    OpenFoundLog(file, path);
    Identify(file);
    Lock(file, LOCK_SH, while_waiting);
  } catch (machine::Error& failure) {
    if (failure.where.empty() && failure.signal == 0) failure.where = path.host;
    throw;
  }
  return file;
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

bool LogWouldWait(const OpenFile& log) {
  if (!log.may_wait) return false;
  const int fd = FdOf(log.handle);
  pollfd p{fd, POLLIN, 0};
  // Readable now, or an error that the read itself reports; a terminal of
  // another foreground fails its read at once.
  return poll(&p, 1, 0) == 0 && !BackgroundTerminal(fd);
}

bool BackgroundTerminal(int fd) {
  // A terminal that is not the controlling one (tcgetpgrp fails) has no
  // foreground for the run to be out of.
  if (!isatty(fd)) return false;
  const pid_t foreground = tcgetpgrp(fd);
  return foreground >= 0 && foreground != getpgrp();
}

bool WaitForLog(const OpenFile& log, bool redraw_wakes) {
  pollfd p{FdOf(log.handle), POLLIN, 0};
  // While there is a view, it is looked at a frame's time apart: a frame the
  // terminal could not take yet goes out as soon as it can.
  const timespec frame_time{0, static_cast<long>(frame::kFrameInterval)};
  return PollUnlessWoken(&p, 1, redraw_wakes ? &frame_time : nullptr, redraw_wakes) > 0;
}

namespace {

// What of `bytes` the stream `fd` takes now, written without waiting, once
// an ending signal has come: through a handle of the run's own to the same
// pipe, terminal or file that never blocks (the stream's own description is
// shared with others, whose mode must not change), else in small writes while
// it says it can take them.
void WriteWithoutWaiting(int fd, std::string_view bytes) {
  const std::string self = os::ReopenPath(fd);
  const int own = self.empty() ? -1 : open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_APPEND);
  const bool nonblocking = own >= 0;
  const int out = nonblocking ? own : fd;
  while (!bytes.empty()) {
    if (!nonblocking) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 0) != 1 || (p.revents & POLLOUT) == 0) break;
    }
    // A pipe that can take anything takes a page: no smaller write waits.
    const ssize_t n = write(out, bytes.data(), nonblocking ? bytes.size() : std::min<size_t>(bytes.size(), 512));
    if (n <= 0) break;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (own >= 0) close(own);
}

}  // namespace

void WriteToFd(int fd, std::string_view bytes) {
  // A pipe that nobody empties blocks the write: an ending signal ends it,
  // also one that came before the write began, and what is left is given up
  // rather than waited for.
  while (fd >= 0 && !bytes.empty()) {
    if (PendingSignal() != 0) {
      WriteWithoutWaiting(fd, bytes);
      return;
    }
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void WriteToStream(Stream stream, std::string_view bytes) { WriteToFd(stream == Stream::kOutput ? 1 : 2, bytes); }

void Close(OpenFile& file) {
  if (IsOpen(file.handle) && file.owns_handle) close(FdOf(file.handle));
  file.handle = {};
}

}  // namespace host
