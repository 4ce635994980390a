// SPDX-License-Identifier: MIT
// The console as the run's terminal: with a visible console window that takes
// virtual-terminal output it is the display (the frames are the same bytes as
// on POSIX, written as UTF-16; the code page is never changed) and its input
// gives raw key events; otherwise there is no display and the pauses end at
// once. Its modes are put back exactly as they were.
#include "host/terminal.h"

#include <vector>

#include "frame/frame.h"
#include "host/files.h"
#include "windows/console.h"
#include "windows/text.h"

namespace host {

namespace {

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

void TerminalStateDeleter::operator()(TerminalState* state) const {
  if (state->real) {
    CloseHandle(state->in);
    CloseHandle(state->out);
  }
  delete state;
}

Terminal OpenTerminal() {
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
  terminal.state->real = true;
  terminal.stdout_is_console = stdout_is_console;
  terminal.stdin_is_console = stdin_is_console;
  return terminal;
}

bool InForeground(const Terminal& terminal) { return HasTerminal(terminal); }

void EnterRawMode(Terminal& terminal) {
  if (!InForeground(terminal)) return;
  TerminalState& m = *terminal.state;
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
  if (m.real) {
    g_crash_in = m.in;
    g_crash_out = m.out;
    g_crash_in_mode = m.in_mode;
    g_crash_out_mode = m.out_mode;
    SetUnhandledExceptionFilter(OnCrash);
  }
}

void LeaveRawMode(Terminal& terminal) {
  if (!terminal.raw || !terminal.state) return;
  TerminalState& m = *terminal.state;
  m.calls.set_mode(m.calls.self, m.in, m.in_mode);
  m.calls.set_mode(m.calls.self, m.out, m.out_mode);
  terminal.raw = false;
}

bool TerminalSize(const Terminal& terminal, int* rows, int* cols) {
  if (!HasTerminal(terminal)) return false;
  const TerminalState& m = *terminal.state;
  return m.calls.size != nullptr && m.calls.size(m.calls.self, m.out, rows, cols);
}

size_t WriteNow(const Terminal& terminal, std::string_view bytes) {
  if (!InForeground(terminal) || bytes.empty()) return 0;
  const TerminalState& m = *terminal.state;
  const std::wstring wide = Wide(bytes);
  return m.calls.write(m.calls.self, m.out, wide.data(), static_cast<DWORD>(wide.size())) ? bytes.size() : 0;
}

// The console takes what it is given without waiting for a reader.
void WriteAtTheEnd(const Terminal& terminal, std::string_view bytes) { WriteNow(terminal, bytes); }

void WaitForKey(Terminal& terminal) {
  EnterRawMode(terminal);
  if (!terminal.raw) return;
  TerminalState& m = *terminal.state;
  FlushConsoleInputBuffer(m.in);
  for (;;) {
    INPUT_RECORD event;
    DWORD n = 0;
    if (!ReadConsoleInputW(m.in, &event, 1, &n) || n == 0) break;
    if (event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown) break;
  }
  LeaveRawMode(terminal);
  WriteAtTheEnd(terminal, "\r\n");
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
  WriteToStream(Stream::kError, line);
}

bool AsksForHelp(std::string_view tail) { return tail == "--help" || tail == "/?"; }

const char* HelpLines() {
  return "            Input   :  type C:\\BBS\\PALVANE\\PV.LOG | nadro PIPE:\n"
         "            Manual  :  nadro.html, beside nadro.exe\n";
}

void CloseTerminal(Terminal& terminal) { terminal.state.reset(); }

}  // namespace host
