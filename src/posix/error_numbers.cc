// SPDX-License-Identifier: MIT
#include "host/error_numbers.h"

#include <cerrno>
#include <cstring>

#include "host/refusal.h"
#include "machine/error.h"
#include "posix/system.h"

namespace host {

const int kMissingFileError = ENOENT;

int32_t ErrorNumberFor(int err, Access access) {
  if (err != 0 && err == os::NoMediumError()) return machine::kDiskNotReady;
  const bool writing = access == Access::kOpenWrite || access == Access::kWriteData;
  switch (err) {
    case ENOENT: return access == Access::kOpenRead ? machine::kFileNotFound : machine::kPathNotFound;
    case ENOTDIR:
    case ELOOP: return machine::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return machine::kPathFileAccessError;
    case EWOULDBLOCK: return machine::kPermissionDenied;
    case EROFS: return writing ? machine::kPermissionDenied : machine::kFileNotFound;
    case EMFILE:
    case ENFILE: return writing ? machine::kTooManyFiles : machine::kFileNotFound;
    case ENAMETOOLONG: return machine::kBadFileName;
    case ENXIO:
    case ENODEV: return machine::kDeviceUnavailable;
    case EIO: return machine::kDeviceIoError;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      if (access == Access::kWriteData) return machine::kDiskFull;
      break;
    default: break;
  }
  return OtherRefusal(access);
}

std::string HostErrorText(int err) { return std::strerror(err); }

void RaiseHostError(int err, Access access) {
  // A directory where a file must be is refused by the rule, in its words,
  // also when the system was the first to find it (an entry that became one).
  if (err == EISDIR) RaiseRefusal(machine::kPathFileAccessError, err, Refusal::kDirectory);
  machine::RaiseWhy(ErrorNumberFor(err, access), err);
}

}  // namespace host
