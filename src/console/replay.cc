// SPDX-License-Identifier: MIT
#include "console/replay.h"

#include "machine/cp437.h"

namespace console {

std::string ConsoleReplay(const std::vector<machine::ConsoleWrite>& record, bool utf8) {
  std::string bytes;
  bool line_open = false;
  for (const machine::ConsoleWrite& write : record) {
    switch (write.mark) {
      case machine::ConsoleMark::kText:
        for (char c : write.text) {
          if (utf8) {
            machine::AppendGlyphUtf8(bytes, static_cast<uint8_t>(c));
          } else {
            const machine::AsciiGlyph glyph = machine::AsciiGlyphOf(static_cast<uint8_t>(c));
            // No line-drawing set on the shell's screen: its plain ASCII.
            bytes += !glyph.line_drawing ? glyph.ch
                     : glyph.ch == 'q'   ? '-'
                     : glyph.ch == 'x'   ? '|'
                     : glyph.ch == 'a'   ? '#'
                                         : '+';
          }
        }
        line_open = true;
        break;
      case machine::ConsoleMark::kLineEnd:
        bytes += "\r\n";
        line_open = false;
        break;
      case machine::ConsoleMark::kClear: break;  // the normal screen is the shell's: clears happen on the model only
    }
  }
  if (line_open) bytes += "\r\n";
  return bytes;
}

}  // namespace console
