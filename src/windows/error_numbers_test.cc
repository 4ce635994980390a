// SPDX-License-Identifier: MIT
#include "host/error_numbers.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "machine/error.h"

namespace host {
namespace {

// The Win32 errors of the Windows host's table, read, written and opened.
TEST(ErrorNumberFor, Win32ErrorsBecomeTheProgramsNumbers) {
  struct Case {
    DWORD err;
    int32_t open_read, open_write, write_data;
  };
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, machine::kFileNotFound, machine::kPathNotFound, machine::kPathNotFound},
      {ERROR_PATH_NOT_FOUND, machine::kPathNotFound, machine::kPathNotFound, machine::kPathNotFound},
      {ERROR_INVALID_NAME, machine::kPathNotFound, machine::kPathNotFound, machine::kPathNotFound},
      {ERROR_ACCESS_DENIED, machine::kPathFileAccessError, machine::kPathFileAccessError,
       machine::kPathFileAccessError},
      {ERROR_SHARING_VIOLATION, machine::kPermissionDenied, machine::kPermissionDenied, machine::kPermissionDenied},
      {ERROR_LOCK_VIOLATION, machine::kPermissionDenied, machine::kPermissionDenied, machine::kPermissionDenied},
      {ERROR_WRITE_PROTECT, machine::kFileNotFound, machine::kPermissionDenied, machine::kPermissionDenied},
      {ERROR_TOO_MANY_OPEN_FILES, machine::kFileNotFound, machine::kTooManyFiles, machine::kTooManyFiles},
      {ERROR_FILENAME_EXCED_RANGE, machine::kBadFileName, machine::kBadFileName, machine::kBadFileName},
      {ERROR_INVALID_DRIVE, machine::kDeviceUnavailable, machine::kDeviceUnavailable, machine::kDeviceUnavailable},
      {ERROR_BAD_NETPATH, machine::kDeviceUnavailable, machine::kDeviceUnavailable, machine::kDeviceUnavailable},
      {ERROR_NOT_READY, machine::kDiskNotReady, machine::kDiskNotReady, machine::kDiskNotReady},
      {ERROR_CRC, machine::kDeviceIoError, machine::kDeviceIoError, machine::kDeviceIoError},
      {ERROR_IO_DEVICE, machine::kDeviceIoError, machine::kDeviceIoError, machine::kDeviceIoError},
      {ERROR_DISK_FULL, machine::kFileNotFound, machine::kTooManyFiles, machine::kDiskFull},
      {ERROR_HANDLE_DISK_FULL, machine::kFileNotFound, machine::kTooManyFiles, machine::kDiskFull},
      {ERROR_GEN_FAILURE, machine::kFileNotFound, machine::kTooManyFiles, machine::kPathFileAccessError},
  };
  for (const Case& c : cases) {
    const int err = static_cast<int>(c.err);
    EXPECT_EQ(ErrorNumberFor(err, Access::kOpenRead), c.open_read) << "Win32 error " << c.err << " opening to read";
    EXPECT_EQ(ErrorNumberFor(err, Access::kOpenWrite), c.open_write) << "Win32 error " << c.err << " opening to write";
    EXPECT_EQ(ErrorNumberFor(err, Access::kWriteData), c.write_data) << "Win32 error " << c.err << " writing";
  }
  EXPECT_FALSE(HostErrorText(ERROR_ACCESS_DENIED).empty());
}

}  // namespace
}  // namespace host
