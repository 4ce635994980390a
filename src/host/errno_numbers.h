// SPDX-License-Identifier: MIT
// Host errors as the program's error numbers: the one place where an errno
// value becomes a number of the program's numbering.
#pragma once

#include <cstdint>
#include <string>

#include "machine/error.h"

namespace host {

// What the program was doing when the host refused: the numbers differ.
enum class Access { kOpenRead, kOpenWrite, kReadData, kWriteData };

// The number of a refusal the table does not name: the file not found when
// opening to read, too many files when opening to write, access refused
// while reading or writing. The same on every host.
inline int32_t OtherRefusal(Access access) {
  switch (access) {
    case Access::kOpenRead: return machine::kFileNotFound;
    case Access::kOpenWrite: return machine::kTooManyFiles;
    case Access::kReadData:
    case Access::kWriteData: return machine::kPathFileAccessError;
  }
  return machine::kPathFileAccessError;
}

// The error number for host error `err` (an errno value) met while doing
// `access`.
int32_t ErrorNumberFor(int err, Access access);

// The host's own words for `err` ("Permission denied").
std::string HostErrorText(int err);

// Raises the number for `err` met while doing `access`, carrying `err`.
[[noreturn]] void RaiseHostError(int err, Access access);

}  // namespace host
