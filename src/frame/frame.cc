// SPDX-License-Identifier: MIT
#include "frame/frame.h"

#include <algorithm>

#include "machine/cp437.h"

namespace frame {

void AppendNumber(std::string& out, int n) {
  char digits[12];
  int length = 0;
  do {
    digits[length++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (length > 0) out += digits[--length];
}

namespace {

// The PC numbers its colours blue, green, red; SGR red, green, blue.
constexpr int kSgrColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// How light a colour of the palette looks (its luma), for a monochrome view.
constexpr int Lightness(int colour) {
  const uint32_t rgb = kPalette[colour];
  return static_cast<int>(299 * (rgb >> 16) + 587 * ((rgb >> 8) & 0xFF) + 114 * (rgb & 0xFF));
}

}  // namespace

// Without colour, a bright foreground is bold, a background lighter than the
// foreground reverse video, blink kept.
void AppendColours(std::string& out, uint8_t attr, bool colour) {
  const int fore = attr & 0x0F;
  const int back = (attr >> 4) & 0x07;
  if (colour) {
    out += "\x1b[0;";
    AppendNumber(out, (fore < 8 ? 30 : 90) + kSgrColour[fore & 7]);
    out += ';';
    AppendNumber(out, 40 + kSgrColour[back]);
  } else {
    out += "\x1b[0";
    if (fore >= 8) out += ";1";
    if (Lightness(back) > Lightness(fore)) out += ";7";
  }
  if ((attr & 0x80) != 0) out += ";5";
  out += 'm';
}

void AppendFrame(std::string& out, const machine::VideoMemory* previous, const machine::VideoMemory& now, int rows,
                 int cols, bool utf8, bool colour) {
  int attr = -1;               // each frame sets its colours afresh
  int at_row = 0, at_col = 0;  // where the terminal's cursor stands (0: unknown)
  bool line_drawing = false;
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= cols; ++col) {
      const size_t i = machine::CellAt(row, col);
      const uint8_t ch = now[i], cell_attr = now[i + 1];
      if (previous != nullptr && (*previous)[i] == ch && (*previous)[i + 1] == cell_attr) continue;
      if (row != at_row || col != at_col) {
        out += "\x1b[";
        AppendNumber(out, row);
        out += ';';
        AppendNumber(out, col);
        out += 'H';
      }
      if (cell_attr != attr) {
        AppendColours(out, cell_attr, colour);
        attr = cell_attr;
      }
      if (utf8) {
        machine::AppendGlyphUtf8(out, ch);
      } else {
        const machine::AsciiGlyph glyph = machine::AsciiGlyphOf(ch);
        if (glyph.line_drawing != line_drawing) {
          out += glyph.line_drawing ? "\x1b(0" : "\x1b(B";
          line_drawing = glyph.line_drawing;
        }
        out += glyph.ch;
      }
      at_row = row;
      at_col = col + 1;  // past the last column the terminal's cursor is not known
      if (at_col > cols) at_row = at_col = 0;
    }
  }
  if (line_drawing) out += "\x1b(B";
}

void FitView(View& view, int rows, int cols) {
  if (rows <= 0 || cols <= 0) return;
  view.rows = std::min(machine::kRows, rows);
  view.cols = std::min(machine::kCols, cols);
}

void AppendNextFrame(std::string& out, View& view, const machine::VideoMemory& now) {
  if (!view.on) {
    out += kEnterScreen;
    view.on = true;
    view.in_sync = false;
  }
  if (!view.in_sync) out += kWholeFrame;
  AppendFrame(out, view.in_sync ? &view.shown : nullptr, now, view.rows, view.cols, view.utf8, view.colour);
  view.shown = now;
  view.in_sync = true;
}

}  // namespace frame
