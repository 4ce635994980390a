// SPDX-License-Identifier: MIT
#include "screen/screen.h"

#include <algorithm>
#include <cstring>

#include "machine/bios.h"
#include "machine/error.h"

namespace screen {

namespace {

constexpr uint16_t kHiddenForRead = 0x2707;

// The video memory that the mode byte names, or null outside the text modes.
machine::VideoMemory* ModeMemory(machine::Pc& pc) {
  const auto mode = static_cast<int8_t>(pc.video_mode);
  if (mode <= 3) return &pc.colour;  // 128 to 255 read as negative: colour too
  if (mode == 7) return &pc.mono;
  return nullptr;
}

}  // namespace

void SaveScreen(machine::Pc& pc, std::span<uint8_t> image) {
  if (machine::VideoMemory* memory = ModeMemory(pc)) {
    std::memcpy(image.data(), memory->data(), std::min(image.size(), memory->size()));
  }
}

void RestoreScreen(machine::Pc& pc, std::span<const uint8_t> image) {
  if (machine::VideoMemory* memory = ModeMemory(pc)) {
    std::memcpy(memory->data(), image.data(), std::min(image.size(), memory->size()));
  }
}

void FastPrint(machine::Pc& pc, std::string_view text, int16_t row, int16_t col, int16_t attr) {
  if (text.empty()) return;
  // The offset is a 16-bit word, as in the PC's video segment: formed in
  // unsigned 32 bits (no product of two words overflows there) and cut to 16.
  const uint32_t cell = uint32_t{static_cast<uint16_t>(row - 1)} * pc.columns + static_cast<uint16_t>(col - 1);
  auto offset = static_cast<uint16_t>(cell * 2);
  machine::VideoMemory& memory = (pc.equipment & 0x30) == 0x30 ? pc.mono : pc.colour;
  const auto low = static_cast<uint8_t>(attr);
  for (char c : text) {
    if (offset + 1u < memory.size()) {
      memory[offset] = static_cast<uint8_t>(c);
      memory[offset + 1u] = low;
    }
    offset = static_cast<uint16_t>(offset + 2);
  }
}

int16_t ReadCellAttribute(machine::Pc& pc, int16_t row, int16_t col) {
  if (row < 1 || row > machine::kRows || col < 1 || col > machine::kCols) {
    machine::Raise(machine::kIllegalFunctionCall);
  }
  ConsoleStartUp(pc);
  PlaceCursor(pc, row, col);
  pc.cursor_shape = kHiddenForRead;
  const machine::VideoMemory& cells = machine::ActiveScreen(pc);
  const uint8_t attr = cells[machine::CellAt(row, col) + 1];
  PlaceCursor(pc, pc.cursor_row, pc.cursor_col);
  pc.cursor_shape = pc.cursor_shape_on_record;
  return attr;
}

}  // namespace screen
