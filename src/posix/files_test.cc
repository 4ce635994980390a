// SPDX-License-Identifier: MIT
#include "host/files.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/testutil.h"

namespace host {
namespace {

using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

TEST(WriteBlock, FormerContentsStayUntilTheFirstBlockIsWrittenOut) {
  TempDir dir;
  testutil::ChangeDir in(dir.path);
  WriteFile(dir / "NADRO.BBS", std::string(2000, 'o'));  // an older setup's upper-case name is reused
  OutputFile out{OpenForWriting("nadro.bbs", "nadro.bbs", OpenFile{}), false};
  EXPECT_EQ(ReadFile(dir / "NADRO.BBS"), std::string(2000, 'o')) << "nothing reaches the file at the open";
  WriteBlock(out, "first", 5);
  EXPECT_EQ(ReadFile(dir / "NADRO.BBS"), "first") << "the old bytes cut";
  WriteBlock(out, " second", 7);
  Close(out.file);
  EXPECT_EQ(ReadFile(dir / "NADRO.BBS"), "first second");
  EXPECT_FALSE(testutil::Exists(dir / "nadro.bbs")) << "no second file";
  WriteBlock(out, "late", 4);  // closed: nothing happens
}

}  // namespace
}  // namespace host
