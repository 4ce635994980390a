// SPDX-License-Identifier: MIT
#include "posix/walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "host/refusal.h"
#include "host/signals.h"
#include "machine/dospath.h"
#include "machine/error.h"
#include "posix/descriptors.h"
#include "posix/system.h"

namespace host {

namespace {

// As many links as the kernel itself follows in one path.
constexpr int kMaxLinks = 40;

// An entry held without being opened for reading or writing (posix/system.h).
int Pin(int dir, const char* name) {
  for (;;) {
    const int fd = openat(dir, name, os::PinFlags());
    if (fd >= 0 || errno != EINTR) return fd;
    CheckPendingSignal();
  }
}

// The working directory's host path, for naming what a walk from it meets.
std::string WorkingDirectoryPath() {
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) : std::string(".");
}

// `name` in the directory whose path is `dir_path`.
std::string Joined(const std::string& dir_path, const std::string& name) {
  return dir_path.empty() || dir_path == "/" ? "/" + name : dir_path + "/" + name;
}

// The root directory, reached from the working directory through "..": an
// emulator that maps absolute names into a tree of its own (qemu-user's
// prefix) leaves relative steps alone, and a chroot's root is where ".."
// stops too. By name where ".." cannot be taken.
int PinRoot() {
  int dir = Pin(AT_FDCWD, ".");
  for (int depth = 0; dir >= 0 && depth < 4096; ++depth) {
    const int parent = Pin(dir, "..");
    struct stat here {
    }, up{};
    if (parent < 0 || StatOf(dir, here) != 0 || StatOf(parent, up) != 0) {
      if (parent >= 0) close(parent);
      close(dir);
      break;
    }
    if (here.st_dev == up.st_dev && here.st_ino == up.st_ino) {
      close(parent);
      return dir;
    }
    close(dir);
    dir = parent;
  }
  return Pin(AT_FDCWD, "/");
}

// Puts the parts of `path` before those still to walk (the next is last).
void PushParts(std::vector<std::string>& todo, std::string_view path) {
  std::vector<std::string> parts = machine::SplitParts(path, '/');
  if (parts.empty() && todo.empty()) parts.emplace_back(".");  // "/" or "": the directory itself
  for (size_t i = parts.size(); i-- > 0;) todo.push_back(std::move(parts[i]));
}

[[noreturn]] void Fail(Place& place, int32_t number, int host_error) {
  Release(place);
  machine::RaiseWhy(number, host_error);
}

// The refusal of a link owned by `owner`, found at `where`.
[[noreturn]] void RefuseLink(Place& place, Refusal why, uid_t owner, std::string where) {
  Release(place);
  RaiseRefusal(machine::kPathFileAccessError, 0, why, owner, std::move(where), UserName(owner));
}

// The target of the link held as `fd`, or its host error.
int ReadLink(int fd, int dir, const std::string& name, std::string& target) {
  char buffer[PATH_MAX];
  const ssize_t n = os::PinnedLinkReadsItself() ? readlinkat(fd, "", buffer, sizeof buffer)
                                                : readlinkat(dir, name.c_str(), buffer, sizeof buffer);
  if (n < 0) return errno;
  if (static_cast<size_t>(n) >= sizeof buffer) return ENAMETOOLONG;
  target.assign(buffer, static_cast<size_t>(n));
  return 0;
}

}  // namespace

bool Trusted(uid_t owner, uid_t dir_owner, Trust trust) {
  return owner == 0 || owner == geteuid() || (trust == Trust::kRunRootOrDirectoryOwner && owner == dir_owner);
}

namespace {

// A walk under way: what it holds, where it stands, the parts still to walk.
struct Walk {
  Place place = {};
  std::vector<std::string> todo = {};  // the next part last
  std::string dir_path = {};           // the held directory's host path, for the sysop
  Trust trust = Trust::kRunOrRoot;
  Access access = Access::kOpenRead;
};

// The entry `name` of the held directory, held itself (`fd`, -1 where a link
// cannot be held without being opened: it is judged by its look-up), with
// its status in `st`. Returns false for a missing last part, which the walk
// reports rather than raises; raises any other failure.
bool HoldEntry(Walk& w, const std::string& name, bool last, int& fd, struct stat& st) {
  fd = Pin(w.place.dir, name.c_str());
  const int pin_error = errno;
  if (fd < 0 && pin_error == ELOOP && StatEntry(w.place.dir, name.c_str(), st) == 0) return true;
  if (fd < 0) {
    if (pin_error == ENOENT && last) return false;
    if (pin_error == ENOENT || pin_error == ENOTDIR) Fail(w.place, machine::kPathNotFound, pin_error);
    Fail(w.place, ErrorNumberFor(pin_error, w.access), pin_error);
  }
  if (StatOf(fd, st) != 0) {
    const int e = errno;
    close(fd);
    Fail(w.place, ErrorNumberFor(e, w.access), e);
  }
  return true;
}

// The link `name` held as `fd` (`st` its status, in a directory `dir_st`):
// followed only when someone the walk trusts made it, its target's parts put
// before those still to walk, from the root for an absolute one.
void FollowLink(Walk& w, const std::string& name, bool last, int fd, const struct stat& st, const struct stat& dir_st) {
  const bool trusted = Trusted(st.st_uid, dir_st.st_uid, w.trust);
  std::string target;
  const int e = trusted ? ReadLink(fd, w.place.dir, name, target) : 0;
  if (fd >= 0) close(fd);
  if (!trusted) {
    RefuseLink(w.place, w.trust == Trust::kRunOrRoot ? Refusal::kForeignLink : Refusal::kForeignLogLink, st.st_uid,
               Joined(w.dir_path, name));
  }
  if (++w.place.links_followed > kMaxLinks) Fail(w.place, machine::kPathNotFound, ELOOP);
  if (e != 0) Fail(w.place, e == ENAMETOOLONG ? machine::kBadFileName : ErrorNumberFor(e, w.access), e);
  // A link to nothing is a missing part: a missing directory on the way, or,
  // for the last part, what a missing last part gives.
  if (target.empty()) Fail(w.place, last ? ErrorNumberFor(ENOENT, w.access) : machine::kPathNotFound, ENOENT);
  if (target[0] == '/') {
    close(w.place.dir);
    w.place.dir = PinRoot();
    if (w.place.dir < 0) Fail(w.place, ErrorNumberFor(errno, w.access), errno);
    w.dir_path.assign(1, '/');  // not from a literal: GCC 12 takes that for an overlapping copy here (bug 105329)
  }
  PushParts(w.todo, target);
}

// The walk's end at the last part `name` in the held directory (`dir_st`):
// the entry held as `fd` with its status `st`, or (`st` null) none there.
Place Arrive(Walk& w, const std::string& name, int fd, const struct stat* st, const struct stat& dir_st) {
  Place& place = w.place;
  place.name = name;
  place.path = Joined(w.dir_path, name);
  place.dir_owner = dir_st.st_uid;
  place.dir_mode = dir_st.st_mode;
  if (st != nullptr) {
    place.pinned = fd;
    place.exists = true;
    place.st = *st;
  }
  return std::move(place);
}

// Steps into the directory `name` held as `fd`.
void Enter(Walk& w, const std::string& name, int fd, const struct stat& st) {
  if (!S_ISDIR(st.st_mode)) {
    close(fd);
    Fail(w.place, machine::kPathNotFound, ENOTDIR);
  }
  close(w.place.dir);
  w.place.dir = fd;
  w.dir_path = name == "."    ? w.dir_path
               : name == ".." ? w.dir_path.substr(0, std::max<size_t>(w.dir_path.rfind('/'), 1))
                              : Joined(w.dir_path, name);
}

}  // namespace

Place WalkTo(std::string_view path, Trust trust, Access access) {
  Walk w{.trust = trust, .access = access};
  PushParts(w.todo, path);
  const bool absolute = !path.empty() && path[0] == '/';
  w.place.dir = absolute ? PinRoot() : Pin(AT_FDCWD, ".");
  if (w.place.dir < 0) Fail(w.place, ErrorNumberFor(errno, access), errno);
  w.dir_path = absolute ? "/" : WorkingDirectoryPath();
  // Each part is held before it is looked at, and looked at through what is
  // held, so that nothing can be swapped between its check and its use.
  while (!w.todo.empty()) {
    const std::string name = std::move(w.todo.back());
    w.todo.pop_back();
    const bool last = w.todo.empty();
    struct stat dir_st {};
    if (StatOf(w.place.dir, dir_st) != 0) Fail(w.place, ErrorNumberFor(errno, access), errno);
    struct stat st {};
    int fd = -1;
    if (!HoldEntry(w, name, last, fd, st)) return Arrive(w, name, -1, nullptr, dir_st);
    if (S_ISLNK(st.st_mode)) {
      FollowLink(w, name, last, fd, st, dir_st);
    } else if (last) {
      return Arrive(w, name, fd, &st, dir_st);
    } else {
      Enter(w, name, fd, st);
    }
  }
  return std::move(w.place);  // not reached: the last part returns
}

void Release(Place& place) {
  if (place.pinned >= 0) close(place.pinned);
  if (place.dir >= 0) close(place.dir);
  place.pinned = place.dir = -1;
}

}  // namespace host
