// End-to-end tests: the built nadro in a temporary directory, with no terminal.
#include <gtest/gtest.h>

#include <string>

#include "testutil.h"

namespace {

using testutil::RunProcess;
using testutil::TempDir;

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

TEST(EndToEnd, SampleLogRunsToTheEnd) {
  TempDir dir;
  const auto result = RunProcess({kBinary, kSource + "/examples/pv.log"}, dir.path);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
}

}  // namespace
