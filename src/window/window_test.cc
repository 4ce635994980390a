// SPDX-License-Identifier: MIT
#include "window/window.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/screen_text.h"
#include "kit/testutil.h"
#include "machine/error.h"

namespace window {
namespace {

using testutil::Legend;
using testutil::ScreenText;

// Turns attribute bytes into the letters of the right half of a ScreenText dump. The windows here
// use fore 15 on back 1, which is 1 x 16 + 15 = 0x1F, shown as w.
const Legend kLegend = {{7, '.'}, {120, 'b'}, {26, 't'}, {75, 's'}, {112, '#'}, {0, '0'}, {0x1F, 'w'}};

int ErrorOf(machine::Pc& pc, int16_t row, int16_t col, int16_t height, int16_t width, int16_t border, int16_t shadow,
            std::string_view title = "", int16_t title_pos = 0) {
  return testutil::RaisedNumber(
      [&] { DrawWindow(pc, row, col, height, width, 15, 1, border, shadow, title, title_pos); });
}

TEST(DrawWindow, EveryFrameStyle) {
  machine::Pc pc = machine::MakePc();
  for (int16_t style = 0; style <= 5; ++style) {
    // Windows 12 wide at a step of 13 leave one column between them: they start at 2, 15, 28, 41,
    // 54 and 67, and the last ends at 78.
    const auto col = static_cast<int16_t>(2 + 13 * style);
    // Border 9 is outside 1 to 5, so DrawFrame fills a blank area and DrawTitle puts S0 there
    // bare, at column 2 + (12 - 2) / 2 = 7.
    DrawWindow(pc, 2, col, 4, 12, 15, 1, style == 0 ? 9 : style, 0, "S" + std::to_string(style), 2);
  }
  EXPECT_EQ(
      ScreenText(pc.colour, kLegend, 1, 6),
      R"(                                                                                 ................................................................................
      S0      ┌──┤ S1 ├──┐ ╔══╡ S2 ╞══╗ ╒══╡ S3 ╞══╕ ╓──┤ S4 ├──╖ █▀▀▌ S5 ▐▀▀█   .wwwwwwwwwwww.wwwwwwwwwwww.wwwwwwwwwwww.wwwwwwwwwwww.wwwwwwwwwwww.wwwwwwwwwwww..
              │          │ ║          ║ │          │ ║          ║ █          █   .wwwwwwwwwwww.wwwwwwwwwwww.wwwwwwwwwwww.wwwwwwwwwwww.wwwwwwwwwwww.wwwwwwwwwwww..
              │          │ ║          ║ │          │ ║          ║ █          █   .wwwwwwwwwwww.wwwwwwwwwwww.wwwwwwwwwwww.wwwwwwwwwwww.wwwwwwwwwwww.wwwwwwwwwwww..
              └──────────┘ ╚══════════╝ ╘══════════╛ ╙──────────╨ █▄▄▄▄▄▄▄▄▄▄█   .wwwwwwwwwwww.wwwwwwwwwwww.wwwwwwwwwwww.wwwwwwwwwwww.wwwwwwwwwwww.wwwwwwwwwwww..
                                                                                 ................................................................................
)");
}

// The column where `text` stands in `row`, or 0.
int ColumnOf(machine::Pc& pc, int row, const std::string& text) {
  // The bound keeps the whole text within the row; 0 can mean "not found" because columns count
  // from 1.
  for (int col = 1; col + static_cast<int>(text.size()) - 1 <= 80; ++col) {
    bool same = true;
    for (size_t i = 0; i < text.size() && same; ++i) {
      // The cast matters for bracket bytes such as 0xB4: where char is signed that is -76, which
      // would never equal the 180 in video memory.
      same = pc.colour[machine::CellAt(row, col + static_cast<int>(i))] == static_cast<uint8_t>(text[i]);
    }
    if (same) return col;
  }
  return 0;
}

TEST(DrawWindow, TitleColumnsRoundToNearestEven) {
  struct Case {
    int16_t col, width, border, title_pos;
    std::string title;
    int row;           // the row it stands in
    std::string text;  // as drawn
    int column;        // 0: not drawn
  };
  const Case cases[] = {
      {10, 60, 1, 0, "abc", 5, " abc ", 38},          // 10 + 55 / 2 = 37.5
      {11, 60, 1, 0, "abc", 5, " abc ", 38},          // 11 + 55 / 2 = 38.5
      {10, 60, 1, 2, "abc", 5, "\xB4 abc \xC3", 36},  // 10 + 53 / 2 = 36.5
      {10, 60, 1, 1, "abc", 8, " abc ", 38},          // bottom line
      {10, 60, 1, -1, "abc", 8, " abc ", 38},
      {10, 60, 2, 3, "abc", 8, "\xB5 abc \xC6", 36},
      {10, 60, 5, 2, "abc", 5, "\xDD abc \xDE", 36},
      {10, 60, 0, 2, "abc", 5, "abc", 38},     // no frame: bare, 10 + 57 / 2 = 38.5
      {10, 8, 1, 0, "abcd", 5, " abcd ", 0},   // length + 4 equals the width
      {10, 9, 1, 0, "abcd", 5, " abcd ", 12},  // one less: drawn
  };
  for (const Case& c : cases) {
    machine::Pc pc = testutil::PcWithCursor(1, 1, '.');
    // Row 5 and height 4 put the top line on row 5 and the bottom line on row 8. In the last case
    // the text with its blanks is 6 long: 10 + (9 - 6) / 2 = 11.5, so column 12.
    DrawWindow(pc, 5, c.col, 4, c.width, 15, 1, c.border, 0, c.title, c.title_pos);
    EXPECT_EQ(ColumnOf(pc, c.row, c.text), c.column) << c.title_pos << " " << c.col << " " << c.width;
  }
}

TEST(DrawWindow, NarrowAndLowWindows) {
  machine::Pc pc = testutil::PcWithCursor(1, 1, '.');
  DrawWindow(pc, 2, 2, 3, 2, 15, 1, 1, 0, "", 0);   // width 2: corners and edges only
  DrawWindow(pc, 2, 6, 2, 5, 15, 1, 1, 0, "", 0);   // height 2: no middle line
  DrawWindow(pc, 2, 13, 1, 5, 15, 1, 1, 0, "", 0);  // height 1: the bottom line one row below
  DrawWindow(pc, 2, 20, 2, 0, 15, 1, 0, 0, "", 0);  // no frame, width 0: nothing to see
  auto row = [](std::string glyphs, std::string attrs) {
    // Pads both halves with the untouched cells; glyphs count code points.
    size_t shown = 0;
    // UTF-8 continuation bytes have the top bits 10 and are not counted, so a three-byte box
    // character counts as one cell.
    for (unsigned char c : glyphs) shown += (c & 0xC0) != 0x80;
    glyphs.append(80 - shown, '.');
    attrs.resize(80, '.');
    return glyphs + " " + attrs + "\n";
  };
  EXPECT_EQ(ScreenText(pc.colour, kLegend, 1, 5), row("", "") + row(".┌┐..┌───┐..┌───┐", ".ww..wwwww..wwwww") +
                                                      row(".││..└───┘..└───┘", ".ww..wwwww..wwwww") +
                                                      row(".└┘", ".ww") + row("", ""));

  // A framed line needs width - 2 fill characters, so Repeated gets -1, -2 and -5 and raises;
  // DrawFrame builds its three strings before it prints, so the screen stays as it was.
  for (int width : {1, 0, -3}) {
    machine::Pc narrow = testutil::PcWithCursor(1, 1, '.');
    EXPECT_EQ(ErrorOf(narrow, 2, 2, 3, static_cast<int16_t>(width), 1, 0), machine::kIllegalFunctionCall) << width;
    EXPECT_EQ(narrow.colour, testutil::PcWithCursor(1, 1, '.').colour) << "nothing drawn";
  }
  machine::Pc blank = testutil::PcWithCursor(1, 1, '.');
  // Without a frame the fill count is the width itself, so 0 passes, as above, and a negative
  // width raises.
  EXPECT_EQ(ErrorOf(blank, 2, 2, 3, -1, 0, 0), machine::kIllegalFunctionCall);

  machine::Pc bottom = testutil::PcWithCursor(1, 1, '.');
  DrawWindow(bottom, 25, 1, 1, 80, 15, 1, 1, 0, "", 0);  // its bottom line would be row 26
  EXPECT_EQ(ScreenText(bottom.colour, kLegend, 25, 25).substr(0, 3), "┌");
}

TEST(DrawWindow, ShadowLimitsAtBothEdges) {
  struct Case {
    int16_t row, col, height, width, shadow;
    bool drawn;
  };
  // PlanShadow wants both side columns within 1 to 80 and the row below the window within 25.
  // Style 5 sets no column, so it stays 0 and fails that test; -1 returns before it.
  const Case cases[] = {
      {2, 60, 3, 18, 2, true},                             // Col + Width = 78: columns 78 and 79
      {2, 61, 3, 18, 2, false},                            // 79: dropped
      {2, 3, 3, 10, 1, true},                              // columns 1 and 2
      {2, 2, 3, 10, 1, false},  {1, 1, 25, 10, 2, false},  // Row + Height = 26
      {1, 1, 24, 10, 2, true},                             // Row + Height = 25: the bottom shadow on row 25
      {2, 20, 3, 10, 5, false}, {2, 20, 3, 10, -1, false},
  };
  for (const Case& c : cases) {
    machine::Pc pc = testutil::PcWithCursor(1, 1, '.');
    DrawWindow(pc, c.row, c.col, c.height, c.width, 15, 1, 1, c.shadow, "", 0);
    const int side = c.shadow == 1 ? c.col - 2 : c.col + c.width;
    // The side shadow starts one row below the window's top, so the top row would show nothing.
    const uint8_t cell = pc.colour[machine::CellAt(c.row + 1, side)];
    EXPECT_EQ(cell == 177, c.drawn) << c.col << " shadow " << c.shadow;
    EXPECT_FALSE(pc.console_started) << "types 1, 2, 5 and -1 read no cell";
  }
  machine::Pc low = testutil::PcWithCursor(1, 1, '.');
  // The bottom shadow falls on row 21 + 4 = 25 from column 10 + 2 = 12: 11 dots, 20 shadow cells,
  // 49 dots.
  DrawWindow(low, 21, 10, 4, 20, 15, 1, 1, 2, "", 0);
  EXPECT_EQ(
      testutil::RowText(low, 25), std::string(11, '.') + [] {
        std::string run;
        for (int i = 0; i < 20; ++i) run += "▒";
        return run;
      }() + std::string(49, '.'));
  machine::Pc pc = testutil::PcWithCursor(1, 1, '.');
  DrawWindow(pc, 2, 60, 3, 18, 15, 1, 1, 2, "", 0);
  EXPECT_EQ(pc.colour[machine::CellAt(3, 78) + 1], 0) << "black on black";
  EXPECT_EQ(pc.colour[machine::CellAt(5, 62)], 177) << "the bottom shadow from Col + 2";
  EXPECT_EQ(pc.colour[machine::CellAt(5, 61)], '.');
}

TEST(DrawWindow, ShadowColourIsReadBeforeThePositionTest) {
  machine::Pc left = testutil::PcWithCursor(1, 1, '.');
  DrawWindow(left, 2, 0, 3, 10, 15, 1, 1, 3, "", 0);  // its shadow column would be -2
  EXPECT_FALSE(left.console_started);
  EXPECT_EQ(left.colour, testutil::PcWithCursor(1, 1, '.').colour);

  machine::Pc right = testutil::PcWithCursor(1, 1, '.');
  // Style 4 reads its colour at column 0 + 10 + 1 = 11 of row 2, which is on the screen;
  // DrawWindow then rejects column 0.
  DrawWindow(right, 2, 0, 3, 10, 15, 1, 1, 4, "", 0);  // shadow column 10 fits
  EXPECT_TRUE(right.console_started) << "the cell was read";
  EXPECT_EQ(right.colour, testutil::PcWithCursor(1, 1, '.').colour) << "and nothing drawn";

  machine::Pc above = testutil::PcWithCursor(1, 1, '.');
  // The colour read at (0, 5 + 10 + 1) = (0, 16) raises before DrawWindow tests the row.
  EXPECT_EQ(ErrorOf(above, 0, 5, 5, 10, 1, 4), machine::kIllegalFunctionCall);
  EXPECT_EQ(above.colour, testutil::PcWithCursor(1, 1, '.').colour);

  machine::Pc outside = testutil::PcWithCursor(1, 1, '.');
  // This window would end at column 84, and the next one at row 26.
  DrawWindow(outside, 3, 75, 3, 10, 15, 1, 1, 0, "title", 0);
  DrawWindow(outside, 24, 5, 3, 10, 15, 1, 0, 0, "", 0);
  EXPECT_EQ(outside.colour, testutil::PcWithCursor(1, 1, '.').colour) << "windows off the screen draw nothing";

  machine::Pc coloured = testutil::PcWithCursor(1, 1, '.', 0xCE);  // blink, red background
  DrawWindow(coloured, 2, 5, 3, 10, 15, 1, 1, 4, "", 0);
  // PlanShadow reads cell (2, 16) before anything is drawn: 0xCE / 16 = 12, 12 AND 7 = 4, 4 x 16 =
  // 0x40. The AND is what drops the blink bit.
  EXPECT_EQ(coloured.colour[machine::CellAt(3, 15) + 1], 0x40) << "background only, no blink";
}

}  // namespace
}  // namespace window
