/*
 * Starts both screens blank and picks one by video mode.
 */
#include "host/pc.h"

namespace host {

void FillCells(VideoMemory& memory, uint8_t ch, uint8_t attr) {
  // A cell takes two bytes, the character at the even index.
  for (size_t i = 0; i < memory.size(); i += 2) {
    memory[i] = ch;
    memory[i + 1] = attr;
  }
}

Pc MakePc() {
  Pc pc;
  FillCells(pc.colour, ' ', 0x07);
  FillCells(pc.mono, ' ', 0x07);
  return pc;
}

VideoMemory& ActiveScreen(Pc& pc) {
  return pc.video_mode == 7 ? pc.mono : pc.colour;
}

}  // namespace host
