// End-to-end tests: the built nadro in a temporary directory, with no terminal.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "testutil.h"

namespace {

using testutil::Exists;
using testutil::ReadFile;
using testutil::RunProcess;
using testutil::TempDir;
using testutil::WriteFile;

const std::string kBinary = NADRO_BINARY;
const std::string kSource = NADRO_SOURCE_DIR;

const std::string kUsage =
    " \r\n"
    " Nadro - Needs path and file name of Palvane's log file.\r\n"
    "            Example :  NADRO C:\\DB\\PV.LOG\r\n";

TEST(EndToEnd, NoArgumentOrBlanksWriteTheUsageAndCreateNothing) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{kBinary}, {kBinary, "   "}, {kBinary, " ", " "}}) {
    TempDir dir;
    const auto result = RunProcess(args, dir.path);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kUsage);
    EXPECT_FALSE(testutil::Exists(dir / "nadro.bbs"));
  }
}

TEST(EndToEnd, SampleLogGivesTheCommittedBulletin) {
  TempDir dir;
  const auto result = RunProcess({kBinary, kSource + "/examples/pv.log"}, dir.path);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(ReadFile(dir / "nadro.bbs"), ReadFile(kSource + "/examples/pv.expected.bbs"));
}

TEST(EndToEnd, EmptyLogGivesThe879ByteBulletin) {
  TempDir dir;
  WriteFile(dir / "empty.log", "");
  EXPECT_EQ(RunProcess({kBinary, "empty.log"}, dir.path).status, 0);
  const std::string bytes = ReadFile(dir / "nadro.bbs");
  EXPECT_EQ(bytes.size(), 879u);
  EXPECT_EQ(bytes.substr(0, 7), "@CLS@\r\n");
}

TEST(EndToEnd, ALongerExistingBulletinKeepsNoneOfItsOldBytes) {
  TempDir dir;
  WriteFile(dir / "empty.log", "");
  WriteFile(dir / "nadro.bbs", std::string(5000, 'X'));
  EXPECT_EQ(RunProcess({kBinary, "empty.log"}, dir.path).status, 0);
  const std::string bytes = ReadFile(dir / "nadro.bbs");
  EXPECT_EQ(bytes.size(), 879u);
  EXPECT_EQ(bytes.find('X'), std::string::npos);
}

TEST(EndToEnd, ALogThatCannotBeOpenedLeavesTheBulletinAlone) {
  TempDir dir;
  EXPECT_EQ(RunProcess({kBinary, "missing.log"}, dir.path).status, 53);
  EXPECT_FALSE(Exists(dir / "nadro.bbs"));
  WriteFile(dir / "nadro.bbs", "yesterday");
  EXPECT_EQ(RunProcess({kBinary, "missing.log"}, dir.path).status, 53);
  EXPECT_EQ(ReadFile(dir / "nadro.bbs"), "yesterday");
}

TEST(EndToEnd, AFailureDuringTheScanLeavesABulletinOfLengthZero) {
  TempDir dir;
  WriteFile(dir / "pv.log", "#2 messages were tossed\r\n#1E39 messages were tossed\r\n");
  WriteFile(dir / "nadro.bbs", "yesterday");
  EXPECT_EQ(RunProcess({kBinary, "pv.log"}, dir.path).status, 6);
  EXPECT_EQ(ReadFile(dir / "nadro.bbs"), "");
}

TEST(EndToEnd, ABulletinThatCannotBeWrittenFailsWithItsNumber) {
  TempDir dir;
  WriteFile(dir / "empty.log", "");
  ASSERT_EQ(mkdir((dir / "nadro.bbs").c_str(), 0755), 0);
  EXPECT_EQ(RunProcess({kBinary, "empty.log"}, dir.path).status, 75);

  TempDir full;
  WriteFile(full / "empty.log", "");
  ASSERT_EQ(symlink("/dev/full", (full / "nadro.bbs").c_str()), 0);
  EXPECT_EQ(RunProcess({kBinary, "empty.log"}, full.path).status, 61);
}

}  // namespace
