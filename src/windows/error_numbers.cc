// SPDX-License-Identifier: MIT
// The Win32 errors as the program's numbers: the one place.
#include "host/error_numbers.h"

#include <windows.h>

#include "machine/error.h"
#include "windows/text.h"

namespace host {

// Turns Win32 error codes into the program's error numbers and into English text. The number
// depends on the access as well as the code, so one failure can read differently for an open and a
// write. RaiseHostError passes on both the number and the original code.
const int kMissingFileError = ERROR_FILE_NOT_FOUND;

int32_t ErrorNumberFor(int err, Access access) {
  const bool writing = access == Access::kOpenWrite || access == Access::kWriteData;
  switch (err) {
    // A missing file is kFileNotFound only when opening for reading; under another access the same
    // code gives kPathNotFound.
    case ERROR_FILE_NOT_FOUND: return access == Access::kOpenRead ? machine::kFileNotFound : machine::kPathNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return machine::kPathNotFound;
    case ERROR_ACCESS_DENIED: return machine::kPathFileAccessError;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return machine::kPermissionDenied;
    case ERROR_WRITE_PROTECT: return writing ? machine::kPermissionDenied : machine::kFileNotFound;
    case ERROR_TOO_MANY_OPEN_FILES: return writing ? machine::kTooManyFiles : machine::kFileNotFound;
    case ERROR_FILENAME_EXCED_RANGE: return machine::kBadFileName;
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return machine::kDeviceUnavailable;
    case ERROR_NOT_READY: return machine::kDiskNotReady;
    case ERROR_CRC:
    case ERROR_IO_DEVICE: return machine::kDeviceIoError;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      // A full disk has its own number only while data is written; otherwise it falls to
      // OtherRefusal, like an unlisted code.
      if (access == Access::kWriteData) return machine::kDiskFull;
      break;
    default: break;
  }
  return OtherRefusal(access);
}

std::string HostErrorText(int err) {
  // FormatMessageW allocates the buffer and stores its address here, hence the cast below and the
  // LocalFree.
  wchar_t* text = nullptr;
  const DWORD n =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(err), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                     reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // With no system text for the code, 99999 say, this gives "Windows error 99999". The words are
  // copied before the buffer is freed.
  std::string words = n > 0 ? Utf8(std::wstring_view(text, n)) : "Windows error " + std::to_string(err);
  if (text != nullptr) LocalFree(text);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.')) words.pop_back();
  return words;
}

void RaiseHostError(int err, Access access) { machine::RaiseWhy(ErrorNumberFor(err, access), err); }

}  // namespace host
