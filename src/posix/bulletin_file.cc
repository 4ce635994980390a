// SPDX-License-Identifier: MIT
// The bulletin's file on POSIX. The new bulletin is written whole into a new
// file beside yesterday's, made by this run under a name of its own, and put
// in its place by one rename: a reader (the BBS showing it to a caller) sees
// yesterday's or today's whole, a failure leaves yesterday's as it was, and
// no existing file is ever opened for writing, so nothing planted there can
// be written through. Only where the run may write the bulletin but not its
// directory is yesterday's written over in place, with the checks below.
#include "posix/bulletin_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>

#include "host/files.h"
#include "host/refusal.h"
#include "host/signals.h"
#include "machine/error.h"
#include "posix/descriptors.h"
#include "posix/walk.h"

namespace host {

// The refusal of an entry that is not a regular file.
[[noreturn]] void RefuseNotRegular(mode_t mode) {
  if (S_ISDIR(mode)) RaiseRefusal(machine::kPathFileAccessError, EISDIR, Refusal::kDirectory);
  if (S_ISFIFO(mode)) RaiseRefusal(machine::kPathFileAccessError, 0, Refusal::kFifo);
  RaiseRefusal(machine::kPathFileAccessError, 0, Refusal::kDevice);
}

// The refusals of yesterday's bulletin as it stands (`st`, found at `where`):
// only a regular file of one name that is not the log and not read-only.
void JudgeStanding(const struct stat& st, const OpenFile& open_log, const std::string& where) {
  if (!S_ISREG(st.st_mode)) RefuseNotRegular(st.st_mode);
  if (IsOpen(open_log.handle) && IdOf(st) == open_log.id) {
    RaiseRefusal(machine::kFileAlreadyOpen, 0, Refusal::kSameFile);
  }
  // A second name for the file may be someone else's way to make the run
  // write where they could not; as mail systems do with a mailbox, refused.
  if (st.st_nlink > 1) RaiseRefusal(machine::kPathFileAccessError, 0, Refusal::kHardLinks, st.st_nlink, where);
  // Read-only for everyone, root's run too, as the read-only attribute is.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    RaiseRefusal(machine::kPathFileAccessError, EACCES, Refusal::kReadOnly);
  }
}

namespace {

// How often the entry is looked up again when it changes between its look-up
// and its use.
constexpr int kOpenAttempts = 8;

// Whether the run may write yesterday's bulletin `name` in `dir`, `st` as it
// was found at `where`: a run that could not write it in place does not take
// it over by a rename either. Another user's bulletin is refused naming its
// owner, whom the sysop must run nadro as, or hand it over from.
void JudgeWritable(int dir, const std::string& name, const struct stat& st, const std::string& where) {
  int r;
  while ((r = faccessat(dir, name.c_str(), W_OK, AT_EACCESS)) != 0 && errno == EINTR) CheckPendingSignal();
  if (r == 0 || errno == ENOENT) return;
  if (errno == EACCES && st.st_uid != geteuid()) {
    RaiseRefusal(machine::kPathFileAccessError, EACCES, Refusal::kOthersBulletin, st.st_uid, where,
                 UserName(st.st_uid));
  }
  RaiseHostError(errno, Access::kOpenWrite);
}

// Whether a rename in the directory `dir_st` may replace a file that `owner`
// owns: a sticky directory lets only the file's or the directory's owner.
bool RenameMayReplace(const struct stat& dir_st, uid_t owner) {
  const uid_t run = geteuid();
  return (dir_st.st_mode & S_ISVTX) == 0 || run == 0 || run == owner || run == dir_st.st_uid;
}

// A name beside the bulletin that no one else has chosen, different on each
// try: from the clock, the process and a count.
std::string NewName(uint64_t attempt) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t x = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
               (static_cast<uint64_t>(getpid()) << 17) ^ (attempt * 0x9E3779B97F4A7C15u);
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9u;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBu;
  x ^= x >> 31;
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name = ".nadro.bbs.";
  for (int i = 0; i < 6; ++i, x /= 62) name += kLetters[x % 62];
  return name;
}

// Creates the new file in `dir`, exclusively and never through a link, for
// the run alone until it is finished; -1 with errno when the directory takes
// none.
int CreateBeside(int dir, std::string& name) {
  for (uint64_t attempt = 0; attempt < 64; ++attempt) {
    name = NewName(attempt);
    const int fd = OpenRetrying(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Makes `place` (the bulletin's entry as the walk left it) the output: a new
// file beside it, or, where its directory takes none and yesterday's stands,
// false for the in-place writing.
bool OpenBeside(OutputFile& out, Place& place) {
  struct stat dir_st {};
  if (StatOf(place.dir, dir_st) != 0) RaiseHostError(errno, Access::kOpenWrite);
  if (place.exists && !RenameMayReplace(dir_st, place.st.st_uid)) return false;
  std::string name;
  const int fd = CreateBeside(place.dir, name);
  if (fd < 0) {
    const int e = errno;
    if ((e == EACCES || e == EPERM) && place.exists) return false;
    RaiseHostError(e, Access::kOpenWrite);
  }
  out.file.handle = HandleOf(fd);
  out.dir = HandleOf(place.dir);
  place.dir = -1;  // the output holds it now
  out.new_name = name;
  out.entry = place.name;
  out.existed = place.exists;
  struct stat st {};
  if (StatOf(fd, st) == 0) out.file.id = IdOf(st);
  return true;
}

// Repeats `call` while it is interrupted and no ending signal is pending,
// and a few times more once one is: the bulletin's last steps finish (a
// signal never tears the bulletin), unless the file system keeps refusing.
template <typename Call>
int Repeated(const Call& call) {
  int r, repeats_after_signal = 0;
  while ((r = call()) != 0 && errno == EINTR && (PendingSignal() == 0 || ++repeats_after_signal <= 64)) {
  }
  return r;
}

// Raises the failure of a step of the bulletin's writing; a run that an
// ending signal ends meanwhile names the signal, whatever failed.
[[noreturn]] void RaiseWriteError(int err) {
  CheckPendingSignal();
  RaiseHostError(err, Access::kWriteData);
}

// The permission bits a new bulletin has where none stood: 0666 less the
// umask, as the file's creation would have given.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Gives the new file `fd` the owner, group and permission bits of
// yesterday's `st` (or a new file's where none stood), as far as the run may:
// a run that may not give the owner keeps its own.
void TakeOverAttributes(int fd, const struct stat* yesterday) {
  if (yesterday != nullptr) {
    if (Repeated([&] { return fchown(fd, yesterday->st_uid, yesterday->st_gid); }) != 0) {
      Repeated([&] { return fchown(fd, static_cast<uid_t>(-1), yesterday->st_gid); });
    }
  }
  const mode_t mode = yesterday != nullptr ? yesterday->st_mode & 0777 : NewFileMode();
  if (Repeated([&] { return fchmod(fd, mode); }) != 0) RaiseWriteError(errno);
}

// Syncs `fd`: a network file system reports a full disk or a lost write only
// here, and a file system that went read-only under the write
// (errors=remount-ro) EROFS. EINVAL: a file that cannot be synced. A sync
// interrupted once an ending signal is pending is given up: the bulletin is
// whole, and the signal ends the run once it is in place.
void Sync(int fd) {
  int synced;
  while ((synced = fsync(fd)) != 0 && errno == EINTR && PendingSignal() == 0) {
  }
  if (synced != 0 && errno != EINVAL && errno != EINTR) RaiseHostError(errno, Access::kWriteData);
}

// The entry of the working directory's bulletin judged again just before the
// rename, as at the open: it must still lead to the directory that holds the
// new file, and what stands there now must pass. Returns whether one stands,
// with its status in `st`.
bool JudgeAgain(const OutputFile& out, const std::string& entry, const OpenFile& open_log, struct stat& st) {
  Place place = WalkTo(entry, Trust::kRunOrRoot, Access::kOpenWrite);
  struct stat held {
  }, found{};
  const bool same_dir = StatOf(FdOf(out.dir), held) == 0 && StatOf(place.dir, found) == 0 && SameFile(held, found) &&
                        place.name == out.entry;
  const bool exists = place.exists;
  st = place.st;
  const std::string where = place.path;
  try {
    if (!same_dir) RaiseRefusal(machine::kPathFileAccessError, 0, Refusal::kKeptChanging);
    if (exists) {
      JudgeStanding(st, open_log, where);
      JudgeWritable(place.dir, place.name, st, where);
      if (!RenameMayReplace(found, st.st_uid)) RaiseHostError(EPERM, Access::kOpenWrite);
    }
  } catch (...) {
    Release(place);
    throw;
  }
  Release(place);
  return exists;
}

}  // namespace

OutputFile OpenForWriting(std::string_view name, std::string_view create_name, const OpenFile& open_log,
                          WhileWaiting while_waiting) {
  OpensStandardInput(name, Access::kOpenWrite);
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    CheckPendingSignal();
    const FullPath path = ResolvePath(name, HostWorkingDirectory(), Access::kOpenWrite);
    if (path.dos == open_log.dos_path) RaiseRefusal(machine::kFileAlreadyOpen, 0, Refusal::kSameFile);
    OutputFile out;
    out.file.dos_path = path.dos;
    // The bulletin lies in the working directory: its entry is named from there.
    out.file.host_path = EntryHostPath(path, create_name, '/');
    const std::string entry = out.file.host_path.substr(out.file.host_path.rfind('/') + 1);
    // Every link on its way followed only when the run's user or root made it.
    Place place = WalkTo(entry, Trust::kRunOrRoot, Access::kOpenWrite);
    bool beside = false;
    try {
      if (place.exists) {
        JudgeStanding(place.st, open_log, place.path);
        JudgeWritable(place.dir, place.name, place.st, place.path);
      }
      beside = OpenBeside(out, place);
    } catch (...) {
      Release(place);
      throw;
    }
    Release(place);
    if (beside) {
      out.file.created = !out.existed;
      return out;
    }
    std::string where;
    const int fd = OpenInPlace(entry, open_log, where, while_waiting);
    if (fd < 0) continue;
    out.file.handle = HandleOf(fd);
    out.in_place = out.existed = true;
    struct stat st {};
    if (StatOf(fd, st) == 0) out.file.id = IdOf(st);
    return out;
  }
  RaiseRefusal(machine::kPathFileAccessError, 0, Refusal::kKeptChanging);
}

void WriteAll(Handle file, const char* bytes, size_t size) {
  const int fd = FdOf(file);
  int repeats_after_signal = 0;
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR && (PendingSignal() == 0 || ++repeats_after_signal <= 64)) continue;
      RaiseWriteError(errno);
    }
    if (n == 0) machine::Raise(machine::kDiskFull);
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

void CutToLengthZero(Handle file) {
  if (Repeated([&] { return ftruncate(FdOf(file), 0); }) != 0) RaiseWriteError(errno);
}

void DropOutput(OutputFile& out) {
  if (IsOpen(out.file.handle)) close(FdOf(out.file.handle));
  out.file.handle = {};
  if (IsOpen(out.dir) && !out.new_name.empty()) unlinkat(FdOf(out.dir), out.new_name.c_str(), 0);
  out.new_name.clear();
  if (IsOpen(out.dir)) close(FdOf(out.dir));
  out.dir = {};
}

void FinishOutput(OutputFile& out) {
  if (!IsOpen(out.file.handle)) return;
  const int fd = FdOf(out.file.handle);
  if (out.in_place) {
    out.file.handle = {};
    FinishInPlace(fd, out.cut);
    return;
  }
  // A new file that nothing was written to replaces nothing, as yesterday's
  // written in place is left as it was.
  if (!out.cut) return DropOutput(out);
  try {
    // The working directory's name of the bulletin, as the open found it.
    const std::string entry = out.file.host_path.substr(out.file.host_path.rfind('/') + 1);
    struct stat standing {};
    const bool stands = JudgeAgain(out, entry, OpenFile{}, standing);
    TakeOverAttributes(fd, stands ? &standing : nullptr);
    Sync(fd);
    out.file.handle = {};
    // A network file system reports a lost write at the close.
    if (close(fd) != 0 && errno != EINTR) RaiseHostError(errno, Access::kWriteData);
    const int dir = FdOf(out.dir);
    if (Repeated([&] { return renameat(dir, out.new_name.c_str(), dir, out.entry.c_str()); }) != 0) {
      RaiseWriteError(errno);
    }
    out.new_name.clear();
    // The rename itself reaches the disk: a crash after the run still finds
    // today's bulletin, not an entry that names nothing. The directory is
    // held only as a place (no sync through that), so it is opened for it.
    // The bulletin is in place and whole whatever the sync says.
    const int listing = OpenRetrying(dir, ".", O_RDONLY | O_DIRECTORY);
    if (listing >= 0) {
      Repeated([&] { return fsync(listing); });
      close(listing);
    }
  } catch (...) {
    DropOutput(out);
    throw;
  }
  DropOutput(out);
}

}  // namespace host
