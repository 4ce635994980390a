// SPDX-License-Identifier: MIT
#include "nadro/run.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/testutil.h"

namespace nadro {
namespace {

using testutil::Padded;
using testutil::PcWithCursor;
using testutil::RowText;

using testutil::kUsageLines;

TEST(CommandLine, RuleTakesTheWholeTailUpperCasedWithoutLeadingBlanks) {
  struct Case {
    std::string tail;
    std::string path;
  };
  const Case cases[] = {
      {"", ""},
      {"    ", ""},
      {"  c:\\db\\pv.log", "C:\\DB\\PV.LOG"},
      {" a b ", "A B "},                             // no splitting, trailing blank kept
      {"\tpv.log", "\tPV.LOG"},                      // a tab is not skipped
      {"pv.log\rjunk", "PV.LOG"},                    // the tail ends at its CR
      {std::string("pv\0log", 6), "PV"},             // or at a NUL
      {"\xe4ngstr\xf6m.log", "\xe4NGSTR\xf6M.LOG"},  // only a-z change
  };
  for (const Case& c : cases) EXPECT_EQ(LogPathFrom(c.tail), c.path) << c.tail;
}

TEST(CommandLine, TailJoinsTheArgumentsWithOneBlank) {
  const char* argv[] = {"nadro", "  a", "b ", ""};
  EXPECT_EQ(CommandTail(4, argv), "  a b  ");
  EXPECT_EQ(CommandTail(1, argv), "");
}

TEST(Usage, WrittenAtTheCursorRowAndNothingElseHappens) {
  testutil::TempDir dir;
  testutil::ChangeDir in(dir.path);
  machine::Pc pc = PcWithCursor(5, 1, '.');
  EXPECT_EQ(RunNadro("   ", pc), 0);
  EXPECT_EQ(RowText(pc, 4), std::string(80, '.'));
  // Console text leaves the rest of its row as it was.
  EXPECT_EQ(RowText(pc, 5), Padded(" ", '.'));
  EXPECT_EQ(RowText(pc, 6), Padded(kUsageLines[1], '.'));
  EXPECT_EQ(RowText(pc, 7), Padded(kUsageLines[2], '.'));
  EXPECT_EQ(RowText(pc, 8), std::string(80, '.'));
  EXPECT_EQ(pc.cursor_row, 8);
  EXPECT_EQ(pc.cursor_col, 1);
  EXPECT_FALSE(testutil::Exists(dir / "nadro.bbs"));
}

TEST(Usage, StartedOnRow25TheLinesEndOnRows21To23) {
  machine::Pc pc = PcWithCursor(25, 1, '.');
  machine::ActiveScreen(pc)[24 * 160] = 'Z';
  EXPECT_EQ(RunNadro("", pc), 0);
  EXPECT_EQ(RowText(pc, 20), std::string(80, '.'));
  // Each line was written on row 24, which the scrolls leave blank.
  EXPECT_EQ(RowText(pc, 21), Padded(" "));
  EXPECT_EQ(RowText(pc, 22), Padded(kUsageLines[1]));
  EXPECT_EQ(RowText(pc, 23), Padded(kUsageLines[2]));
  EXPECT_EQ(RowText(pc, 24), Padded(""));
  EXPECT_EQ(RowText(pc, 25), "Z" + std::string(79, '.'));
  EXPECT_EQ(pc.cursor_row, 24);
  EXPECT_EQ(pc.cursor_col, 1);
}

TEST(Usage, RedirectedGoesToStandardOutputWithCrLf) {
  machine::Pc pc = PcWithCursor(5, 1, '.');
  pc.stdout_is_console = false;
  EXPECT_EQ(RunNadro("", pc), 0);
  EXPECT_EQ(pc.stdout_bytes, testutil::kUsage);
  EXPECT_EQ(RowText(pc, 5), std::string(80, '.'));
}

}  // namespace
}  // namespace nadro
