// SPDX-License-Identifier: MIT
#include "nadro/failure.h"

#include <gtest/gtest.h>

#include <string>

#include "nadro/run.h"
#include "nadro/choreography.h"
#include "testutil.h"

namespace nadro {
namespace {

using testutil::Padded;
using testutil::PcWithCursor;
using testutil::RowText;


TEST(FailureMessage, CommandLineNumbersClearTheScreenAndLeaveThreeRows) {
  for (int32_t number : {52, 53, 64, 68, 76}) {
    machine::Pc pc = PcWithCursor(17, 33, '#', 0x4B);
    WriteFailureMessage(pc, number);
    EXPECT_EQ(RowText(pc, 1), Padded("")) << number;
    EXPECT_EQ(RowText(pc, 2), Padded("              Error on command line!"));
    EXPECT_EQ(RowText(pc, 3), Padded("     Please check your path and filename........"));
    for (int row = 4; row <= 25; ++row) EXPECT_EQ(RowText(pc, row), Padded("")) << row;
    EXPECT_EQ(pc.cursor_row, 4);
    EXPECT_EQ(pc.cursor_col, 1);
  }
}

TEST(FailureMessage, OtherNumbersWriteTheNumberedLineAtTheCursor) {
  machine::Pc pc = PcWithCursor(10, 1, '#', 0x4B);
  WriteFailureMessage(pc, 75);
  EXPECT_EQ(RowText(pc, 9), std::string(80, '#'));
  EXPECT_EQ(RowText(pc, 10), Padded("Error  75  has occured...please check setup.", '#'));
  EXPECT_EQ(machine::ActiveScreen(pc)[(9 * 80) * 2 + 1], 0x07) << "in attribute 07h";
  EXPECT_EQ(machine::ActiveScreen(pc)[(9 * 80 + 60) * 2 + 1], 0x4B) << "the rest of the row stays";
  EXPECT_EQ(pc.cursor_row, 11);
}

TEST(FailureMessage, OnRow24TheMessageEndsOnRow23AndTheWindowsMoveUp) {
  machine::Pc pc = PcWithCursor(24, 1);
  ScanWindows windows;
  OpenScanWindows(pc, windows, "PV.LOG");
  machine::Pc before = pc;
  WriteFailureMessage(pc, 6);
  for (int row = 1; row <= 22; ++row) EXPECT_EQ(RowText(pc, row), RowText(before, row + 1)) << row;
  const std::string message = "Error  6  has occured...please check setup.";
  std::string edge;  // what the message leaves of window 1's bottom edge
  for (size_t col = message.size() + 1; col < 80; ++col) edge += "═";
  EXPECT_EQ(RowText(pc, 23), message + edge + "╝");
  EXPECT_EQ(RowText(pc, 24), Padded(""));
  EXPECT_EQ(RowText(pc, 25), RowText(before, 25)) << "row 25 does not move";
  EXPECT_EQ(pc.cursor_row, 24);
}

TEST(FailureMessage, RedirectedTheScreenIsClearedAndTheLinesGoOut) {
  machine::Pc pc = PcWithCursor(5, 1, '#');
  pc.stdout_is_console = false;
  WriteFailureMessage(pc, 53);
  EXPECT_EQ(pc.stdout_bytes,
            " \r\n              Error on command line!\r\n     Please check your path and filename........\r\n");
  EXPECT_EQ(RowText(pc, 1), Padded(""));

  machine::Pc numbered = PcWithCursor(5, 1, '#');
  numbered.stdout_is_console = false;
  WriteFailureMessage(numbered, 61);
  EXPECT_EQ(numbered.stdout_bytes, "Error  61  has occured...please check setup.\r\n");
  EXPECT_EQ(RowText(numbered, 5), std::string(80, '#'));
}

TEST(FatalReport, NamesTheMessageModuleAndPlace) {
  machine::Pc pc = PcWithCursor(1, 1);
  pc.stdout_is_console = false;
  WriteFatalReport(pc, machine::Error{7, machine::Module::kWindow, 0x0001ABCD}, false);
  EXPECT_EQ(pc.stdout_bytes, "\r\nOut of memory in module Q4WIND   at address 0001:ABCD\r\n");
  EXPECT_FALSE(pc.wait_for_key_at_end);

  machine::Pc asking = PcWithCursor(1, 1);
  asking.stdout_is_console = false;
  WriteFatalReport(asking, machine::Error{300}, true);
  EXPECT_EQ(asking.stdout_bytes,
            "\r\nUnprintable error in module NADRO    at address 0000:0000\r\n\r\nHit any key to return to system");
  EXPECT_TRUE(asking.wait_for_key_at_end);
  EXPECT_EQ(ExitStatusOf(machine::Error{300}), 255);
  EXPECT_EQ(ExitStatusOf(machine::Error{7}), 7);
  EXPECT_EQ(ExitStatusOf(machine::SignalFailure(15)), 143);
}

TEST(FailureHandler, RunEndsWithTheNumberAsExitStatus) {
  testutil::TempDir dir;
  testutil::ChangeDir in(dir.path);
  machine::Pc pc = PcWithCursor(3, 1);
  EXPECT_EQ(RunNadro("no-such.log", pc), 53);
  EXPECT_EQ(RowText(pc, 2), Padded("              Error on command line!"));
  EXPECT_FALSE(testutil::Exists(dir / "nadro.bbs"));
}

}  // namespace
}  // namespace nadro
