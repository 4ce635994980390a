// SPDX-License-Identifier: MIT
// The terminal bytes that show the PC's cells: cursor moves, SGR colours (or
// a monochrome adapter's view of them) and each cell's glyph, only for the
// cells that changed. Pure: the host writes them.
#pragma once

#include <string>

#include "machine/pc.h"

namespace frame {

// The colour adapter's 16 colours, as 0xRRGGBB: an attribute's colours 0-15.
inline constexpr uint32_t kPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                          0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                          0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The terminal's alternate screen taken up, and left again with the colours,
// the character set and the cursor as the shell expects them.
inline constexpr char kEnterScreen[] = "\x1b[?1049h";
inline constexpr char kLeaveScreen[] = "\x1b[0m\x1b(B\x1b[?25h\x1b[?1049l";
// Before a whole frame: the cursor hidden, the colours reset, the screen cleared.
inline constexpr char kWholeFrame[] = "\x1b[?25l\x1b[0m\x1b[H\x1b[2J";

// Appends to `out` the bytes that turn a terminal showing `previous` (null:
// a cleared one, with unknown colours) into one showing `now`, for the top
// left `rows` x `cols` cells: cursor moves, SGR colours where the attribute
// changes, and each cell's glyph, never a control byte of the model's.
void AppendFrame(std::string& out, const machine::VideoMemory* previous, const machine::VideoMemory& now, int rows,
                 int cols, bool utf8, bool colour = true);

// What the terminal shows, as far as the frames sent to it tell, and how it
// shows the cells.
struct View {
  bool on = false;       // the alternate screen is up
  bool in_sync = false;  // `shown` is what the terminal shows
  machine::VideoMemory shown{};
  int rows = machine::kRows, cols = machine::kCols;  // the cells that fit on the terminal
  bool utf8 = true;                                  // the locale's character set; else ASCII and line drawing
  bool colour = true;                                // else the view a monochrome adapter gives (NO_COLOR)
};

// The view of a terminal of `rows` x `cols`: the cells that fit (all 25 x 80
// when it cannot tell, 0 or less).
void FitView(View& view, int rows, int cols);

// Whether colour is wanted, by the NO_COLOR convention: `no_color` (its
// value, null when unset) unset or empty.
constexpr bool ColourWanted(const char* no_color) { return no_color == nullptr || *no_color == '\0'; }

// Appends to `out` the frame that makes the terminal show `now`: the
// alternate screen taken up when it is not, every cell when the view is not
// in sync, else the cells that changed. The view shows `now` afterwards.
void AppendNextFrame(std::string& out, View& view, const machine::VideoMemory& now);

// Appends the decimal digits of `n` (0 or more).
void AppendNumber(std::string& out, int n);

// Appends the SGR sequence for a PC attribute: foreground 0-15, background
// 0-7, bit 7 blink; without `colour`, as a monochrome adapter shows it.
void AppendColours(std::string& out, uint8_t attr, bool colour);

}  // namespace frame
