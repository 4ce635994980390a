/*
 * Maps an errno value to the program's error number and throws such numbers as Error.
 * ErrorNumberFor tries the known errno values first, then falls back on a number chosen by
 * `access` alone.
 */
#include "host/error.h"

#include <cerrno>
#include <cstdint>

namespace host {

int32_t ErrorNumberFor(int err, Access access) {
  const bool writing = access == Access::kOpenWrite || access == Access::kWriteData;
  switch (err) {
    case ENOENT:
      // Only opening to read blames the file itself; for other access the path is at fault.
      return access == Access::kOpenRead ? kFileNotFound : kPathNotFound;
    case ENOTDIR:
    case ELOOP:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kPathFileAccessError;
    case EWOULDBLOCK:
      return kPermissionDenied;
    case EROFS:
      return writing ? kPermissionDenied : kFileNotFound;
    case EMFILE:
    case ENFILE:
      return writing ? kTooManyFiles : kFileNotFound;
    case ENAMETOOLONG:
      return kBadFileName;
    case ENXIO:
    case ENODEV:
      return kDeviceUnavailable;
    case ENOMEDIUM:
      return kDiskNotReady;
    case EIO:
      return kDeviceIoError;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      // A full disk counts only while writing data; when opening to write, ENOSPC ends as
      // kTooManyFiles.
      if (access == Access::kWriteData) return kDiskFull;
      break;
    default:
      break;
  }
  switch (access) {
    case Access::kOpenRead: return kFileNotFound;
    case Access::kOpenWrite: return kTooManyFiles;
    case Access::kReadData:
    case Access::kWriteData: return kPathFileAccessError;
  }
  return kPathFileAccessError;
}


// The place is the return address of this call, relative to this function,
// so that it is the same from run to run whatever the load address.
[[gnu::noinline]] void Raise(int32_t number, Module module) {
  // Inlining would make this the return address of the caller instead.
  const auto caller = reinterpret_cast<uintptr_t>(__builtin_extract_return_addr(__builtin_return_address(0)));
  const auto self = reinterpret_cast<uintptr_t>(&Raise);
  throw Error{number, module, static_cast<uint32_t>(caller - self)};
}

}  // namespace host
