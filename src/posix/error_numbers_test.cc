// SPDX-License-Identifier: MIT
#include "host/error_numbers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/files.h"
#include "host/refusal.h"
#include "kit/testutil.h"
#include "machine/error.h"

namespace host {
namespace {

// Each host condition provoked for real through the opens, the number it
// becomes and the error it carries seen: a wrong row of the table shows here,
// where a copy of the table would copy it.
TEST(ErrorNumberFor, EachConditionProvokedGivesItsNumber) {
  testutil::TempDir dir;
  testutil::ChangeDir in(dir.path);
  testutil::WriteFile(dir / "afile", "x");
  ASSERT_EQ(mkdir((dir / "adir").c_str(), 0755), 0);
  ASSERT_EQ(symlink("loop", (dir / "loop").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  const struct {
    const char* what;
    std::string log;  // opened for reading
    int32_t number;
    int error;  // the system's error carried, 0: a rule's refusal
  } cases[] = {
      {"a missing file", "missing.log", machine::kFileNotFound, ENOENT},
      {"a file where a directory must be", "afile/pv.log", machine::kPathNotFound, 0},
      {"a directory as the log", "adir", machine::kPathFileAccessError, EISDIR},
      {"a link to itself", "loop", machine::kPathNotFound, ELOOP},
  };
  for (const auto& c : cases) {
    machine::Error got;
    try {
      OpenFile file = OpenForReading(c.log);
      Close(file);
      ADD_FAILURE() << c.what << ": opened";
      continue;
    } catch (const machine::Error& failure) {
      got = failure;
    }
    EXPECT_EQ(got.number, c.number) << c.what;
    if (c.error != 0) {
      EXPECT_EQ(got.host_error, c.error) << c.what << ": " << HostErrorText(got.host_error);
    }
  }
  // A file the run may not read (root may read any).
  testutil::WriteFile(dir / "secret.log", "x");
  ASSERT_EQ(chmod((dir / "secret.log").c_str(), 0), 0);
  if (geteuid() != 0) {
    EXPECT_EQ(testutil::RaisedNumber([] { OpenForReading("secret.log"); }), machine::kPathFileAccessError);
  }
  // Opened for writing: a FIFO where the bulletin must be (no reader: ENXIO
  // to the system) is the rule's refusal, never an open that waits.
  const int fd = open((dir / "fifo").c_str(), O_WRONLY | O_NONBLOCK);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(errno, ENXIO);
  EXPECT_EQ(ErrorNumberFor(ENXIO, Access::kOpenWrite), machine::kDeviceUnavailable);
  // The refusals the opens here cannot provoke keep their table's numbers:
  // what the write of a full disk, a quota, a read-only file system and no
  // free handle give (a failing disk and a full one are provoked by the
  // bad-input tests, through the program).
  EXPECT_EQ(ErrorNumberFor(ENOSPC, Access::kWriteData), machine::kDiskFull);
  EXPECT_EQ(ErrorNumberFor(EDQUOT, Access::kWriteData), machine::kDiskFull);
  EXPECT_EQ(ErrorNumberFor(EROFS, Access::kWriteData), machine::kPermissionDenied);
  EXPECT_EQ(ErrorNumberFor(EMFILE, Access::kOpenWrite), machine::kTooManyFiles);
  EXPECT_EQ(ErrorNumberFor(EMFILE, Access::kOpenRead), machine::kFileNotFound);
  EXPECT_EQ(ErrorNumberFor(ENAMETOOLONG, Access::kOpenRead), machine::kBadFileName);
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
