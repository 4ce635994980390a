// SPDX-License-Identifier: MIT
#include "host/error_numbers.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "host/files.h"
#include "kit/testutil.h"
#include "machine/error.h"

namespace host {
namespace {

// Each condition provoked for real through the opens, the number it becomes
// and the Win32 error it carries seen: a wrong row of the table shows here,
// where a copy of the table would copy it.
TEST(ErrorNumberFor, EachConditionProvokedGivesItsNumber) {
  testutil::TempDir dir;
  testutil::ChangeDir in(dir.path);
  std::filesystem::create_directory(std::filesystem::path(dir.path) / "adir");
  testutil::WriteFile((std::filesystem::path(dir.path) / "afile").string(), "x");
  const struct {
    const char* what;
    std::string log;
    int32_t number;
  } cases[] = {
      {"a missing file", "missing.log", machine::kFileNotFound},
      {"a missing directory", "nodir\\pv.log", machine::kPathNotFound},
      {"a file where a directory must be", "afile\\pv.log", machine::kPathNotFound},
      {"a directory as the log", "adir", machine::kPathFileAccessError},
      {"a drive that does not exist, relative", "Q:PV.LOG", machine::kDeviceUnavailable},
      {"a drive that does not exist, from its root", "Q:\\PV.LOG", machine::kPathNotFound},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(testutil::RaisedNumber([&] {
                OpenFile file = OpenForReading(c.log);
                Close(file);
              }),
              c.number)
        << c.what;
  }
  // A file another program holds without sharing: 70, after the tries.
  const std::wstring held = (std::filesystem::path(dir.path) / "held.log").wstring();
  HANDLE h = CreateFileW(held.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  machine::Error got;
  try {
    OpenFile file = OpenForReading("held.log");
    Close(file);
  } catch (const machine::Error& failure) {
    got = failure;
  }
  CloseHandle(h);
  EXPECT_EQ(got.number, machine::kPermissionDenied);
  EXPECT_EQ(got.host_error, ERROR_SHARING_VIOLATION);
  // What no open here can provoke keeps its table's numbers: a full disk, a
  // write-protected one, no free handle, a device error, a drive not ready.
  EXPECT_EQ(ErrorNumberFor(ERROR_DISK_FULL, Access::kWriteData), machine::kDiskFull);
  EXPECT_EQ(ErrorNumberFor(ERROR_HANDLE_DISK_FULL, Access::kWriteData), machine::kDiskFull);
  EXPECT_EQ(ErrorNumberFor(ERROR_WRITE_PROTECT, Access::kOpenWrite), machine::kPermissionDenied);
  EXPECT_EQ(ErrorNumberFor(ERROR_TOO_MANY_OPEN_FILES, Access::kOpenWrite), machine::kTooManyFiles);
  EXPECT_EQ(ErrorNumberFor(ERROR_CRC, Access::kReadData), machine::kDeviceIoError);
  EXPECT_EQ(ErrorNumberFor(ERROR_NOT_READY, Access::kOpenRead), machine::kDiskNotReady);
  EXPECT_EQ(ErrorNumberFor(ERROR_FILENAME_EXCED_RANGE, Access::kOpenRead), machine::kBadFileName);
  EXPECT_FALSE(HostErrorText(ERROR_ACCESS_DENIED).empty());
}

}  // namespace
}  // namespace host
