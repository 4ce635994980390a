// SPDX-License-Identifier: MIT
#include "host/find_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>

#include "host/signals.h"
#include "machine/dospath.h"
#include "machine/error.h"

namespace host {

namespace {

// stat (or lstat), an interruption repeated.
int StatRepeating(const char* path, struct stat& st, bool follow) {
  int r;
  while ((r = follow ? stat(path, &st) : lstat(path, &st)) != 0 && errno == EINTR) CheckPendingSignal();
  return r;
}

// The entry of `dir` that names `part`: the same bytes, else the first in byte
// order that equals it without regard to case. Empty when there is none.
std::string FindEntry(const std::string& dir, std::string_view part, Access access) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(nullptr, closedir);
  // An interruption is repeated: FUSE and NFS mounts let signals interrupt.
  while (!d && (d.reset(opendir(dir.empty() ? "/" : dir.c_str())), !d) && errno == EINTR) CheckPendingSignal();
  if (!d) {
    const int e = errno;
    if (e == ENOENT || e == ENOTDIR) machine::Raise(machine::kPathNotFound);
    // A directory that may be searched but not listed still opens the names
    // it holds: the same bytes, or their lower-case form. When the search
    // answers, a name it does not find is missing, not refused.
    if (e == EACCES) {
      std::string lower(part);
      for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      bool searched = false;
      for (const std::string& name : {std::string(part), lower}) {
        struct stat st;
        if (StatRepeating((dir + "/" + name).c_str(), st, false) == 0) return name;
        searched = searched || errno == ENOENT;
      }
      if (searched) return {};
    }
    RaiseHostError(e, access);
  }
  std::string best;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(d.get());
    if (entry == nullptr) {
      // The end of the listing, or its failure: an interrupted listing is
      // read again from the start, and one that fails is that error (EIO
      // 57), never a name that is missing.
      if (errno == 0) return best;
      if (errno != EINTR) RaiseHostError(errno, access);
      CheckPendingSignal();
      rewinddir(d.get());
      best.clear();
      continue;
    }
    const std::string_view candidate = entry->d_name;
    if (candidate == part) return std::string(candidate);
    if (machine::EqualNoCase(candidate, part) && (best.empty() || candidate < best)) best = candidate;
  }
}

// Whether `path` is a directory: false when it is missing or something else,
// and a look-up that fails otherwise is that error.
bool IsDirectory(const std::string& path, Access access) {
  struct stat st;
  if (StatRepeating(path.c_str(), st, true) == 0) return S_ISDIR(st.st_mode);
  if (errno == ENOENT || errno == ENOTDIR) return false;
  RaiseHostError(errno, access);
}

}  // namespace

std::vector<std::string> HostWorkingDirectory() {
  std::string buffer(PATH_MAX, '\0');
  // A working directory deeper than PATH_MAX has a name too long for the host.
  if (getcwd(buffer.data(), buffer.size()) == nullptr)
    RaiseHostError(errno == ERANGE ? ENAMETOOLONG : errno, Access::kOpenRead);
  buffer.resize(buffer.find('\0'));
  return machine::SplitParts(buffer, '/');
}

FullPath ResolvePath(std::string_view name, const std::vector<std::string>& cwd, Access access) {
  std::vector<machine::PathPart> parts = machine::DosParts(name, cwd);
  machine::EntryLookup lookup;
  lookup.self = &access;
  lookup.find = [](void* self, const std::string& dir, std::string_view part) {
    return FindEntry(dir, part, *static_cast<Access*>(self));
  };
  lookup.is_directory = [](void* self, const std::string& dir) {
    return IsDirectory(dir.empty() ? "/" : dir, *static_cast<Access*>(self));
  };
  lookup.separator = '/';
  // Drive C: is the host's root.
  const machine::FoundPath found = machine::FindParts(parts, "", 'C', lookup);
  return {found.dos, found.host.empty() ? "/" : found.host, found.exists};
}

}  // namespace host
