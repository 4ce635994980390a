// SPDX-License-Identifier: MIT
#include "window/window.h"

#include <cmath>
#include <string>

#include "machine/error.h"
#include "screen/screen.h"

namespace window {

namespace {

constexpr uint8_t kShadowChar = 177;

struct Frame {
  uint8_t top_left, top_right, bottom_left, bottom_right, top, left, bottom, right;
};

// Styles 1 to 5; index 0 is unused.
constexpr Frame kFrames[6] = {
    {},
    {218, 191, 192, 217, 196, 179, 196, 179},
    {201, 187, 200, 188, 205, 186, 205, 186},
    {213, 184, 212, 190, 205, 179, 205, 179},
    {214, 183, 211, 208, 196, 186, 196, 186},
    {219, 219, 219, 219, 223, 219, 220, 219},
};

// Left and right title bracket characters by style.
constexpr uint8_t kBrackets[6][2] = {{0, 0}, {180, 195}, {181, 198}, {181, 198}, {180, 195}, {221, 222}};

// n copies of `c`; a negative count is an illegal function call.
std::string Repeated(int n, uint8_t c) {
  if (n < 0) machine::Raise(machine::kIllegalFunctionCall, machine::Module::kWindow);
  return std::string(static_cast<size_t>(n), static_cast<char>(c));
}

std::string Char(uint8_t c) { return std::string(1, static_cast<char>(c)); }

void Print(machine::Pc& pc, const std::string& text, int row, int col, int attr) {
  screen::FastPrint(pc, text, static_cast<int16_t>(row), static_cast<int16_t>(col), static_cast<int16_t>(attr));
}

// Where the shadow goes, and its colour: set up, and the colour read, before
// the position test, so that a cell read outside the screen raises 5 even
// for a window that is not drawn.
struct Shadow {
  bool drawn = false;
  int col = 0;    // the two cells beside each row
  int start = 0;  // where the row below begins
  int attr = 0;
};

Shadow PlanShadow(machine::Pc& pc, int row, int col, int height, int width, int style) {
  Shadow shadow;
  if (style <= 0) return shadow;
  shadow.drawn = true;
  if (style == 1 || style == 3) {
    shadow.col = shadow.start = col - 2;
  } else if (style == 2 || style == 4) {
    shadow.col = col + width;
    shadow.start = col + 2;
  }
  if (row + height > machine::kRows || shadow.col < 1 || shadow.col + 2 > machine::kCols) shadow.drawn = false;
  if (shadow.drawn && (style == 3 || style == 4)) {
    const int read_col = style == 3 ? col - 1 : col + width + 1;
    const int a = screen::ReadCellAttribute(pc, static_cast<int16_t>(row), static_cast<int16_t>(read_col));
    shadow.attr = ((a / 16) & 7) * 16;
  }
  return shadow;
}

// The frame of `style` (or a blank area): all three lines are built before
// any is drawn.
void DrawFrame(machine::Pc& pc, int row, int col, int height, int width, int style, int attr) {
  if (style < 1 || style > 5) {
    const std::string blanks = Repeated(width, ' ');
    for (int r = row; r <= row + height - 1; ++r) Print(pc, blanks, r, col, attr);
    return;
  }
  const Frame& f = kFrames[style];
  const std::string top = Char(f.top_left) + Repeated(width - 2, f.top) + Char(f.top_right);
  const std::string middle = Char(f.left) + Repeated(width - 2, ' ') + Char(f.right);
  const std::string bottom = Char(f.bottom_left) + Repeated(width - 2, f.bottom) + Char(f.bottom_right);
  Print(pc, top, row, col, attr);
  for (int r = row + 1; r <= row + height - 2; ++r) Print(pc, middle, r, col, attr);
  Print(pc, bottom, height >= 2 ? row + height - 1 : row + 1, col, attr);
}

// Two cells beside each row but the first, then the row below.
void DrawShadow(machine::Pc& pc, const Shadow& shadow, int row, int height, int width) {
  const std::string side = Repeated(2, kShadowChar);
  for (int r = row + 1; r <= row + height - 1; ++r) Print(pc, side, r, shadow.col, shadow.attr);
  Print(pc, Repeated(width, kShadowChar), height >= 1 ? row + height : row + 1, shadow.start, shadow.attr);
}

// The title, centred over the top or bottom frame line, bracketed or between
// blanks as `title_pos` says.
void DrawTitle(machine::Pc& pc, int row, int col, int height, int width, int border, std::string_view title,
               int title_pos, int attr) {
  if (title.empty() || static_cast<int>(title.size()) + 4 >= width) return;
  const bool bottom_row = title_pos == 1 || title_pos >= 3 || title_pos < 0;
  const bool bracketed = title_pos == 2 || title_pos >= 3;
  const bool framed = border >= 1 && border <= 5;
  // Joined by appending in place: one buffer, and nothing for the compiler
  // to mistake for an overlapping copy.
  std::string text;
  text.reserve(title.size() + 4);
  if (bracketed && framed) text.push_back(static_cast<char>(kBrackets[border][0]));
  if (!bracketed || framed) text.push_back(' ');
  text.append(title);
  if (!bracketed || framed) text.push_back(' ');
  if (bracketed && framed) text.push_back(static_cast<char>(kBrackets[border][1]));
  const int title_col = static_cast<int>(std::nearbyint(col + (width - static_cast<int>(text.size())) / 2.0));
  Print(pc, text, bottom_row ? row + height - 1 : row, title_col, attr);
}

}  // namespace

void DrawWindow(machine::Pc& pc, int16_t row, int16_t col, int16_t height, int16_t width, int16_t fore, int16_t back,
                int16_t border, int16_t shadow_style, std::string_view title, int16_t title_pos) {
  const Shadow shadow = PlanShadow(pc, row, col, height, width, shadow_style);
  // A window that does not fit is not drawn.
  if (col < 1 || row < 1 || col + width - 1 > machine::kCols || row + height - 1 > machine::kRows) return;
  const int attr = (back & 7) * 16 + fore;
  DrawFrame(pc, row, col, height, width, border, attr);
  if (shadow.drawn) DrawShadow(pc, shadow, row, height, width);
  DrawTitle(pc, row, col, height, width, border, title, title_pos, attr);
}

}  // namespace window
