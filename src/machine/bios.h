// SPDX-License-Identifier: MIT
// The BIOS video steps that the console output and the cell read share: the
// console's start-up step, the moving of rows 1 to 24, and the screen's
// cursor. They sit below both, so the screen never reaches up to the console.
#pragma once

#include <cstdint>

#include "machine/pc.h"

namespace machine {

// The console writes in light grey on black and scrolls rows 1 to 24; row 25
// is left alone.
inline constexpr uint8_t kConsoleAttr = 0x07;
inline constexpr int kLastScrollRow = 24;

// Moves rows 1 to 24 up one row and fills row 24 with blanks in 07h; row 25
// is not touched.
void ScrollConsoleArea(machine::Pc& pc);

// The console's start-up step, run once by whichever console operation comes
// first (a cell read included): a cursor that stood on row 25 goes to row 24,
// and rows 1 to 24 move up. `touch_screen` is false for text that goes to a
// redirected standard output.
void ConsoleStartUp(machine::Pc& pc, bool touch_screen = true);

// Puts the screen's cursor at (row, col); a console cursor at column 81
// (a row just filled) shows in column 80.
void PlaceCursor(machine::Pc& pc, int16_t row, int16_t col);

}  // namespace machine
