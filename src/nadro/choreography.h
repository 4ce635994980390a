// SPDX-License-Identifier: MIT
// The windows shown while the log is read: a background window, a title
// window with the credits, a scanning window with the line counter; then
// taken down one by one, newest first, with a pause after each.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "machine/pc.h"
#include "screen/screen.h"

namespace nadro {

// The screens saved under the windows, and what the line counter shows. It
// belongs to the run; slots 3 and 4 are never used.
struct ScanWindows {
  std::array<screen::ScreenImage, 5> screen_stack{};
  bool up = false;  // window 3 is on the screen, so the counter has its place
  float shown = 0;  // the line_count whose progress text the cells hold
};

// Saves slot 0 and draws window 1, saves slot 1 and draws window 2 and the
// credits, saves slot 2 and draws window 3, titled with `log_path`.
void OpenScanWindows(machine::Pc& pc, ScanWindows& windows, std::string_view log_path);

// Makes the progress text show `line_count`. The cells become exactly what
// writing the text for every count since the one shown last would have left,
// so the scan need only keep its count and call this when someone looks.
void ShowLineCount(machine::Pc& pc, ScanWindows& windows, float line_count);

// Puts back slots 2, 1 and 0, each followed by a pause of one second.
void CloseScanWindows(machine::Pc& pc, ScanWindows& windows);

// Waits 18 ticks a second (a fifth of a tick more per second, rounded), or
// until a key is pressed during the wait; 0 or 131072 and more set no limit.
// The key is left in the keyboard buffer.
void SleepOrKey(machine::Pc& pc, int32_t seconds);

}  // namespace nadro
