// SPDX-License-Identifier: MIT
#include "kit/screen_text.h"

#include "machine/cp437.h"

namespace testutil {

// Walks the cells row by row, glyphs going straight into the result and attribute letters gathered
// aside until the row ends.
std::string ScreenText(const machine::VideoMemory& memory, const Legend& legend, int first, int last) {
  std::string text;
  for (int row = first; row <= last; ++row) {
    std::string attrs;
    for (int col = 0; col < machine::kCols; ++col) {
      // Rows count from 1, columns from 0: row 2, col 3 is at (80 + 3) * 2 = 166.
      const size_t at = static_cast<size_t>(((row - 1) * machine::kCols + col) * 2);
      machine::AppendGlyphUtf8(text, memory[at]);
      const auto found = legend.find(memory[at + 1]);
      attrs += found == legend.end() ? '?' : found->second;
    }
    text += ' ' + attrs + '\n';
  }
  return text;
}

}  // namespace testutil
