// SPDX-License-Identifier: MIT
// Code page 437 as the text screen shows it: every byte is a glyph, none a control.
#pragma once

#include <cstdint>
#include <string>

namespace machine {

// Appends the UTF-8 form of `code`'s glyph to `out`.
void AppendGlyphUtf8(std::string& out, uint8_t code);

// How a terminal without UTF-8 shows a glyph: a printable ASCII byte, either
// as it is or (`line_drawing`) in the VT100 line-drawing set. Lines and
// corners become its single lines, blocks and shades its checkerboard, other
// glyphs their nearest ASCII look-alike or '?'.
struct AsciiGlyph {
  char ch;
  bool line_drawing;
};
AsciiGlyph AsciiGlyphOf(uint8_t code);

}  // namespace machine
