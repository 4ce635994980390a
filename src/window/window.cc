#include "window/window.h"

#include <cmath>
#include <string>

#include "pc/error.h"
#include "screen/screen.h"

namespace window {

namespace {

constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;
constexpr char kShadowChar = static_cast<char>(177);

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
std::string Run(int n, uint8_t c) {
  if (n < 0) machine::Raise(machine::kIllegalFunctionCall, machine::Module::kWindow);
  return std::string(static_cast<size_t>(n), static_cast<char>(c));
}

std::string Char(uint8_t c) { return std::string(1, static_cast<char>(c)); }

void Print(machine::Pc& pc, const std::string& text, int row, int col, int attr) {
  screen::FastPrint(pc, text, static_cast<int16_t>(row), static_cast<int16_t>(col), static_cast<int16_t>(attr));
}

}  // namespace

void DrawWindow(machine::Pc& pc, int16_t Row, int16_t Col, int16_t Height, int16_t Width, int16_t Fore,
                int16_t Back, int16_t Border, int16_t Shadow, std::string_view Title, int16_t TitlePos) {
  // 1. The shadow is set up, and its colour read, before the position test.
  bool shadow = Shadow > 0;
  int shadow_col = 0, shadow_start = 0, shadow_attr = 0;
  if (shadow) {
    if (Shadow == 1 || Shadow == 3) {
      shadow_col = shadow_start = Col - 2;
    } else if (Shadow == 2 || Shadow == 4) {
      shadow_col = Col + Width;
      shadow_start = Col + 2;
    }
    if (Row + Height > kScreenRows || shadow_col < 1 || shadow_col + 2 > kScreenCols) shadow = false;
  }
  if (shadow && (Shadow == 3 || Shadow == 4)) {
    const int read_col = Shadow == 3 ? Col - 1 : Col + Width + 1;
    const int a = screen::ReadCellAttribute(pc, Row, static_cast<int16_t>(read_col));
    shadow_attr = ((a / 16) & 7) * 16;
  }

  // 2. A window that does not fit is not drawn.
  if (Col < 1 || Row < 1 || Col + Width - 1 > kScreenCols || Row + Height - 1 > kScreenRows) return;

  // 3.
  const int attr = (Back & 7) * 16 + Fore;

  // 4. The frame: all three lines are built before any is drawn.
  if (Border >= 1 && Border <= 5) {
    const Frame& f = kFrames[Border];
    const std::string top = Char(f.top_left) + Run(Width - 2, f.top) + Char(f.top_right);
    const std::string middle = Char(f.left) + Run(Width - 2, ' ') + Char(f.right);
    const std::string bottom = Char(f.bottom_left) + Run(Width - 2, f.bottom) + Char(f.bottom_right);
    Print(pc, top, Row, Col, attr);
    for (int r = Row + 1; r <= Row + Height - 2; ++r) Print(pc, middle, r, Col, attr);
    Print(pc, bottom, Height >= 2 ? Row + Height - 1 : Row + 1, Col, attr);
  } else {
    const std::string blanks = Run(Width, ' ');
    for (int r = Row; r <= Row + Height - 1; ++r) Print(pc, blanks, r, Col, attr);
  }

  // 5. The shadow: two cells beside each row but the first, then the row below.
  if (shadow) {
    const std::string side = Run(2, static_cast<uint8_t>(kShadowChar));
    for (int r = Row + 1; r <= Row + Height - 1; ++r) Print(pc, side, r, shadow_col, shadow_attr);
    Print(pc, Run(Width, static_cast<uint8_t>(kShadowChar)), Height >= 1 ? Row + Height : Row + 1,
          shadow_start, shadow_attr);
  }

  // 6. The title, centred, over the frame line.
  if (!Title.empty() && static_cast<int>(Title.size()) + 4 < Width) {
    const bool bottom_row = TitlePos == 1 || TitlePos >= 3 || TitlePos < 0;
    const int row = bottom_row ? Row + Height - 1 : Row;
    // Joined by appending in place: one buffer, and nothing for the
    // compiler to mistake for an overlapping copy.
    std::string text;
    text.reserve(Title.size() + 4);
    const bool bracketed = TitlePos == 2 || TitlePos >= 3;
    const bool framed = Border >= 1 && Border <= 5;
    if (bracketed && framed) text.push_back(static_cast<char>(kBrackets[Border][0]));
    if (!bracketed || framed) text.push_back(' ');
    text.append(Title);
    if (!bracketed || framed) text.push_back(' ');
    if (bracketed && framed) text.push_back(static_cast<char>(kBrackets[Border][1]));
    const int col = static_cast<int>(std::nearbyint(Col + (Width - static_cast<int>(text.size())) / 2.0));
    Print(pc, text, row, col, attr);
  }
}

}  // namespace window
