// SPDX-License-Identifier: MIT
#include "windows/console.h"

#include <chrono>
#include <vector>

namespace host {

namespace {

// Supplies the real Win32 calls for the ConsoleCalls table, wraps a table and two handles in a
// Terminal, and counts waiting input events by kind. CountInput goes through the terminal's own
// table, so a fake console takes the same path as the real one. Events are only peeked at, so one
// left in the queue is counted again by the next call.
bool RealGetMode(void*, HANDLE h, DWORD* mode) { return GetConsoleMode(h, mode) != 0; }
bool RealSetMode(void*, HANDLE h, DWORD mode) { return SetConsoleMode(h, mode) != 0; }
bool RealWrite(void*, HANDLE h, const wchar_t* text, DWORD length) {
  // WriteConsoleW may take only part: of 100 units with 60 taken, the next pass sends 40. Taking
  // none counts as failure, or the loop would never end.
  while (length > 0) {
    DWORD written = 0;
    if (!WriteConsoleW(h, text, length, &written, nullptr) || written == 0) return false;
    text += written;
    length -= written;
  }
  return true;
}
DWORD RealPeek(void*, HANDLE h, INPUT_RECORD* events, DWORD capacity) {
  DWORD n = 0;
  return PeekConsoleInputW(h, events, capacity, &n) ? n : 0;
}
void RealWait(void*, HANDLE h, DWORD ms) { WaitForSingleObject(h, ms); }
int64_t RealNow(void*) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
bool RealSize(void*, HANDLE h, int* rows, int* cols) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  // The window's edges are inclusive, hence the + 1 below: Top 0 and Bottom 24 make 25 rows.
  if (!GetConsoleScreenBufferInfo(h, &info)) return false;
  *rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  *cols = info.srWindow.Right - info.srWindow.Left + 1;
  return true;
}

}  // namespace

ConsoleCalls RealConsoleCalls() {
  ConsoleCalls calls;
  calls.get_mode = RealGetMode;
  calls.set_mode = RealSetMode;
  calls.write = RealWrite;
  calls.peek = RealPeek;
  calls.wait = RealWait;
  calls.now_ns = RealNow;
  calls.size = RealSize;
  return calls;
}

Terminal ConsoleTerminal(const ConsoleCalls& calls, HANDLE in, HANDLE out) {
  Terminal terminal;
  terminal.state.reset(new TerminalState);
  terminal.state->calls = calls;
  terminal.state->in = in;
  terminal.state->out = out;
  return terminal;
}

uint32_t KeyDowns(const INPUT_RECORD* events, DWORD count) {
  uint32_t n = 0;
  // Event is a union, so bKeyDown is read only after the type check. A record adds one whatever
  // its wRepeatCount.
  for (DWORD i = 0; i < count; ++i) n += events[i].EventType == KEY_EVENT && events[i].Event.KeyEvent.bKeyDown;
  return n;
}

uint32_t SizeEvents(const INPUT_RECORD* events, DWORD count) {
  uint32_t n = 0;
  for (DWORD i = 0; i < count; ++i) n += events[i].EventType == WINDOW_BUFFER_SIZE_EVENT;
  return n;
}

void CountInput(const Terminal& terminal, uint32_t& key_downs, uint32_t& sizes) {
  // Cleared first, so a terminal not in the foreground reports no input.
  key_downs = sizes = 0;
  if (!InForeground(terminal)) return;
  const TerminalState& m = *terminal.state;
  std::vector<INPUT_RECORD> events(256);
  const DWORD n = m.calls.peek(m.calls.self, m.in, events.data(), static_cast<DWORD>(events.size()));
  key_downs = KeyDowns(events.data(), n);
  sizes = SizeEvents(events.data(), n);
}

}  // namespace host
