// SPDX-License-Identifier: MIT
// The bulletin written in place on POSIX: the fallback where the run may
// write yesterday's bulletin but not its directory, so no new file can be
// made beside it. Yesterday's is then cut and written again, so every check
// of what may have been planted there is made on the file opened, while its
// name still names it: a second name made and removed again, a lock of
// another process, a FIFO it became.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "host/refusal.h"
#include "host/signals.h"
#include "machine/error.h"
#include "posix/bulletin_file.h"
#include "posix/descriptors.h"
#include "posix/walk.h"

namespace host {

namespace {

constexpr int kWriteFlags = O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Whether the directory held as `dir` lists `name`, or cannot be listed (a
// directory its user may search but not read). Its listing waits for a
// removal of a name from it that is under way, which a look-up does not: a
// name being removed is found by a look-up a moment after the file's count
// of names has dropped, but is not listed once the listing can be read. (The
// number a listing gives an entry is not the file's on every file system:
// the name is looked up again after.) A listing that fails is its error.
bool ListsEntry(int dir, const std::string& name) {
  int fd;
  while ((fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0 && errno == EINTR) CheckPendingSignal();
  DIR* listing = fd >= 0 ? fdopendir(fd) : nullptr;
  if (listing == nullptr) {
    if (fd >= 0) close(fd);
    return true;
  }
  bool listed = false;
  int failed = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(listing);
    // Interrupted (a FUSE or NFS mount): read again from the start.
    if (entry == nullptr && errno == EINTR && PendingSignal() == 0) {
      rewinddir(listing);
      continue;
    }
    if (entry == nullptr) failed = errno;
    if (entry == nullptr || (listed = name == entry->d_name)) break;
  }
  closedir(listing);
  CheckPendingSignal();
  if (failed != 0) RaiseHostError(failed, Access::kOpenWrite);
  return listed;
}

// Whether the entry `name` of the directory held as `dir` still names the
// file open as `fd`, the one `judged` and unchanged since; `links` becomes the
// most names the file was seen to have. Judged while the name names it, so
// that a second name made and removed again meanwhile cannot slip through:
// the system lets a look-up still see a name that is being removed after the
// file's count has dropped, but a name made or removed changes the file's
// ctime, which then differs from the one judged. False when the entry
// changed: it is looked up again.
bool StillNamesIt(int dir, const std::string& name, int fd, const struct stat& judged, nlink_t& links) {
  struct stat open_st {
  }, entry_st{};
  int looked;
  looked = StatEntry(dir, name.c_str(), entry_st);
  if (looked != 0 || StatOf(fd, open_st) != 0 || !SameFile(open_st, judged) || !SameFile(open_st, entry_st)) {
    return false;
  }
  links = std::max({links, entry_st.st_nlink, open_st.st_nlink});
  return SameTime(open_st.st_ctim, judged.st_ctim);
}

// Judges the names the file open as `fd` has: at the look-up, after the open
// and twice once the lock is taken, each time while the name names it, and
// between those two the directory must still list the name: a second name
// is removed again in a moment that the system lets a look-up still see, and
// its listing waits that moment out. False when the entry changed.
bool LockedWhileItNamesIt(Place& place, int fd, const struct stat& judged, nlink_t& links, WhileWaiting waiting) {
  if (!StillNamesIt(place.dir, place.name, fd, judged, links)) return false;
  if (links != 1) return true;
  LockOrRaise(fd, LOCK_EX, waiting);  // no other process may hold a lock of any kind
  return StillNamesIt(place.dir, place.name, fd, judged, links) && ListsEntry(place.dir, place.name) &&
         StillNamesIt(place.dir, place.name, fd, judged, links);  // listed: a removal under way has ended
}

}  // namespace

int OpenInPlace(const std::string& entry, const OpenFile& open_log, std::string& where, WhileWaiting waiting) {
  Place place = WalkTo(entry, Trust::kRunOrRoot, Access::kOpenWrite);
  if (!place.exists) {
    Release(place);
    return -1;  // gone since: a new one is made instead
  }
  where = place.path;
  try {
    JudgeStanding(place.st, open_log, where);
  } catch (...) {
    Release(place);
    throw;
  }
  close(place.pinned);
  place.pinned = -1;
  const int fd = OpenRetrying(place.dir, place.name.c_str(), kWriteFlags | O_NOFOLLOW);
  const int e = errno;
  const struct stat judged = place.st;
  if (fd < 0) {
    Release(place);
    if (e == ENXIO) RaiseRefusal(machine::kPathFileAccessError, 0, Refusal::kFifo);  // it became a FIFO
    // Gone, or turned into a link, since the walk: look again.
    if (e == ENOENT || e == ELOOP) return -1;
    RaiseHostError(e, Access::kOpenWrite);
  }
  nlink_t links = judged.st_nlink;
  bool same = false;
  try {
    same = LockedWhileItNamesIt(place, fd, judged, links, waiting);
    if (same) {
      struct stat st {};
      if (StatOf(fd, st) != 0) RaiseHostError(errno, Access::kOpenWrite);
      st.st_nlink = std::max(st.st_nlink, links);
      JudgeStanding(st, open_log, where);
    }
  } catch (...) {
    close(fd);
    Release(place);
    throw;
  }
  Release(place);
  if (!same) close(fd);
  if (!same) return -1;
  // Writes to a regular file never wait; the flag only kept the open from it.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

void FinishInPlace(int fd, bool written) {
  if (!written) {
    close(fd);  // nothing was written: the file is as it was
    return;
  }
  // An interrupted sync is repeated only while no ending signal is
  // pending: then the bulletin is written, and the signal ends the run.
  int synced;
  while ((synced = fsync(fd)) != 0 && errno == EINTR && PendingSignal() == 0) {
  }
  const int sync_error = synced != 0 && errno != EINVAL && errno != EINTR ? errno : 0;
  const int closed = close(fd);
  const int close_error = closed != 0 && errno != EINTR ? errno : 0;  // after EINTR the descriptor is gone
  if (sync_error != 0) RaiseHostError(sync_error, Access::kWriteData);
  if (close_error != 0) RaiseHostError(close_error, Access::kWriteData);
}

}  // namespace host
