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

Place WalkTo(std::string_view path, Trust trust, Access access) {
  Place place;
  std::vector<std::string> todo;
  PushParts(todo, path);
  const bool absolute = !path.empty() && path[0] == '/';
  place.dir = absolute ? PinRoot() : Pin(AT_FDCWD, ".");
  if (place.dir < 0) Fail(place, ErrorNumberFor(errno, access), errno);
  std::string dir_path = absolute ? "/" : WorkingDirectoryPath();
  while (!todo.empty()) {
    const std::string name = std::move(todo.back());
    todo.pop_back();
    const bool last = todo.empty();
    struct stat dir_st {};
    if (StatOf(place.dir, dir_st) != 0) Fail(place, ErrorNumberFor(errno, access), errno);
    struct stat st {};
    int fd = Pin(place.dir, name.c_str());
    const int pin_error = errno;
    if (fd < 0 && pin_error == ELOOP && StatEntry(place.dir, name.c_str(), st) == 0) {
      // Where an entry cannot be held without being opened, a link is judged by its look-up.
    } else if (fd < 0) {
      if (pin_error == ENOENT && last) {
        place.name = name;
        place.path = Joined(dir_path, name);
        place.dir_owner = dir_st.st_uid;
        place.dir_mode = dir_st.st_mode;
        return place;
      }
      if (pin_error == ENOENT || pin_error == ENOTDIR) Fail(place, machine::kPathNotFound, pin_error);
      Fail(place, ErrorNumberFor(pin_error, access), pin_error);
    } else if (StatOf(fd, st) != 0) {
      const int e = errno;
      close(fd);
      Fail(place, ErrorNumberFor(e, access), e);
    }
    if (S_ISLNK(st.st_mode)) {
      std::string target;
      const int e = Trusted(st.st_uid, dir_st.st_uid, trust) ? ReadLink(fd, place.dir, name, target) : 0;
      if (fd >= 0) close(fd);
      if (!Trusted(st.st_uid, dir_st.st_uid, trust)) {
        RefuseLink(place, trust == Trust::kRunOrRoot ? Refusal::kForeignLink : Refusal::kForeignLogLink, st.st_uid,
                   Joined(dir_path, name));
      }
      if (++place.links_followed > kMaxLinks) Fail(place, machine::kPathNotFound, ELOOP);
      if (e != 0) Fail(place, e == ENAMETOOLONG ? machine::kBadFileName : ErrorNumberFor(e, access), e);
      // A link to nothing is a missing part: a missing directory on the way,
      // or, for the last part, what a missing last part gives.
      if (target.empty()) Fail(place, last ? ErrorNumberFor(ENOENT, access) : machine::kPathNotFound, ENOENT);
      if (target[0] == '/') {
        close(place.dir);
        place.dir = PinRoot();
        if (place.dir < 0) Fail(place, ErrorNumberFor(errno, access), errno);
        dir_path.assign(1, '/');  // not from a literal: GCC 12 takes that for an overlapping copy here (bug 105329)
      }
      PushParts(todo, target);
      continue;
    }
    if (last) {
      place.pinned = fd;
      place.name = name;
      place.path = Joined(dir_path, name);
      place.exists = true;
      place.st = st;
      place.dir_owner = dir_st.st_uid;
      place.dir_mode = dir_st.st_mode;
      return place;
    }
    if (!S_ISDIR(st.st_mode)) {
      close(fd);
      Fail(place, machine::kPathNotFound, ENOTDIR);
    }
    close(place.dir);
    place.dir = fd;
    dir_path = name == "."    ? dir_path
               : name == ".." ? dir_path.substr(0, std::max<size_t>(dir_path.rfind('/'), 1))
                              : Joined(dir_path, name);
  }
  return place;  // not reached: the last part returns
}

void Release(Place& place) {
  if (place.pinned >= 0) close(place.pinned);
  if (place.dir >= 0) close(place.dir);
  place.pinned = place.dir = -1;
}

}  // namespace host
