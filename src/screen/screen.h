// SPDX-License-Identifier: MIT
// The text screen primitives: whole-screen copies, coloured strings written
// straight into video memory, and one cell's attribute read through the
// cursor. Only the cell read touches the cursor or the console's state.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "machine/pc.h"

namespace screen {

inline constexpr size_t kImageBytes = machine::kScreenBytes;

// The whole screen's 2000 cells, row by row, character before attribute.
using ScreenImage = std::array<uint8_t, kImageBytes>;

// Copies as many bytes as `image` holds from the start of video memory (the
// memory of the current mode: colour in modes 0-3 and 128-255, monochrome in
// mode 7); in any other mode nothing is copied.
void SaveScreen(machine::Pc& pc, std::span<uint8_t> image);

// Copies `image` to the start of video memory, by the same mode rule.
void RestoreScreen(machine::Pc& pc, std::span<const uint8_t> image);

// Writes `text` into consecutive cells from (row, col), each in the low byte
// of `attr`, in the memory that the equipment word names. No clipping: the
// text runs on into the next row; cells beyond the video memory are dropped.
void FastPrint(machine::Pc& pc, std::string_view text, int16_t row, int16_t col, int16_t attr);

// The attribute of cell (row, col) as the display shows it, read through the
// cursor, which ends at the console cursor and hidden. Raises 5 outside the
// 25 x 80 screen. Runs the console's start-up step when it is the first
// console operation of the run.
int16_t ReadCellAttribute(machine::Pc& pc, int16_t row, int16_t col);

}  // namespace screen
