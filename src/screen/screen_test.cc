// SPDX-License-Identifier: MIT
#include "screen/screen.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "kit/testutil.h"
#include "machine/error.h"

namespace screen {
namespace {

using testutil::PcWithCursor;
using testutil::RowText;

using testutil::AttrAt;
using testutil::CharAt;

// Cell (1, 80) is at offset 158, so B lands at 160, the first cell of row 2: FastPrint steps two
// bytes a character and has no notion of a row's end.
TEST(FastPrint, WritesConsecutiveCellsIntoTheNextRowWithTheLowByte) {
  machine::Pc pc = PcWithCursor(1, 1, '.');
  FastPrint(pc, "AB", 1, 80, 282);  // 282 = 256 + 26
  EXPECT_EQ(CharAt(pc.colour, 1, 80), 'A');
  EXPECT_EQ(AttrAt(pc.colour, 1, 80), 26);
  EXPECT_EQ(CharAt(pc.colour, 2, 1), 'B');
  EXPECT_EQ(AttrAt(pc.colour, 2, 1), 26);
  EXPECT_EQ(CharAt(pc.colour, 2, 2), '.');

  FastPrint(pc, "\x01\x0d\x0a", 5, 5, 7);  // control codes are characters too
  // The four dots before the text take one byte each and the three glyphs three bytes each in
  // UTF-8, so substr(4, 9) cuts out exactly the glyphs.
  EXPECT_EQ(RowText(pc, 5).substr(4, 9), "☺♪◙");
  EXPECT_EQ(pc.cursor_row, 1) << "no cursor moves";
  EXPECT_FALSE(pc.console_started);
}

TEST(FastPrint, RowsAreAsLongAsTheColumnCountSays) {
  machine::Pc pc = testutil::PcWithCursor(1, 1, '.');
  pc.columns = 40;  // a 40-column mode: row 2 begins at the 41st cell
  FastPrint(pc, "AB", 2, 1, 26);
  // FastPrint works out cell 1 x 40 + 0 = 40, but RowText still cuts the memory into rows of 80,
  // so the text shows up in the middle of row 1.
  EXPECT_EQ(testutil::RowText(pc, 1), std::string(40, '.') + "AB" + std::string(38, '.'));
  EXPECT_EQ(pc.colour[40 * 2 + 1], 26);
  EXPECT_EQ(testutil::RowText(pc, 2), std::string(80, '.'));

  // Any row and column count: the offset wraps as a 16-bit word does.
  // (32766 x 65535) x 2 is 4 modulo 65536: the third cell.
  pc.columns = 65535;
  FastPrint(pc, "CD", 32767, 1, 26);
  EXPECT_EQ(testutil::RowText(pc, 1).substr(0, 4), "..CD");
}

TEST(FastPrint, EmptyTextAndCellsBeyondTheVideoMemoryChangeNothing) {
  machine::Pc pc = PcWithCursor(1, 1, '.');
  const machine::Pc before = pc;
  FastPrint(pc, "", 3, 3, 26);
  FastPrint(pc, "X", 26, 1, 26);  // past the 4000 bytes
  // Row 0 becomes 65535 as an unsigned word; 65535 x 80 x 2 cut to 16 bits is 65376, which
  // FastPrint's bounds test drops.
  FastPrint(pc, "Y", 0, 1, 26);   // a 16-bit offset that wraps far beyond them
  EXPECT_EQ(pc.colour, before.colour);
  EXPECT_EQ(pc.mono, before.mono);
  FastPrint(pc, "AB", 25, 80, 26);
  EXPECT_EQ(CharAt(pc.colour, 25, 80), 'A') << "the cell inside is written, the one after dropped";
}

TEST(FastPrint, AsksTheEquipmentWordWhileSaveAndRestoreAskTheMode) {
  machine::Pc pc = PcWithCursor(1, 1, '.');
  pc.video_mode = 7;
  // With mode and equipment in disagreement, each call shows which of the two it follows.
  pc.equipment = machine::kEquipmentColour80;
  FastPrint(pc, "c", 1, 1, 7);
  EXPECT_EQ(CharAt(pc.colour, 1, 1), 'c');
  EXPECT_EQ(CharAt(pc.mono, 1, 1), '.');
  std::array<uint8_t, kImageBytes> image{};
  SaveScreen(pc, image);
  EXPECT_EQ(image[0], '.') << "mode 7 saves the monochrome memory";

  pc.equipment = machine::kEquipmentMono80;
  FastPrint(pc, "m", 1, 2, 7);
  EXPECT_EQ(CharAt(pc.mono, 1, 2), 'm');
}

TEST(SaveRestore, RoundTripAndTheModes) {
  machine::Pc pc = PcWithCursor(1, 1, '.');
  std::array<uint8_t, kImageBytes> image{};
  SaveScreen(pc, image);
  // The screen has 2000 cells, so the last 1000 characters fall past its end; every cell has
  // changed before the restore.
  FastPrint(pc, std::string(3000, 'x'), 1, 1, 0x4E);
  RestoreScreen(pc, image);
  EXPECT_EQ(pc.colour, PcWithCursor(1, 1, '.').colour);

  // As signed bytes 128 and 255 are -128 and -1, so they pass the same `mode <= 3` test as 0 to 3.
  for (int mode : {0, 1, 2, 3, 128, 255}) {
    machine::Pc colour = PcWithCursor(1, 1, 'c');
    colour.video_mode = static_cast<uint8_t>(mode);
    std::array<uint8_t, kImageBytes> copy{};
    SaveScreen(colour, copy);
    EXPECT_EQ(copy[0], 'c') << mode;
  }
  for (int mode : {4, 5, 6, 8, 19, 127}) {
    machine::Pc graphics = PcWithCursor(1, 1, 'g');
    graphics.video_mode = static_cast<uint8_t>(mode);
    std::array<uint8_t, kImageBytes> untouched;
    // A filler unlike the 'g' on the screen: a copy in either direction would change the byte
    // checked below.
    untouched.fill(0xAA);
    SaveScreen(graphics, untouched);
    EXPECT_EQ(untouched[0], 0xAA) << mode;
    RestoreScreen(graphics, untouched);
    EXPECT_EQ(CharAt(graphics.colour, 1, 1), 'g') << mode;
  }
}

int ErrorOf(machine::Pc& pc, int16_t row, int16_t col) {
  return testutil::RaisedNumber([&] { ReadCellAttribute(pc, row, col); });
}

TEST(ReadCellAttribute, TheCornersAndJustOutside) {
  // The console cursor is on row 10, so the start-up step in the first read scrolls nothing and
  // both attributes stay in their corners.
  machine::Pc pc = PcWithCursor(10, 5, ' ', 0x1F);
  machine::ActiveScreen(pc)[1] = 0x70;
  machine::ActiveScreen(pc)[3999] = 0x8C;
  EXPECT_EQ(ReadCellAttribute(pc, 1, 1), 0x70);
  EXPECT_EQ(ReadCellAttribute(pc, 25, 80), 0x8C);
  for (auto [row, col] : {std::pair<int16_t, int16_t>{0, 1}, {26, 1}, {1, 0}, {1, 81}}) {
    // The cursor is on row 25, where a start-up step would scroll; the range test in
    // ReadCellAttribute raises before that step is reached.
    machine::Pc fresh = PcWithCursor(25, 5);
    EXPECT_EQ(ErrorOf(fresh, row, col), machine::kIllegalFunctionCall) << row << "," << col;
    EXPECT_FALSE(fresh.console_started) << "nothing is read or moved";
    EXPECT_EQ(fresh.cursor_shape, 0x0607);
  }
}

TEST(ReadCellAttribute, TheFirstReadTakesTheRow25StartUpStepOnce) {
  machine::Pc pc = PcWithCursor(25, 7, '.');
  machine::VideoMemory& cells = machine::ActiveScreen(pc);
  cells[machine::CellAt(2, 10) + 1] = 0x42;  // (2, 10) moves up to (1, 10)
  cells[machine::CellAt(25, 1)] = 'Z';       // row 25 stays
  EXPECT_EQ(ReadCellAttribute(pc, 1, 10), 0x42) << "the read sees the moved contents";
  EXPECT_EQ(RowText(pc, 24), std::string(80, ' '));
  EXPECT_EQ(AttrAt(cells, 24, 1), 0x07);
  EXPECT_EQ(CharAt(cells, 25, 1), 'Z');
  // The scroll took the console cursor from row 25 to 24 along with the text, and the read puts
  // the hardware cursor back there.
  EXPECT_EQ(pc.hw_cursor_row, 24);
  EXPECT_EQ(pc.hw_cursor_col, 7);
  EXPECT_TRUE(machine::CursorHidden(pc.cursor_shape));

  cells[machine::CellAt(2, 10)] = 'K';
  ReadCellAttribute(pc, 3, 3);
  EXPECT_EQ(CharAt(cells, 2, 10), 'K') << "a second read scrolls nothing";
}

TEST(ReadCellAttribute, LeavesTheHiddenCursorWhereTheNextMessageGoes) {
  machine::Pc pc = PcWithCursor(10, 4, '.');
  // The read moves the hardware cursor to (20, 60) and then back to the console's own position,
  // (10, 4).
  ReadCellAttribute(pc, 20, 60);
  EXPECT_EQ(pc.hw_cursor_row, 10);
  EXPECT_EQ(pc.hw_cursor_col, 4);
  EXPECT_TRUE(machine::CursorHidden(pc.cursor_shape));
  EXPECT_EQ(RowText(pc, 1), std::string(80, '.')) << "no scroll from row 10";
  EXPECT_EQ(pc.cursor_row, 10) << "the console's next text goes where it stood";
  EXPECT_EQ(pc.cursor_col, 4);
}

}  // namespace
}  // namespace screen
