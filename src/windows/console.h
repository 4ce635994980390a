// SPDX-License-Identifier: MIT
// Internal to the Windows host: the console behind the terminal interface.
// The Win32 console calls go through a small table, so that a test can give
// the adapter a fake console with scripted key events, sizes and modes.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/terminal.h"

namespace host {

struct ConsoleCalls {
  void* self = nullptr;
  bool (*get_mode)(void* self, HANDLE handle, DWORD* mode) = nullptr;
  bool (*set_mode)(void* self, HANDLE handle, DWORD mode) = nullptr;
  bool (*write)(void* self, HANDLE handle, const wchar_t* text, DWORD length) = nullptr;
  // The input events waiting, looked at and left there.
  DWORD (*peek)(void* self, HANDLE handle, INPUT_RECORD* events, DWORD capacity) = nullptr;
  // Waits for input or for `ms` milliseconds, whichever comes first.
  void (*wait)(void* self, HANDLE handle, DWORD ms) = nullptr;
  int64_t (*now_ns)(void* self) = nullptr;
  // The rows and columns of the console's window (0 when unknown).
  bool (*size)(void* self, HANDLE handle, int* rows, int* cols) = nullptr;
};

// The real console.
ConsoleCalls RealConsoleCalls();

// The Windows form of the terminal: the console's handles, its modes as they
// were (put back exactly), and the calls to make.
struct TerminalState {
  ConsoleCalls calls;
  bool real = false;  // the process's own console: its handles are closed at the end, a crash puts it back
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;
  DWORD in_mode = 0, out_mode = 0;
  bool saved = false;
  // Input events seen so far, counted by kind: only new ones count.
  uint32_t key_downs_seen = 0;
  uint32_t sizes_seen = 0;
};

// A terminal on the console of `calls`, as OpenTerminal makes one.
Terminal ConsoleTerminal(const ConsoleCalls& calls, HANDLE in, HANDLE out);

// Writes `bytes` to the console as UTF-16; what it takes, all or nothing.
size_t WriteNow(const Terminal& terminal, std::string_view bytes);

// The key-down events among `events` (a lone Shift, Ctrl or Alt is one, as on
// the PC's keyboard; mouse, focus and menu events are no keys), and the
// window-size events.
uint32_t KeyDowns(const INPUT_RECORD* events, DWORD count);
uint32_t SizeEvents(const INPUT_RECORD* events, DWORD count);

// What the console holds now: its key-downs and size events.
void CountInput(const Terminal& terminal, uint32_t& key_downs, uint32_t& sizes);

// Whether Ctrl+Break came since it was last taken (it ends a pause); clears it.
bool TakeBreak();

}  // namespace host
