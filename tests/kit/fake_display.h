// SPDX-License-Identifier: MIT
// A display for tests: it records every frame presented, and plays a script
// of timer ticks and key presses to the pauses. No clock, no terminal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/pc.h"

namespace testutil {

struct FakeDisplay {
  struct Frame {
    machine::VideoMemory cells;  // the active screen as presented
    uint32_t ticks;              // the PC's ticks by then
    uint16_t pauses;             // pauses begun by then
  };
  std::vector<Frame> frames;
  // One event per wait: 't' a timer tick, 'k' a key press. When the script is
  // used up, every wait is a tick.
  std::string script;
  size_t played = 0;
  bool redraw_due = false;  // the answer to every rate-limit question
};

// Makes `fake` the display of `pc`.
void Attach(machine::Pc& pc, FakeDisplay& fake);

}  // namespace testutil
