// SPDX-License-Identifier: MIT
#include "host/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kit/testutil.h"

namespace host {
namespace {

using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

// The names in `dir`, sorted: what a run left there.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(BulletinFile, YesterdaysStaysWholeUntilTodaysReplacesItInOneStep) {
  TempDir dir;
  testutil::ChangeDir in(dir.path);
  WriteFile(dir / "NADRO.BBS", std::string(2000, 'o'));  // an older setup's upper-case name is reused
  ASSERT_EQ(chmod((dir / "NADRO.BBS").c_str(), 0640), 0);
  const int reader = open((dir / "NADRO.BBS").c_str(), O_RDONLY);  // the BBS showing it to a caller
  ASSERT_GE(reader, 0);
  OutputFile out = OpenForWriting("nadro.bbs", "nadro.bbs", OpenFile{});
  EXPECT_FALSE(out.in_place);
  WriteBlock(out, "first", 5);
  WriteBlock(out, " second", 7);
  EXPECT_EQ(ReadFile(dir / "NADRO.BBS"), std::string(2000, 'o')) << "nothing reaches yesterday's before the rename";
  FinishOutput(out);
  EXPECT_EQ(ReadFile(dir / "NADRO.BBS"), "first second");
  EXPECT_EQ(Names(dir.path), std::vector<std::string>{"NADRO.BBS"}) << "no second file, no new file left";
  struct stat st {};
  ASSERT_EQ(stat((dir / "NADRO.BBS").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "yesterday's permission bits";
  char old[8] = {};
  EXPECT_EQ(pread(reader, old, 5, 0), 5);
  EXPECT_EQ(std::string(old), "ooooo") << "a reader that had it open still reads yesterday's, whole";
  close(reader);
  WriteBlock(out, "late", 4);  // finished: nothing happens
  EXPECT_EQ(ReadFile(dir / "NADRO.BBS"), "first second");
}

TEST(BulletinFile, ADroppedBulletinLeavesYesterdaysOrNone) {
  for (const bool yesterday : {true, false}) {
    SCOPED_TRACE(yesterday ? "yesterday's bulletin there" : "none there");
    TempDir dir;
    testutil::ChangeDir in(dir.path);
    if (yesterday) WriteFile(dir / "nadro.bbs", "yesterday");
    OutputFile out = OpenForWriting("nadro.bbs", "nadro.bbs", OpenFile{});
    WriteBlock(out, "half of tod", 11);
    CloseOutput(out);  // the end of a run that failed
    EXPECT_EQ(Names(dir.path), yesterday ? std::vector<std::string>{"nadro.bbs"} : std::vector<std::string>{});
    if (yesterday) {
      EXPECT_EQ(ReadFile(dir / "nadro.bbs"), "yesterday");
    }
  }
}

// A new file that nothing was written to replaces nothing.
TEST(BulletinFile, ANewFileWithNothingInItReplacesNothing) {
  TempDir dir;
  testutil::ChangeDir in(dir.path);
  WriteFile(dir / "nadro.bbs", "yesterday");
  OutputFile out = OpenForWriting("nadro.bbs", "nadro.bbs", OpenFile{});
  FinishOutput(out);
  EXPECT_EQ(ReadFile(dir / "nadro.bbs"), "yesterday");
  EXPECT_EQ(Names(dir.path), std::vector<std::string>{"nadro.bbs"});
}

TEST(BulletinFile, ANewBulletinHasTheUmasksBitsAndAppearsOnlyWhole) {
  TempDir dir;
  testutil::ChangeDir in(dir.path);
  const mode_t mask = umask(027);
  OutputFile out = OpenForWriting("nadro.bbs", "nadro.bbs", OpenFile{});
  WriteBlock(out, "today", 5);
  EXPECT_FALSE(testutil::Exists(dir / "nadro.bbs")) << "no bulletin before it is whole";
  FinishOutput(out);
  umask(mask);
  struct stat st {};
  ASSERT_EQ(stat((dir / "nadro.bbs").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(dir / "nadro.bbs"), "today");
}

// The sysop's own link to a bulletin kept elsewhere stays a link: the new
// file is made beside the file it leads to.
TEST(BulletinFile, AnOwnLinkToTheBulletinStaysALink) {
  TempDir dir;
  testutil::ChangeDir in(dir.path);
  ASSERT_EQ(mkdir((dir / "real").c_str(), 0755), 0);
  WriteFile(dir / "real/nadro.bbs", "yesterday");
  ASSERT_EQ(symlink("real/nadro.bbs", (dir / "nadro.bbs").c_str()), 0);
  OutputFile out = OpenForWriting("nadro.bbs", "nadro.bbs", OpenFile{});
  WriteBlock(out, "today", 5);
  FinishOutput(out);
  struct stat st {};
  ASSERT_EQ(lstat((dir / "nadro.bbs").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
  EXPECT_EQ(ReadFile(dir / "real/nadro.bbs"), "today");
  EXPECT_EQ(Names(dir / "real"), std::vector<std::string>{"nadro.bbs"});
}

// What stands there is judged again just before the rename: a bulletin that
// became a directory meanwhile is refused, and yesterday's (here: the
// directory) is left as it is, the new file gone.
TEST(BulletinFile, WhatStandsThereIsJudgedAgainBeforeTheRename) {
  TempDir dir;
  testutil::ChangeDir in(dir.path);
  WriteFile(dir / "nadro.bbs", "yesterday");
  OutputFile out = OpenForWriting("nadro.bbs", "nadro.bbs", OpenFile{});
  WriteBlock(out, "today", 5);
  ASSERT_EQ(unlink((dir / "nadro.bbs").c_str()), 0);
  ASSERT_EQ(mkdir((dir / "nadro.bbs").c_str(), 0755), 0);
  EXPECT_EQ(testutil::RaisedNumber([&] { FinishOutput(out); }), machine::kPathFileAccessError);
  EXPECT_EQ(Names(dir.path), std::vector<std::string>{"nadro.bbs"});
  EXPECT_FALSE(IsOpen(out.file.handle));
}

}  // namespace
}  // namespace host
