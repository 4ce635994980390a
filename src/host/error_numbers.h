// SPDX-License-Identifier: MIT
// Host errors as the program's error numbers: the one place where the host's
// own error code (an errno value, a Win32 error) becomes a number of the
// program's numbering.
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

// The host's error code of a file that is not there (ENOENT, ERROR_FILE_NOT_FOUND).
extern const int kMissingFileError;

// The error number for the host's error code `err` met while doing `access`.
int32_t ErrorNumberFor(int err, Access access);

// The host's own words for `err` ("Permission denied").
std::string HostErrorText(int err);

// Raises the number for `err` met while doing `access`, carrying `err`.
[[noreturn]] void RaiseHostError(int err, Access access);

}  // namespace host
