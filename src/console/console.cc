// SPDX-License-Identifier: MIT
#include "console/console.h"

#include <cstring>

#include "machine/bios.h"

namespace console {

namespace {

using machine::kConsoleAttr;
using machine::kLastScrollRow;

// Writes text into the cells of the active screen at the model's cursor and keeps a record of it,
// or appends it to `stdout_bytes` when output is redirected. PutChar stores one character and
// calls NextRow when the row is full; NextRow also serves line ends and scrolls at the last scroll
// row. The hardware cursor follows once the text is done.
void NextRow(machine::Pc& pc) {
  if (pc.cursor_row >= kLastScrollRow) {
    machine::ScrollConsoleArea(pc);
    pc.cursor_row = kLastScrollRow;
  } else {
    ++pc.cursor_row;
  }
  pc.cursor_col = 1;
  pc.console_record.push_back({machine::ConsoleMark::kLineEnd, {}});
}

void PutChar(machine::Pc& pc, uint8_t ch) {
  // The wrap waits for the next character: column 80 leaves the cursor at 81, so a line end there
  // moves one row, not two.
  if (pc.cursor_col > machine::kCols) NextRow(pc);
  machine::VideoMemory& cells = machine::ActiveScreen(pc);
  const size_t at = machine::CellAt(pc.cursor_row, pc.cursor_col);
  cells[at] = ch;
  cells[at + 1] = kConsoleAttr;
  std::vector<machine::ConsoleWrite>& record = pc.console_record;
  // Characters join the open text entry; after a line end or a clear a new one begins.
  if (record.empty() || record.back().mark != machine::ConsoleMark::kText) {
    record.push_back({machine::ConsoleMark::kText, {}});
  }
  record.back().text.push_back(static_cast<char>(ch));
  ++pc.cursor_col;
}

void MoveHardwareCursor(machine::Pc& pc) { machine::PlaceCursor(pc, pc.cursor_row, pc.cursor_col); }

}  // namespace

void ConsoleText(machine::Pc& pc, std::string_view text) {
  if (!pc.stdout_is_console) {
    machine::ConsoleStartUp(pc, false);
    pc.stdout_bytes.append(text);
    return;
  }
  machine::ConsoleStartUp(pc);
  // A text that does not fit into the rest of the row begins on the next one.
  if (pc.cursor_col != 1 && text.size() > static_cast<size_t>(machine::kCols + 1 - pc.cursor_col)) {
    // From column 70, 11 columns are left, so 12 characters move down.
    NextRow(pc);
  }
  for (char c : text) PutChar(pc, static_cast<uint8_t>(c));
  MoveHardwareCursor(pc);
}

void ConsoleLine(machine::Pc& pc, std::string_view text) {
  ConsoleText(pc, text);
  if (!pc.stdout_is_console) {
    pc.stdout_bytes += "\r\n";
    return;
  }
  NextRow(pc);
  MoveHardwareCursor(pc);
}

void ConsoleClear(machine::Pc& pc) {
  machine::ConsoleStartUp(pc);
  machine::FillCells(machine::ActiveScreen(pc), ' ', kConsoleAttr);
  pc.cursor_row = 1;
  pc.cursor_col = 1;
  MoveHardwareCursor(pc);
  pc.console_record.push_back({machine::ConsoleMark::kClear, {}});
}

}  // namespace console
