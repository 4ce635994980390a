// SPDX-License-Identifier: MIT
// Finding a DOS full path on the host: part by part from the root, each part
// the entry of the same bytes or else the one equal to it without regard to
// case. Long names that exist are taken whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/error_numbers.h"

namespace host {

struct FullPath {
  std::string dos;      // C:\DIR\NAME.EXT
  std::string host;     // the host path to open
  bool exists = false;  // every part was found; otherwise only the last is missing
};

// The current directory of drive C: as host parts (the working directory).
std::vector<std::string> HostWorkingDirectory();

// Makes the full path of `name` (not a device) and looks it up on the host,
// starting from `cwd` for a relative name. Raises the numbers of a bad name
// (see machine::DosParts and machine::DosFullPath); a missing last part is
// reported through `exists`. Host refusals met on the way are numbered as for
// `access`.
FullPath ResolvePath(std::string_view name, const std::vector<std::string>& cwd, Access access);

}  // namespace host
