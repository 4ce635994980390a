// SPDX-License-Identifier: MIT
#include "host/error_numbers.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "host/refusal.h"
#include "machine/error.h"

namespace host {
namespace {

TEST(ErrorNumberFor, HostErrorsBecomeTheProgramsNumbers) {
  struct Case {
    int err;
    int32_t open_read, open_write, write_data;
  };
  const Case cases[] = {
      {ENOENT, machine::kFileNotFound, machine::kPathNotFound, machine::kPathNotFound},
      {ENOTDIR, machine::kPathNotFound, machine::kPathNotFound, machine::kPathNotFound},
      {EACCES, machine::kPathFileAccessError, machine::kPathFileAccessError, machine::kPathFileAccessError},
      {EPERM, machine::kPathFileAccessError, machine::kPathFileAccessError, machine::kPathFileAccessError},
      {EISDIR, machine::kPathFileAccessError, machine::kPathFileAccessError, machine::kPathFileAccessError},
      {EWOULDBLOCK, machine::kPermissionDenied, machine::kPermissionDenied, machine::kPermissionDenied},
      {EROFS, machine::kFileNotFound, machine::kPermissionDenied, machine::kPermissionDenied},
      {EMFILE, machine::kFileNotFound, machine::kTooManyFiles, machine::kTooManyFiles},
      {ENFILE, machine::kFileNotFound, machine::kTooManyFiles, machine::kTooManyFiles},
      {ENAMETOOLONG, machine::kBadFileName, machine::kBadFileName, machine::kBadFileName},
      {ELOOP, machine::kPathNotFound, machine::kPathNotFound, machine::kPathNotFound},
      {ENXIO, machine::kDeviceUnavailable, machine::kDeviceUnavailable, machine::kDeviceUnavailable},
      {ENODEV, machine::kDeviceUnavailable, machine::kDeviceUnavailable, machine::kDeviceUnavailable},
      {ENOMEDIUM, machine::kDiskNotReady, machine::kDiskNotReady, machine::kDiskNotReady},
      {EIO, machine::kDeviceIoError, machine::kDeviceIoError, machine::kDeviceIoError},
      {ENOSPC, machine::kFileNotFound, machine::kTooManyFiles, machine::kDiskFull},
      {EDQUOT, machine::kFileNotFound, machine::kTooManyFiles, machine::kDiskFull},
      {EFBIG, machine::kFileNotFound, machine::kTooManyFiles, machine::kDiskFull},
      {EINVAL, machine::kFileNotFound, machine::kTooManyFiles, machine::kPathFileAccessError},  // any other refusal
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorNumberFor(c.err, Access::kOpenRead), c.open_read) << c.err;
    EXPECT_EQ(ErrorNumberFor(c.err, Access::kOpenWrite), c.open_write) << c.err;
    EXPECT_EQ(ErrorNumberFor(c.err, Access::kWriteData), c.write_data) << c.err;
  }
  EXPECT_EQ(ErrorNumberFor(EINVAL, Access::kReadData), machine::kPathFileAccessError);
  EXPECT_EQ(ErrorNumberFor(EIO, Access::kReadData), machine::kDeviceIoError);
}

// What the system reports is raised with its number and error; a directory
// where a file must be, also when the system found it first (an entry that
// became one in a race), is the rule's, so that the sysop reads its words.
TEST(RaiseHostError, CarriesTheErrorAndADirectoryIsTheRules) {
  struct Case {
    int err;
    Refusal refusal;
  };
  for (const Case& c : {Case{EISDIR, Refusal::kDirectory}, Case{EACCES, Refusal::kNone}, Case{EIO, Refusal::kNone}}) {
    try {
      RaiseHostError(c.err, Access::kOpenRead);
      ADD_FAILURE() << c.err << ": nothing raised";
    } catch (const machine::Error& failure) {
      EXPECT_EQ(failure.number, ErrorNumberFor(c.err, Access::kOpenRead)) << c.err;
      EXPECT_EQ(failure.host_error, c.err);
      EXPECT_EQ(RefusalOf(failure), c.refusal) << c.err;
    }
  }
}

}  // namespace
}  // namespace host
