// SPDX-License-Identifier: MIT
#include "machine/bios.h"

#include <cstring>

namespace machine {

// Works directly on the PC's video memory and cursor fields. The start-up step runs once, guarded
// by a flag in the PC, and scrolls only for a cursor below the console's rows.
void ScrollConsoleArea(machine::Pc& pc) {
  machine::VideoMemory& cells = machine::ActiveScreen(pc);
  constexpr size_t kRowBytes = machine::kCols * 2;
  std::memmove(cells.data(), cells.data() + kRowBytes, kRowBytes * (kLastScrollRow - 1));
  // With 160 bytes a row, this blanks offsets 3680 to 3839, which is row 24.
  for (size_t i = kRowBytes * (kLastScrollRow - 1); i < kRowBytes * kLastScrollRow; i += 2) {
    cells[i] = ' ';
    cells[i + 1] = kConsoleAttr;
  }
}

void ConsoleStartUp(machine::Pc& pc, bool touch_screen) {
  if (pc.console_started) return;
  pc.console_started = true;
  if (pc.cursor_row == machine::kRows) {
    pc.cursor_row = kLastScrollRow;
    if (touch_screen) ScrollConsoleArea(pc);
  }
}

void PlaceCursor(machine::Pc& pc, int16_t row, int16_t col) {
  pc.hw_cursor_row = row;
  pc.hw_cursor_col = col > machine::kCols ? static_cast<int16_t>(machine::kCols) : col;
}

}  // namespace machine
