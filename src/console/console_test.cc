// SPDX-License-Identifier: MIT
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/testutil.h"
#include "screen/screen.h"

namespace console {
namespace {

using testutil::Padded;
using testutil::PcWithCursor;
using testutil::RowText;

using testutil::AttrAt;

// The text has 85 characters, more than any row holds, but it starts in column 1 and so fills row
// 3 before the last five go to row 4. The dots that fill the screen show which cells were left
// alone.
TEST(Console, TextWrapsPastColumn80AndGoesOnInTheNextRow) {
  machine::Pc pc = PcWithCursor(3, 1, '.');
  ConsoleText(pc, std::string(80, 'a') + "bcdef");
  EXPECT_EQ(RowText(pc, 3), std::string(80, 'a'));
  EXPECT_EQ(RowText(pc, 4), "bcdef" + std::string(75, '.'));
  EXPECT_EQ(pc.cursor_row, 4);
  EXPECT_EQ(pc.cursor_col, 6);
  EXPECT_EQ(AttrAt(pc, 4, 5), 0x07);
}

// From column 70 there are 80 - 70 + 1 = 11 columns left. A text of 12 moves down whole instead of
// being split, and row 3 keeps its dots.
TEST(Console, TextThatDoesNotFitTheRestOfTheRowBeginsOnTheNext) {
  machine::Pc pc = PcWithCursor(3, 70, '.');
  ConsoleText(pc, "twelve chars");  // 12 > 11 columns left
  EXPECT_EQ(RowText(pc, 3), std::string(80, '.'));
  EXPECT_EQ(RowText(pc, 4).substr(0, 13), "twelve chars.");
  EXPECT_EQ(pc.cursor_col, 13);

  machine::Pc exact = PcWithCursor(3, 70, '.');
  ConsoleText(exact, "eleven char");  // fills columns 70 to 80 exactly
  EXPECT_EQ(RowText(exact, 3).substr(69), "eleven char");
  EXPECT_EQ(exact.cursor_row, 3);
  // The full row left the cursor on row 3, with the move down still pending. The line end must use
  // up that move, not add a second one.
  ConsoleLine(exact, "");
  EXPECT_EQ(exact.cursor_row, 4) << "a line end after a full row moves one row only";
  EXPECT_EQ(exact.cursor_col, 1);
}

TEST(Console, LineEndOnRow24ScrollsRows1To24AndLeavesRow25) {
  machine::Pc pc = PcWithCursor(24, 1, '.');
  machine::VideoMemory& cells = machine::ActiveScreen(pc);
  // A cell is two bytes, character then attribute, so row 2 begins at 80 * 2.
  cells[0] = 'T';                       // row 1 scrolls away
  cells[80 * 2] = 'S';                  // row 2 becomes row 1
  cells[machine::CellAt(25, 1)] = 'Z';  // row 25 stays
  ConsoleLine(pc, "last");
  EXPECT_EQ(RowText(pc, 1), "S" + std::string(79, '.'));
  // The text was written on row 24 first, and the line end then carried it up to row 23.
  EXPECT_EQ(RowText(pc, 23), "last" + std::string(76, '.'));
  EXPECT_EQ(RowText(pc, 24), Padded(""));
  EXPECT_EQ(AttrAt(pc, 24, 1), 0x07);
  EXPECT_EQ(RowText(pc, 25), "Z" + std::string(79, '.'));
  EXPECT_EQ(pc.cursor_row, 24);
  EXPECT_EQ(pc.cursor_col, 1);
}

TEST(Console, WrapOnRow24Scrolls) {
  // "ab" fills columns 79 and 80 without scrolling; only the next character forces the scroll.
  machine::Pc pc = PcWithCursor(24, 79, '.');
  ConsoleText(pc, "ab");
  ConsoleText(pc, "c");  // does not fit behind column 80
  EXPECT_EQ(RowText(pc, 23).substr(78), "ab");
  EXPECT_EQ(RowText(pc, 24), Padded("c"));
  EXPECT_EQ(RowText(pc, 25), std::string(80, '.'));
}

// The first write moves the rows up by one, so the text lands on row 24 in the old column: six
// blanks, then x in column 7. Row 25 stays as it was. A second move would push the R off row 1.
TEST(Console, StartOnRow25MovesRowsUpAtTheFirstOperationOnly) {
  machine::Pc pc = PcWithCursor(25, 7, '.');
  machine::ActiveScreen(pc)[80 * 2] = 'R';  // row 2
  ConsoleText(pc, "x");
  EXPECT_EQ(RowText(pc, 1).substr(0, 1), "R");
  EXPECT_EQ(RowText(pc, 24), Padded("      x"));
  EXPECT_EQ(RowText(pc, 25), std::string(80, '.'));
  ConsoleText(pc, "y");
  EXPECT_EQ(RowText(pc, 1).substr(0, 1), "R") << "the start-up step runs once";
  EXPECT_EQ(RowText(pc, 24), Padded("      xy"));
}

TEST(Console, ClearBlanksAll25RowsAndHomesTheCursor) {
  // The fill has its own character and attribute, so a clear that reset only one of them would
  // fail.
  machine::Pc pc = PcWithCursor(12, 40, '#', 0x4E);
  ConsoleClear(pc);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(RowText(pc, row), Padded("")) << row;
  EXPECT_EQ(AttrAt(pc, 25, 80), 0x07);
  EXPECT_EQ(pc.cursor_row, 1);
  EXPECT_EQ(pc.cursor_col, 1);
}

TEST(Console, RedirectedOutputGetsTheBytesWithCrLfAndTheScreenStays) {
  // Row 25 is the start where a screen write would first move the rows up, so unchanged rows show
  // that this step is skipped too.
  machine::Pc pc = PcWithCursor(25, 1, '.');
  pc.stdout_is_console = false;
  ConsoleText(pc, "Error ");
  ConsoleLine(pc, std::string(100, 'x'));
  EXPECT_EQ(pc.stdout_bytes, "Error " + std::string(100, 'x') + "\r\n");
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(RowText(pc, row), std::string(80, '.'));

  ConsoleClear(pc);  // a clear always works on the screen
  EXPECT_EQ(RowText(pc, 25), Padded(""));
}

TEST(Console, ConsoleTextInModeSevenWritesTheMonochromeScreen) {
  machine::Pc pc = PcWithCursor(1, 1, '.');
  pc.video_mode = 7;
  ConsoleText(pc, "m");
  EXPECT_EQ(pc.mono[0], 'm');
  EXPECT_EQ(pc.colour[0], '.');
}

// The cell read leaves the cursor where the console's next text goes.
TEST(Console, TextAfterACellReadGoesWhereTheCursorStood) {
  machine::Pc pc = PcWithCursor(10, 4, '.');
  // The cell read is far from the cursor, so a read that left the cursor there would put the text
  // on row 20.
  screen::ReadCellAttribute(pc, 20, 60);
  ConsoleText(pc, "here");
  EXPECT_EQ(RowText(pc, 10).substr(0, 8), "...here.");
}

}  // namespace
}  // namespace console
