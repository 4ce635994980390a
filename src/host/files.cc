#include "host/files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "host/error.h"
#include "host/signals.h"

namespace host {

namespace {

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = open(path, flags | O_CLOEXEC | O_NOCTTY, mode);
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
      Raise(kPermissionDenied);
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
  if (name.empty()) Raise(kBadFileNameOrNumber);
  switch (DeviceOf(name)) {
    case Device::kStandardInput: {
      file.fd = 0;
      file.owns_fd = false;
      file.dos_path = std::string(name.substr(0, 5));
      // Judged now, before the bulletin is touched: a closed or write-only
      // standard input, or a directory, cannot be the log.
      const int flags = fcntl(0, F_GETFL);
      if (flags < 0) Raise(ErrorNumberFor(errno, Access::kOpenRead));
      if ((flags & O_ACCMODE) == O_WRONLY) Raise(ErrorNumberFor(EBADF, Access::kOpenRead));
      if (S_ISDIR(Identify(file))) Raise(kPathFileAccessError);
      return file;
    }
    case Device::kUnavailable:
      Raise(kDeviceUnavailable);
    case Device::kNone:
      break;
  }
  const FullPath path = ResolvePath(name, HostWorkingDirectory(), Access::kOpenRead);
  if (!path.exists) Raise(kFileNotFound);
  file.dos_path = path.dos;
  file.fd = OpenRetrying(path.host.c_str(), O_RDONLY);
  if (file.fd < 0) Raise(ErrorNumberFor(errno, Access::kOpenRead));
  if (S_ISDIR(Identify(file))) {
    Close(file);
    Raise(kPathFileAccessError);
  }
  Lock(file, LOCK_SH);
  return file;
}

OpenFile OpenForWriting(std::string_view name, std::string_view create_name,
                        const OpenFile& open_log) {
  if (name.empty()) Raise(kBadFileNameOrNumber);
  if (DeviceOf(name) != Device::kNone) Raise(kDeviceUnavailable);
  FullPath path = ResolvePath(name, HostWorkingDirectory(), Access::kOpenWrite);
  if (path.dos == open_log.dos_path) Raise(kFileAlreadyOpen);
  OpenFile file;
  file.dos_path = path.dos;
  if (path.exists) {
    struct stat st;
    if (stat(path.host.c_str(), &st) == 0 && open_log.fd >= 0 && st.st_dev == open_log.device &&
        st.st_ino == open_log.inode) {
      Raise(kFileAlreadyOpen);
    }
    file.fd = OpenRetrying(path.host.c_str(), O_WRONLY);
  } else {
    path.host.resize(path.host.rfind('/') + 1);
    path.host += create_name;
    file.fd = OpenRetrying(path.host.c_str(), O_WRONLY | O_CREAT, 0666);
  }
  if (file.fd < 0) Raise(ErrorNumberFor(errno, Access::kOpenWrite));
  Identify(file);
  Lock(file, LOCK_EX);
  return file;
}

size_t ReadLog(int fd, char* into, size_t size) {
  CheckPendingSignal();
  for (;;) {
    const ssize_t n = read(fd, into, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) Raise(ErrorNumberFor(errno, Access::kReadData));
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
      Raise(ErrorNumberFor(errno, Access::kWriteData));
    }
    if (n == 0) Raise(kDiskFull);
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

void CutToZero(int fd) {
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    while (ftruncate(fd, 0) != 0 && errno == EINTR) {
    }
  }
}

void Close(OpenFile& file) {
  if (file.fd >= 0 && file.owns_fd) close(file.fd);
  file.fd = -1;
}

}  // namespace host
