/*
 * Renders rows of video memory as text, each line holding the row's glyphs, a space, then one
 * legend mark per cell.
 */
#include "screen_text.h"

#include "host/cp437.h"

namespace testutil {

std::string ScreenText(const host::VideoMemory& memory, const Legend& legend, int first, int last) {
  std::string text;
  for (int row = first; row <= last; ++row) {
    std::string attrs;
    for (int col = 0; col < host::kCols; ++col) {
      // Rows count from 1, columns from 0, two bytes a cell: row 2 starts at 2 * kCols.
      const size_t at = static_cast<size_t>(((row - 1) * host::kCols + col) * 2);
      host::AppendGlyphUtf8(text, memory[at]);
      const auto found = legend.find(memory[at + 1]);
      attrs += found == legend.end() ? '?' : found->second;
    }
    text += ' ' + attrs + '\n';
  }
  return text;
}

}  // namespace testutil
