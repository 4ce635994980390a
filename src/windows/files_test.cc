// SPDX-License-Identifier: MIT
// The Windows file layer on a fake of the calls that wine cannot make fail:
// a pipe whose writer has gone reports ERROR_BROKEN_PIPE, which is the log's
// end; a flush that fails is the bulletin's failure, never status 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>

#include <filesystem>

#include "kit/testutil.h"
#include "windows/file_calls.h"

namespace host {
namespace {

// Calls that fail with `error` (0: succeed).
struct Failing {
  DWORD error = 0;
  FileCalls Calls() {
    FileCalls calls;
    calls.self = this;
    calls.read = [](void* self, HANDLE, void*, DWORD, DWORD* n) {
      *n = 0;
      SetLastError(static_cast<Failing*>(self)->error);
      return static_cast<BOOL>(static_cast<Failing*>(self)->error == 0);
    };
    calls.flush = [](void* self, HANDLE) {
      SetLastError(static_cast<Failing*>(self)->error);
      return static_cast<BOOL>(static_cast<Failing*>(self)->error == 0);
    };
    return calls;
  }
};

TEST(WindowsFiles, AReadThatFailsIsTheEndOnlyWhenTheWriterHasGone) {
  const struct {
    DWORD error;
    int number;  // 0: the end of the log
  } cases[] = {
      {ERROR_BROKEN_PIPE, 0},
      {ERROR_HANDLE_EOF, 0},
      {ERROR_IO_DEVICE, machine::kDeviceIoError},
      {ERROR_ACCESS_DENIED, machine::kPathFileAccessError},
  };
  for (const auto& c : cases) {
    Failing calls{c.error};
    char block[16];
    size_t got = 99;
    EXPECT_EQ(testutil::RaisedNumber([&] { got = ReadWith(calls.Calls(), nullptr, block, sizeof block); }), c.number)
        << c.error;
    if (c.number == 0) {
      EXPECT_EQ(got, 0u) << c.error;
    }
  }
}

TEST(WindowsFiles, AFlushThatFailsIsTheBulletinsFailure) {
  const struct {
    DWORD error;
    bool cut;    // something was written
    int number;  // raised by the close
  } cases[] = {
      {0, true, 0},
      {ERROR_DISK_FULL, true, machine::kDiskFull},
      {ERROR_IO_DEVICE, true, machine::kDeviceIoError},
      {ERROR_IO_DEVICE, false, 0},  // nothing written: nothing to flush
  };
  testutil::TempDir dir;
  for (const auto& c : cases) {
    OutputFile out;
    out.file.handle = HandleFor(CreateFileW((std::filesystem::path(dir.path) / "nadro.bbs").wstring().c_str(),
                                            GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr));
    ASSERT_TRUE(IsOpen(out.file.handle));
    out.cut = c.cut;
    Failing calls{c.error};
    EXPECT_EQ(testutil::RaisedNumber([&] { CloseOutputWith(calls.Calls(), out); }), c.number) << c.error;
    EXPECT_FALSE(IsOpen(out.file.handle)) << "closed all the same";
  }
}

}  // namespace
}  // namespace host
