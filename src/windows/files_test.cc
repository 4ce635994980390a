// SPDX-License-Identifier: MIT
// The Windows file layer on a fake of the calls that wine cannot make fail:
// a pipe whose writer has gone reports ERROR_BROKEN_PIPE, which is the log's
// end; a flush that fails is the bulletin's failure, never status 0, and
// leaves yesterday's bulletin.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>

#include <filesystem>

#include "kit/testutil.h"
#include "windows/file_calls.h"

namespace host {
namespace {

// Calls that fail with `error` (0: succeed), the first `times` of them
// (-1: every one).
struct Failing {
  DWORD error = 0;
  int times = -1;
  FileCalls Calls() {
    FileCalls calls;
    calls.self = this;
    calls.read = [](void* self, HANDLE, void*, DWORD, DWORD* n) {
      auto& f = *static_cast<Failing*>(self);
      *n = 0;
      const bool fails = f.error != 0 && f.times != 0;
      if (f.times > 0) --f.times;
      SetLastError(fails ? f.error : 0);
      if (!fails) *n = 3;
      return static_cast<BOOL>(!fails);
    };
    calls.flush = [](void* self, HANDLE) {
      SetLastError(static_cast<Failing*>(self)->error);
      return static_cast<BOOL>(static_cast<Failing*>(self)->error == 0);
    };
    return calls;
  }
};

// A range another program locked (LockFileEx) is tried again, as a file it
// holds open is: two refused reads, then the bytes.
TEST(WindowsFiles, AReadOfALockedRangeIsTriedAgain) {
  Failing calls{ERROR_LOCK_VIOLATION, 2};
  char block[16];
  EXPECT_EQ(ReadWith(calls.Calls(), nullptr, block, sizeof block), 3u);
  EXPECT_EQ(calls.times, 0) << "not tried again";
}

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

// In place, a flush that failed is the bulletin's failure; a new file beside
// it whose flush failed is removed, and yesterday's stays as it was.
TEST(WindowsFiles, AFlushThatFailsIsTheBulletinsFailure) {
  const struct {
    DWORD error;
    bool in_place;
    bool cut;    // something was written
    int number;  // raised by the close
  } cases[] = {
      {0, true, true, 0},
      {ERROR_DISK_FULL, true, true, machine::kDiskFull},
      {ERROR_IO_DEVICE, true, true, machine::kDeviceIoError},
      {ERROR_IO_DEVICE, true, false, 0},  // nothing written: nothing to flush
      {0, false, true, 0},
      {ERROR_DISK_FULL, false, true, machine::kDiskFull},
      {ERROR_IO_DEVICE, false, true, machine::kDeviceIoError},
  };
  for (const auto& c : cases) {
    testutil::TempDir dir;
    testutil::ChangeDir in(dir.path);
    const std::string bulletin = (std::filesystem::path(dir.path) / "nadro.bbs").string();
    testutil::WriteFile(bulletin, "yesterday");
    OutputFile out = OpenForWriting("nadro.bbs", "nadro.bbs", OpenFile{});
    ASSERT_TRUE(IsOpen(out.file.handle));
    ASSERT_FALSE(out.in_place);
    if (c.in_place) {
      // As the open makes it where the directory takes no new file.
      DropOutput(out);
      out.file.handle = HandleFor(CreateFileW(std::filesystem::path(bulletin).wstring().c_str(), GENERIC_WRITE,
                                              FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
      out.in_place = true;
    }
    if (c.cut) WriteBlock(out, "today", 5);
    Failing calls{c.error};
    EXPECT_EQ(testutil::RaisedNumber([&] { FinishOutputWith(calls.Calls(), out); }), c.number) << c.error;
    EXPECT_FALSE(IsOpen(out.file.handle)) << "closed all the same";
    const bool replaced = c.error == 0 && c.cut;
    EXPECT_EQ(testutil::ReadFile(bulletin), replaced ? "today" : c.in_place && c.cut ? "today" : "yesterday");
    size_t names = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path)) ++names;
    EXPECT_EQ(names, 1u) << "the new file was left beside the bulletin";
  }
}

}  // namespace
}  // namespace host
