/*
 * Sends text to one of two places: stdout_bytes when standard output is not a console, otherwise
 * the cells of the active screen, with the same output added to display_bytes. Cells, cursor
 * fields and display_bytes change together, and the hardware cursor follows at the end of a call.
 */
#include "nadro/console.h"

#include <cstring>

#include "host/cp437.h"
#include "screen/bios.h"

namespace nadro {

namespace {

constexpr uint8_t kConsoleAttr = 0x07;
constexpr int kLastScrollRow = 24;

void NextRow(host::Pc& pc) {
  if (pc.cursor_row >= kLastScrollRow) {
    screen::ScrollConsoleArea(pc);
    pc.cursor_row = kLastScrollRow;
  } else {
    ++pc.cursor_row;
  }
  pc.cursor_col = 1;
  pc.display_bytes += "\r\n";
}

void PutChar(host::Pc& pc, uint8_t ch) {
  // The wrap waits for the next character, so a text that exactly fills a row leaves the cursor
  // one past the last column and does not scroll yet.
  if (pc.cursor_col > host::kCols) NextRow(pc);
  host::VideoMemory& cells = host::ActiveScreen(pc);
  const size_t at = (static_cast<size_t>(pc.cursor_row - 1) * host::kCols +
                     static_cast<size_t>(pc.cursor_col - 1)) * 2;
  cells[at] = ch;
  cells[at + 1] = kConsoleAttr;
  host::AppendGlyphUtf8(pc.display_bytes, ch);
  ++pc.cursor_col;
}

void MoveHardwareCursor(host::Pc& pc) { screen::PlaceCursor(pc, pc.cursor_row, pc.cursor_col); }

}  // namespace

void ConsoleText(host::Pc& pc, std::string_view text) {
  if (!pc.stdout_is_console) {
    screen::ConsoleStartUp(pc, false);
    pc.stdout_bytes.append(text);
    return;
  }
  screen::ConsoleStartUp(pc);
  // A text that does not fit into the rest of the row begins on the next one.
  if (pc.cursor_col != 1 && text.size() > static_cast<size_t>(host::kCols + 1 - pc.cursor_col)) {
    NextRow(pc);
  }
  for (char c : text) PutChar(pc, static_cast<uint8_t>(c));
  MoveHardwareCursor(pc);
}

void ConsoleLine(host::Pc& pc, std::string_view text) {
  ConsoleText(pc, text);
  if (!pc.stdout_is_console) {
    pc.stdout_bytes += "\r\n";
    return;
  }
  NextRow(pc);
  MoveHardwareCursor(pc);
}

void ConsoleClear(host::Pc& pc) {
  screen::ConsoleStartUp(pc);
  host::FillCells(host::ActiveScreen(pc), ' ', kConsoleAttr);
  pc.cursor_row = 1;
  pc.cursor_col = 1;
  MoveHardwareCursor(pc);
  pc.display_bytes += "\x1b[H\x1b[2J";
}

}  // namespace nadro
