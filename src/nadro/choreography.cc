// SPDX-License-Identifier: MIT
#include "nadro/choreography.h"

#include <cstring>
#include <string>

#include "numtext/numform.h"
#include "window/window.h"

namespace nadro {

namespace {

constexpr int16_t kWindowAttr2 = 26;
constexpr int16_t kWindowAttr3 = 75;
constexpr int16_t kProgressRow = 15;
constexpr int16_t kProgressCol = 40;
constexpr std::string_view kProgress = "Working on line: ";
// The longest short form of a count: the exponent form, " 1.677722E+07".
constexpr size_t kLongestCountForm = 13;
// The longest progress text: the label and that form.
constexpr size_t kLongestProgress = kProgress.size() + kLongestCountForm;
// From here on the short form takes the exponent layout and may shrink.
constexpr float kExponentFrom = 1e7f;

struct Credit {
  int16_t row, col;
  std::string_view text;
};

// Each ends by column 68, the last inside window 2's frame.
constexpr Credit kCredits[] = {
    {8, 16, "Nadro, a product of the Nadro Project - 555-0142"},
    {9, 36, "Code: Nadro Project developers"},
    {10, 34, "Tests: Nadro Project developers"},
    {11, 32, "Nadro Mail Net, node 99:555/142"},
    {12, 21, "            Give us a Call!"},
};

// The slots are saved and put back through a working copy, as the primitives
// are meant to be used.
void Save(machine::Pc& pc, ScanWindows& windows, int slot) {
  screen::ScreenImage image = windows.screen_stack[static_cast<size_t>(slot)];
  screen::SaveScreen(pc, image);
  windows.screen_stack[static_cast<size_t>(slot)] = image;
}

void Restore(machine::Pc& pc, ScanWindows& windows, int slot) {
  const screen::ScreenImage image = windows.screen_stack[static_cast<size_t>(slot)];
  screen::RestoreScreen(pc, image);
}

size_t ProgressText(char* out, float line_count) {
  std::memcpy(out, kProgress.data(), kProgress.size());
  return kProgress.size() + numtext::FormatShort(out + kProgress.size(), line_count);
}

}  // namespace

void OpenScanWindows(machine::Pc& pc, ScanWindows& windows, std::string_view log_path) {
  Save(pc, windows, 0);
  window::DrawWindow(pc, 1, 1, 24, 80, 8, 7, 2, 4, "", 0);
  machine::Present(pc);
  Save(pc, windows, 1);
  window::DrawWindow(pc, 6, 10, 8, 60, 10, 9, 1, 4, "Nadro v1.00", 0);
  for (const Credit& credit : kCredits) screen::FastPrint(pc, credit.text, credit.row, credit.col, kWindowAttr2);
  machine::Present(pc);
  Save(pc, windows, 2);
  const std::string title = "Scanning " + std::string(log_path);
  window::DrawWindow(pc, 13, 28, 4, 45, 11, 4, 1, 4, title, 0);
  windows.up = true;
  windows.shown = 0;
  machine::Present(pc);
}

void ShowLineCount(machine::Pc& pc, ScanWindows& windows, float line_count) {
  if (!windows.up || !(line_count > windows.shown)) return;
  // The newest text holds its own cells. Below ten million the texts only
  // grow, so nothing older shows behind it; above, each cell past it keeps the
  // byte of the newest longer text, found by walking back a few counts.
  char text[kProgress.size() + numtext::kMaxShortForm];
  size_t covered = 0;
  for (float count = line_count; count > windows.shown; count -= 1) {
    const size_t length = ProgressText(text, count);
    if (length > covered) {
      screen::FastPrint(pc, {text + covered, length - covered}, kProgressRow,
                        static_cast<int16_t>(kProgressCol + covered), kWindowAttr3);
      covered = length;
    }
    if (count < kExponentFrom || covered >= kLongestProgress) break;
  }
  windows.shown = line_count;
}

void CloseScanWindows(machine::Pc& pc, ScanWindows& windows) {
  machine::Present(pc);
  windows.up = false;
  for (int slot = 2; slot >= 0; --slot) {
    Restore(pc, windows, slot);
    SleepOrKey(pc, 1);
  }
}

void SleepOrKey(machine::Pc& pc, int32_t seconds) {
  const int32_t fifth = seconds / 5 + (seconds % 5 >= 3 ? 1 : 0);
  const bool unlimited = seconds <= 0 || seconds >= 131072;
  pc.pause.ticks_left = unlimited ? 0 : 18 * seconds + fifth;
  pc.pause.unlimited = unlimited;
  ++pc.pause.number;
  pc.pause.waiting = true;
  machine::Present(pc);
  while (pc.pause.waiting) machine::WaitForEvent(pc);
}

}  // namespace nadro
