// SPDX-License-Identifier: MIT
// A host path followed one part at a time from a directory held open, so that
// no part can be swapped between its check and its use: a symbolic link on
// the way is followed only when someone the run may trust made it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "host/error_numbers.h"

namespace host {

// Whose links (and, for the log, FIFOs) a walk may take.
enum class Trust {
  kRunOrRoot,               // the bulletin: the run's own user or root
  kRunRootOrDirectoryOwner  // the log: those, or the owner of the directory that holds it
};

// Where a walk ended: the directory that holds the last part, held open, and
// the last part's name, which is no link when it exists.
struct Place {
  int dir = -1;     // owned: closed by Release
  int pinned = -1;  // the last part itself when it exists, held open without being opened for use
  std::string name;
  std::string path;  // the last part's host path, through the links followed, for the sysop
  bool exists = false;
  struct stat st {};  // the last part's, when it exists
  uid_t dir_owner = 0;
  mode_t dir_mode = 0;
  int links_followed = 0;
};

// Whether `owner` may have made a link or FIFO that a walk under `trust`
// takes, in a directory owned by `dir_owner`.
bool Trusted(uid_t owner, uid_t dir_owner, Trust trust);

// Follows `path` from the working directory (or the root when it begins with
// '/'). Every part but the last must be a directory or a trusted link; a
// missing directory raises 76, an untrusted link 75 (naming the link), more
// links than the kernel follows (40) 76; other refusals are numbered as for
// `access`. A missing last part is reported in `exists`.
Place WalkTo(std::string_view path, Trust trust, Access access);

// Closes what `place` holds.
void Release(Place& place);

}  // namespace host
