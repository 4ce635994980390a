// SPDX-License-Identifier: MIT
// The test kit: a PC model's screen, its cells and rows as text.
#pragma once

#include <cstdint>
#include <string>

#include "machine/pc.h"

namespace testutil {

// A PC whose screen cells are all `ch` in `attr`, with the cursor at (row, col).
machine::Pc PcWithCursor(int16_t row, int16_t col, uint8_t ch = ' ', uint8_t attr = 0x07);

// The character and the attribute of the cell at `row`, `col` (from 1), of
// `cells` or of the PC's active screen.
uint8_t CharAt(const machine::VideoMemory& cells, int row, int col);
uint8_t AttrAt(const machine::VideoMemory& cells, int row, int col);
uint8_t AttrAt(machine::Pc& pc, int row, int col);

// Row `row` (1 to 25) of the active screen as text, code page 437 as Unicode.
std::string RowText(machine::Pc& pc, int row);

// `text` filled up to a screen row's 80 characters with `fill`.
std::string Padded(std::string text, char fill = ' ');

}  // namespace testutil
