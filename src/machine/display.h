// SPDX-License-Identifier: MIT
// Where the PC's screen is shown, and where its timer ticks and key presses
// come from. A plain table of functions, so that a run can be given the
// terminal, a test's fake, or nothing at all; nothing here knows which.
#pragma once

namespace machine {

struct Pc;

struct Display {
  void* self = nullptr;
  // Shows the cells as they are now.
  void (*present)(void* self, const Pc& pc) = nullptr;
  // Whether someone would see a redraw during the scan (the rate limit): a
  // clock check, cheap enough to ask before every read of the log.
  bool (*redraw_due)(void* self) = nullptr;
  // Blocks until the next timer tick or key press and hands it to the PC's
  // handlers (TimerTick, KeyPress).
  void (*wait)(void* self, Pc& pc) = nullptr;
};

// Whether the PC's screen is shown anywhere.
bool Shown(const Pc& pc);

// Shows the cells now; nothing without a display.
void Present(const Pc& pc);

// Whether a redraw is due during the scan; never without a display.
bool RedrawDue(const Pc& pc);

// Waits for the next tick or key. With no display there is nothing to see and
// no key to press: the pause ends at once.
void WaitForEvent(Pc& pc);

}  // namespace machine
