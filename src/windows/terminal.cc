// SPDX-License-Identifier: MIT
// The console as the run's terminal: with a visible console window that takes
// virtual-terminal output it is the display (the frames are the same bytes as
// on POSIX, written as UTF-16; the code page is never changed) and its input
// gives raw key events; otherwise there is no display and the pauses end at
// once. Its modes are put back exactly as they were.
#include "host/terminal.h"

#include <fcntl.h>
#include <io.h>

#include <chrono>
#include <vector>

#include "frame/frame.h"
#include "host/files.h"
#include "windows/console.h"
#include "windows/text.h"

namespace host {

namespace {

bool RealGetMode(void*, HANDLE h, DWORD* mode) { return GetConsoleMode(h, mode) != 0; }
bool RealSetMode(void*, HANDLE h, DWORD mode) { return SetConsoleMode(h, mode) != 0; }
bool RealWrite(void*, HANDLE h, const wchar_t* text, DWORD length) {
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
  if (!GetConsoleScreenBufferInfo(h, &info)) return false;
  *rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  *cols = info.srWindow.Right - info.srWindow.Left + 1;
  return true;
}

// What a crash puts back before the process dies: the console as it was.
// Process-level, as the crash handler has nothing else to go by.
HANDLE g_crash_in = INVALID_HANDLE_VALUE, g_crash_out = INVALID_HANDLE_VALUE;
DWORD g_crash_in_mode = 0, g_crash_out_mode = 0;

LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  if (g_crash_out != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    const std::wstring leave = Wide(frame::kLeaveScreen);
    WriteConsoleW(g_crash_out, leave.data(), static_cast<DWORD>(leave.size()), &written, nullptr);
    SetConsoleMode(g_crash_out, g_crash_out_mode);
    SetConsoleMode(g_crash_in, g_crash_in_mode);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

// Whether `h` is a console handle.
bool IsConsole(HANDLE h) {
  DWORD mode;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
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

void TerminalModesDeleter::operator()(TerminalModes* modes) const { delete modes; }

Terminal ConsoleTerminal(const ConsoleCalls& calls, HANDLE in, HANDLE out) {
  Terminal terminal;
  terminal.modes.reset(new TerminalModes);
  terminal.modes->calls = calls;
  terminal.modes->in = in;
  terminal.modes->out = out;
  terminal.fd = 3;  // a console is there (its handles are in the modes)
  return terminal;
}

Terminal OpenTerminal() {
  // Bytes as they are: the C runtime's text mode would make CR LF CR CR LF.
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
  const bool stdout_is_console = IsConsole(GetStdHandle(STD_OUTPUT_HANDLE));
  const bool stdin_is_console = IsConsole(GetStdHandle(STD_INPUT_HANDLE));
  // A console one can see: a scheduled task or a service has none, or a
  // hidden one.
  const HWND window = GetConsoleWindow();
  HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
  if (window == nullptr || !IsWindowVisible(window) || !IsConsole(out) || !IsConsole(in)) {
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
    return Terminal{};
  }
  Terminal terminal = ConsoleTerminal(RealConsoleCalls(), in, out);
  terminal.stdout_is_console = stdout_is_console;
  terminal.stdin_is_console = stdin_is_console;
  return terminal;
}

bool InForeground(const Terminal& terminal) { return terminal.fd >= 0 && terminal.modes; }

void EnterRawMode(Terminal& terminal) {
  if (!InForeground(terminal)) return;
  TerminalModes& m = *terminal.modes;
  if (!m.calls.get_mode(m.calls.self, m.in, &m.in_mode) || !m.calls.get_mode(m.calls.self, m.out, &m.out_mode)) {
    return;
  }
  m.saved = true;
  // Virtual-terminal output, or no display at all.
  if (!m.calls.set_mode(m.calls.self, m.out,
                        m.out_mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    m.calls.set_mode(m.calls.self, m.out, m.out_mode);
    return;
  }
  // Raw key events: no line input, no echo, no processed input (Ctrl+C is a
  // key); size events come as input; quick edit keeps its setting.
  const DWORD raw = ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS | (m.in_mode & ENABLE_QUICK_EDIT_MODE);
  if (!m.calls.set_mode(m.calls.self, m.in, raw)) {
    m.calls.set_mode(m.calls.self, m.out, m.out_mode);
    return;
  }
  terminal.raw = true;
  if (m.calls.get_mode == RealGetMode) {
    g_crash_in = m.in;
    g_crash_out = m.out;
    g_crash_in_mode = m.in_mode;
    g_crash_out_mode = m.out_mode;
    SetUnhandledExceptionFilter(OnCrash);
  }
}

void ReapplyRawMode(Terminal&) {}

void LeaveRawMode(Terminal& terminal) {
  if (!terminal.raw || !terminal.modes) return;
  TerminalModes& m = *terminal.modes;
  m.calls.set_mode(m.calls.self, m.in, m.in_mode);
  m.calls.set_mode(m.calls.self, m.out, m.out_mode);
  terminal.raw = false;
}

size_t WriteNow(const Terminal& terminal, std::string_view bytes) {
  if (!InForeground(terminal) || bytes.empty()) return 0;
  const TerminalModes& m = *terminal.modes;
  const std::wstring wide = Wide(bytes);
  return m.calls.write(m.calls.self, m.out, wide.data(), static_cast<DWORD>(wide.size())) ? bytes.size() : 0;
}

void WriteToTerminal(const Terminal& terminal, std::string_view bytes, int) { WriteNow(terminal, bytes); }

void WaitForKey(Terminal& terminal) {
  EnterRawMode(terminal);
  if (!terminal.raw) return;
  TerminalModes& m = *terminal.modes;
  FlushConsoleInputBuffer(m.in);
  for (;;) {
    INPUT_RECORD event;
    DWORD n = 0;
    if (!ReadConsoleInputW(m.in, &event, 1, &n) || n == 0) break;
    if (event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown) break;
  }
  LeaveRawMode(terminal);
  WriteToTerminal(terminal, "\r\n", kEndWaitMs);
}

void WriteError(const Terminal& terminal, std::string_view line) {
  if (line.empty()) return;
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (IsConsole(err)) {
    const std::wstring wide = Wide(line);
    DWORD written = 0;
    WriteConsoleW(err, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  (void)terminal;
  WriteToFd(2, line);
}

const char* HelpLines() {
  return "            Input   :  type C:\\BBS\\PALVANE\\PV.LOG | nadro PIPE:\n"
         "            Manual  :  nadro.html, beside nadro.exe\n";
}

void CloseTerminal(Terminal& terminal) {
  if (terminal.modes && terminal.modes->calls.get_mode == RealGetMode) {
    CloseHandle(terminal.modes->in);
    CloseHandle(terminal.modes->out);
  }
  terminal.modes.reset();
  terminal.fd = -1;
}

uint32_t KeyDowns(const INPUT_RECORD* events, DWORD count) {
  uint32_t n = 0;
  for (DWORD i = 0; i < count; ++i) n += events[i].EventType == KEY_EVENT && events[i].Event.KeyEvent.bKeyDown;
  return n;
}

uint32_t SizeEvents(const INPUT_RECORD* events, DWORD count) {
  uint32_t n = 0;
  for (DWORD i = 0; i < count; ++i) n += events[i].EventType == WINDOW_BUFFER_SIZE_EVENT;
  return n;
}

void CountInput(const Terminal& terminal, uint32_t& key_downs, uint32_t& sizes) {
  key_downs = sizes = 0;
  if (!InForeground(terminal)) return;
  const TerminalModes& m = *terminal.modes;
  std::vector<INPUT_RECORD> events(256);
  const DWORD n = m.calls.peek(m.calls.self, m.in, events.data(), static_cast<DWORD>(events.size()));
  key_downs = KeyDowns(events.data(), n);
  sizes = SizeEvents(events.data(), n);
}

}  // namespace host
