// SPDX-License-Identifier: MIT
// The PC that the program's logic sees, kept as plain data: video memory, the
// BIOS data-area fields, the console's cursor state, and where console output
// goes. Tests build one in any state; a real run starts it as the terminal's
// alternate screen starts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/display.h"

namespace machine {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;
inline constexpr int kScreenBytes = kRows * kCols * 2;

// Where the cell at `row`, `col` (from 1) begins in video memory: its
// character, and its attribute in the byte after it.
constexpr size_t CellAt(int row, int col) { return static_cast<size_t>(((row - 1) * kCols + (col - 1)) * 2); }

// Each adapter's video memory in the model; a cell written beyond it is dropped.
using VideoMemory = std::array<uint8_t, kScreenBytes>;

// Equipment word values for bits 4 and 5 (initial video mode).
inline constexpr uint16_t kEquipmentColour80 = 0x0020;
inline constexpr uint16_t kEquipmentMono80 = 0x0030;

// The one state that the timer and keyboard handlers share with the main
// line: a pause that they end.
struct Pause {
  bool waiting = false;
  bool unlimited = false;  // no time limit: only a key press ends it
  int32_t ticks_left = 0;
  uint16_t number = 0;  // pauses begun in this run, so a display can tell a new one
};

// One step of the console's work on the screen: text (code page 437), a line
// end (also a row written to its end), or a clear.
enum class ConsoleMark : uint8_t { kText, kLineEnd, kClear };
struct ConsoleWrite {
  ConsoleMark mark;
  std::string text;  // kText only
};

struct Pc {
  VideoMemory colour{};  // segment B800h
  VideoMemory mono{};    // segment B000h
  uint8_t video_mode = 3;
  uint16_t equipment = kEquipmentColour80;
  uint16_t columns = 80;

  // The console cursor: where the next console text goes. Column 81 means a
  // row was just filled and the text goes on at the next row.
  int16_t cursor_row = 1;
  int16_t cursor_col = 1;
  bool console_started = false;  // the start-up step has run
  // Cursor shapes as BIOS keeps them: start line in the high byte, end line in
  // the low; bit 5 of the start line (or a start line of FFh) shows none.
  uint16_t cursor_shape = 0x0607;            // what the screen shows now
  uint16_t cursor_shape_at_start = 0x0607;   // given back at the end of the run
  uint16_t cursor_shape_on_record = 0xFFFF;  // what the console sets again after a cell read
  // The screen's cursor as BIOS last placed it: kept as the PC keeps it, and
  // read only by the tests (the view hides the terminal's cursor).
  int16_t hw_cursor_row = 1;
  int16_t hw_cursor_col = 1;

  // Whether standard output is the console device (the controlling terminal),
  // and whether standard input is that terminal too.
  bool stdout_is_console = true;
  bool stdin_is_console = true;
  // The fatal report asked for a key press before the run ends.
  bool wait_for_key_at_end = false;
  // The timer (18.2 ticks a second) and the keyboard buffer, as far as the
  // program sees them: ticks counted since the run began, keys waiting.
  uint32_t ticks = 0;
  uint32_t keys_waiting = 0;  // counted as the PC counts them; read only by the tests
  Pause pause;
  Display display;  // none by default: the screen is kept as data only

  // Bytes for standard output when it is not the console.
  std::string stdout_bytes;
  // The host's own line on standard error after a failure: why, in words.
  std::string stderr_bytes;
  // What became of the bulletin, in the words of a signal's line, for a
  // signal that ends the run while its last lines are written.
  std::string bulletin_fate;
  // What the console wrote on the screen, in order, for the host to replay
  // on the terminal's own screen at the end of the run.
  std::vector<ConsoleWrite> console_record;
};

// A PC as a real run starts it: blanks in attribute 07h, cursor at (1, 1),
// colour text mode 3, an equipment word for colour 80 x 25, 80 columns.
Pc MakePc();

// The video memory that the current mode byte selects (B000h in mode 7).
VideoMemory& ActiveScreen(Pc& pc);
const VideoMemory& ActiveScreen(const Pc& pc);

// Whether `shape` shows no cursor.
constexpr bool CursorHidden(uint16_t shape) { return (shape & 0x2000) != 0 || (shape >> 8) == 0xFF; }

// The timer-tick handler: one tick passes, counting down a pause with a limit.
void TimerTick(Pc& pc);

// The keyboard handler: a key press goes into the buffer, unread, and ends a
// pause.
void KeyPress(Pc& pc);

// Fills every cell of `memory` with `ch` in `attr`.
void FillCells(VideoMemory& memory, uint8_t ch, uint8_t attr);

}  // namespace machine
