/*
 * Checks that a host errno becomes the right program error number for the kind of access that was
 * refused. A table pairs errno values with the numbers due for opening to read, opening to write
 * and writing data, and one loop puts the rows through ErrorNumberFor. Reading data has no column
 * and is checked on two values after the loop.
 */
#include "host/files.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "host/error.h"

namespace host {
namespace {

TEST(ErrorNumberFor, HostErrorsBecomeTheProgramsNumbers) {
  struct Case {
    int err;
    // The access decides as much as the errno: ENOSPC is kFileNotFound on opening to read,
    // kTooManyFiles on opening to write and kDiskFull on writing data.
    int32_t open_read, open_write, write_data;
  };
  const Case cases[] = {
      {ENOENT, kFileNotFound, kPathNotFound, kPathNotFound},
      {ENOTDIR, kPathNotFound, kPathNotFound, kPathNotFound},
      {EACCES, kPathFileAccessError, kPathFileAccessError, kPathFileAccessError},
      {EPERM, kPathFileAccessError, kPathFileAccessError, kPathFileAccessError},
      {EISDIR, kPathFileAccessError, kPathFileAccessError, kPathFileAccessError},
      {EWOULDBLOCK, kPermissionDenied, kPermissionDenied, kPermissionDenied},
      {EROFS, kFileNotFound, kPermissionDenied, kPermissionDenied},
      {EMFILE, kFileNotFound, kTooManyFiles, kTooManyFiles},
      {ENFILE, kFileNotFound, kTooManyFiles, kTooManyFiles},
      {ENAMETOOLONG, kBadFileName, kBadFileName, kBadFileName},
      {ELOOP, kPathNotFound, kPathNotFound, kPathNotFound},
      {ENXIO, kDeviceUnavailable, kDeviceUnavailable, kDeviceUnavailable},
      {ENODEV, kDeviceUnavailable, kDeviceUnavailable, kDeviceUnavailable},
      {ENOMEDIUM, kDiskNotReady, kDiskNotReady, kDiskNotReady},
      {EIO, kDeviceIoError, kDeviceIoError, kDeviceIoError},
      {ENOSPC, kFileNotFound, kTooManyFiles, kDiskFull},
      {EDQUOT, kFileNotFound, kTooManyFiles, kDiskFull},
      {EFBIG, kFileNotFound, kTooManyFiles, kDiskFull},
      {EINVAL, kFileNotFound, kTooManyFiles, kPathFileAccessError},  // any other refusal
  };
  for (const Case& c : cases) {
    // The errno is streamed out because the line number alone would not tell which row failed.
    EXPECT_EQ(ErrorNumberFor(c.err, Access::kOpenRead), c.open_read) << c.err;
    EXPECT_EQ(ErrorNumberFor(c.err, Access::kOpenWrite), c.open_write) << c.err;
    EXPECT_EQ(ErrorNumberFor(c.err, Access::kWriteData), c.write_data) << c.err;
  }
  EXPECT_EQ(ErrorNumberFor(EINVAL, Access::kReadData), kPathFileAccessError);
  EXPECT_EQ(ErrorNumberFor(EIO, Access::kReadData), kDeviceIoError);
}

}  // namespace
}  // namespace host
