// SPDX-License-Identifier: MIT
#include "machine/pc.h"

namespace machine {

void FillCells(VideoMemory& memory, uint8_t ch, uint8_t attr) {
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

void TimerTick(Pc& pc) {
  ++pc.ticks;
  // The tests run left to right, so `ticks_left` counts down only in a limited pause that is still
  // waiting: 1 drops to 0 and ends it.
  if (pc.pause.waiting && !pc.pause.unlimited && --pc.pause.ticks_left <= 0) pc.pause.waiting = false;
}

void KeyPress(Pc& pc) {
  ++pc.keys_waiting;
  pc.pause.waiting = false;
}

// `present` stands for the whole table: once it is set, RedrawDue and WaitForEvent call their own
// pointers without a further test, so a display must fill in all three.
bool Shown(const Pc& pc) { return pc.display.present != nullptr; }

void Present(const Pc& pc) {
  if (Shown(pc)) pc.display.present(pc.display.self, pc);
}

bool RedrawDue(const Pc& pc) { return Shown(pc) && pc.display.redraw_due(pc.display.self); }

void WaitForEvent(Pc& pc) {
  if (Shown(pc)) {
    pc.display.wait(pc.display.self, pc);
  } else {
    pc.pause.waiting = false;
  }
}

VideoMemory& ActiveScreen(Pc& pc) { return pc.video_mode == 7 ? pc.mono : pc.colour; }

const VideoMemory& ActiveScreen(const Pc& pc) { return pc.video_mode == 7 ? pc.mono : pc.colour; }

}  // namespace machine
