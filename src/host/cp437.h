// Code page 437 as the text screen shows it: every byte is a glyph, none a control.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// Appends the UTF-8 form of `code`'s glyph to `out`.
void AppendGlyphUtf8(std::string& out, uint8_t code);

}  // namespace host
