// SPDX-License-Identifier: MIT
#include "nadro/failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "host/errno_numbers.h"
#include "nadro/choreography.h"
#include "nadro/run.h"
#include "testutil.h"

namespace nadro {
namespace {

using testutil::Padded;
using testutil::PcWithCursor;
using testutil::RowText;

// Every number of the command-line group must give the same screen. Since the message starts at
// row 1 after the clearing, the cursor's starting place has no effect.
TEST(FailureMessage, CommandLineNumbersClearTheScreenAndLeaveThreeRows) {
  for (int32_t number : {52, 53, 64, 68, 76}) {
    // A full screen and a cursor far from the top make a missing clear show up as leftover '#'
    // cells.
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

// Numbers outside the command-line group keep the screen: the row above the cursor stays filled,
// and the line overwrites only the cells it needs.
TEST(FailureMessage, OtherNumbersWriteTheNumberedLineAtTheCursor) {
  machine::Pc pc = PcWithCursor(10, 1, '#', 0x4B);
  WriteFailureMessage(pc, 75);
  EXPECT_EQ(RowText(pc, 9), std::string(80, '#'));
  // The number stands in its print form, " 75 ", between two blanks of the message, hence two
  // blanks on either side.
  EXPECT_EQ(RowText(pc, 10), Padded("Error  75  has occured...please check setup.", '#'));
  EXPECT_EQ(machine::ActiveScreen(pc)[machine::CellAt(10, 1) + 1], 0x07) << "in attribute 07h";
  // The message takes columns 1 to 44, so column 61 lies beyond it and keeps the attribute of the
  // fill.
  EXPECT_EQ(machine::ActiveScreen(pc)[machine::CellAt(10, 61) + 1], 0x4B) << "the rest of the row stays";
  EXPECT_EQ(pc.cursor_row, 11);
}

// The line end on row 24 scrolls rows 1 to 24 up by one, which carries the message to row 23 and
// leaves row 24 blank.
TEST(FailureMessage, OnRow24TheMessageEndsOnRow23AndTheWindowsMoveUp) {
  machine::Pc pc = PcWithCursor(24, 1);
  ScanWindows windows;
  OpenScanWindows(pc, windows, "PV.LOG");
  // Copied after the windows are drawn and before the message, so that each row can be compared
  // with the one that was below it.
  machine::Pc before = pc;
  WriteFailureMessage(pc, 6);
  for (int row = 1; row <= 22; ++row) EXPECT_EQ(RowText(pc, row), RowText(before, row + 1)) << row;
  const std::string message = "Error  6  has occured...please check setup.";
  std::string edge;  // what the message leaves of window 1's bottom edge
  // The message has 43 characters, so columns 44 to 79 give 36 edge pieces and the corner takes
  // column 80.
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
  EXPECT_EQ(pc.stdout_bytes, testutil::kCommandLineMessage);
  EXPECT_EQ(RowText(pc, 1), Padded(""));

  // A numbered failure leaves the screen alone when redirected: row 5, where the cursor stands,
  // keeps its fill.
  machine::Pc numbered = PcWithCursor(5, 1, '#');
  numbered.stdout_is_console = false;
  WriteFailureMessage(numbered, 61);
  EXPECT_EQ(numbered.stdout_bytes, testutil::Numbered(61));
  EXPECT_EQ(RowText(numbered, 5), std::string(80, '#'));
}

TEST(FatalReport, NamesTheMessageModuleAndPlace) {
  machine::Pc pc = PcWithCursor(1, 1);
  pc.stdout_is_console = false;
  // The place is printed as two halves of 16 bits, so 0x0001ABCD reads 0001:ABCD.
  WriteFatalReport(pc, machine::Error{7, machine::Module::kWindow, 0x0001ABCD}, false);
  EXPECT_EQ(pc.stdout_bytes, "\r\nOut of memory in module Q4WIND   at address 0001:ABCD\r\n");
  EXPECT_FALSE(pc.wait_for_key_at_end);

  // 300 has no text of its own, and an Error given only a number reports module NADRO and address
  // zero.
  machine::Pc asking = PcWithCursor(1, 1);
  asking.stdout_is_console = false;
  WriteFatalReport(asking, machine::Error{300}, true);
  EXPECT_EQ(asking.stdout_bytes,
            "\r\nUnprintable error in module NADRO    at address 0000:0000\r\n\r\nHit any key to return to system");
  // The report only sets the flag; FinishRun waits for the key after the output has been written.
  EXPECT_TRUE(asking.wait_for_key_at_end);
  // 300 does not fit a status of 1 to 255 and becomes 255, 7 passes unchanged, and signal 15 gives
  // 128 + 15 = 143.
  EXPECT_EQ(ExitStatusOf(machine::Error{300}), 255);
  EXPECT_EQ(ExitStatusOf(machine::Error{7}), 7);
  EXPECT_EQ(ExitStatusOf(machine::SignalFailure(15)), 143);
}

// The log is opened before the bulletin, so a missing log ends the run with 53 and no nadro.bbs is
// created.
TEST(FailureHandler, RunEndsWithTheNumberAsExitStatus) {
  testutil::TempDir dir;
  testutil::ChangeDir in(dir.path);
  machine::Pc pc = PcWithCursor(3, 1);
  EXPECT_EQ(RunNadro("no-such.log", pc), 53);
  EXPECT_EQ(RowText(pc, 2), Padded("              Error on command line!"));
  EXPECT_FALSE(testutil::Exists(dir / "nadro.bbs"));
}

// The sysop's line on standard error says why in words: the rule that
// refused, the host's error text, or what the scan met at which line.
TEST(ReasonLine, SaysTheNumberTheFileAndWhyInWords) {
  using machine::Rule;
  struct Case {
    machine::Error failure;
    FailurePlace place;
    bool fatal;
    std::string line;
  };
  const Case cases[] = {
      {{75, {}, 0, 0, 0, Rule::kForeignLink, 1001},
       {"/srv/bbs/nadro.bbs"},
       false,
       "nadro: error 75: /srv/bbs/nadro.bbs: a symbolic link owned by uid 1001, not followed\n"},
      {{75, {}, 0, 0, 0, Rule::kForeignFifo, 7},
       {"/srv/pv.log"},
       false,
       "nadro: error 75: /srv/pv.log: a FIFO owned by uid 7, not read\n"},
      {{75, {}, 0, 0, 0, Rule::kHardLinks, 3},
       {"/b/nadro.bbs"},
       false,
       "nadro: error 75: /b/nadro.bbs: a file with 3 hard links, not written through\n"},
      {{55, {}, 0, 0, 0, Rule::kSameFile},
       {"/b/nadro.bbs"},
       false,
       "nadro: error 55: /b/nadro.bbs: the log and the bulletin are one file\n"},
      // The host's own words for its error, whichever host it is.
      {{75, {}, 0, 0, EACCES},
       {"/srv/pv.log"},
       false,
       "nadro: error 75: /srv/pv.log: " + host::HostErrorText(EACCES) + "\n"},
      {{57, {}, 0, 0, EIO},
       {"/srv/pv.log", true, 12},
       false,
       "nadro: error 57: /srv/pv.log: " + host::HostErrorText(EIO) + "\n"},
      {{5},
       {"/srv/pv.log", true, 81734},
       false,
       "nadro: error 5: /srv/pv.log: a line of more than 32767 bytes at line 81734\n"},
      {{6}, {"/srv/pv.log", true, 2}, false, "nadro: error 6: /srv/pv.log: an overflow at line 2\n"},
      {{6}, {"/b/nadro.bbs"}, false, "nadro: error 6: /b/nadro.bbs: an overflow: a total too large for the bulletin\n"},
      {{64}, {"/srv/p*.log"}, false, "nadro: error 64: /srv/p*.log: Bad file name\n"},
      {{7}, {"/srv/pv.log", true, 9}, true, "nadro: error 7: /srv/pv.log: Out of memory at line 9 (fatal)\n"},
      // A name is the user's bytes: no control byte of it reaches a terminal.
      {{64}, {"/srv/pv\x1b[2J\a.log"}, false, "nadro: error 64: /srv/pv?[2J?.log: Bad file name\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReasonLine(c.failure, c.place, c.fatal), c.line);
  }
  // The fate alone chooses the words after the signal's name.
  EXPECT_EQ(SignalLine("SIGTERM", BulletinFate::kKept), "nadro: ended by SIGTERM; yesterday's bulletin kept\n");
  EXPECT_EQ(SignalLine("SIGHUP", BulletinFate::kCreatedEmpty), "nadro: ended by SIGHUP; no bulletin written\n");
  EXPECT_EQ(SignalLine("SIGINT", BulletinFate::kPartlyWritten),
            "nadro: ended by SIGINT; the bulletin was being written and is incomplete\n");
}

}  // namespace
}  // namespace nadro
