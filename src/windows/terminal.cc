// SPDX-License-Identifier: MIT
// The console on Windows, for now as a plain output: the console's text goes
// to standard output as bytes with CR LF line ends, and there is no display,
// so the pauses end at once, as with no terminal on POSIX.
#include "host/terminal.h"

#include <fcntl.h>
#include <io.h>

#include "host/files.h"

namespace host {

struct TerminalModes {};

void TerminalModesDeleter::operator()(TerminalModes* modes) const { delete modes; }

Terminal OpenTerminal() {
  // Bytes as they are: the C runtime's text mode would make CR LF CR CR LF.
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
  return Terminal{};
}

bool InForeground(const Terminal&) { return false; }

void EnterRawMode(Terminal&) {}

void ReapplyRawMode(Terminal&) {}

void LeaveRawMode(Terminal&) {}

size_t WriteNow(const Terminal&, std::string_view) { return 0; }

void WriteToTerminal(const Terminal&, std::string_view, int) {}

void WaitForKey(Terminal&) {}

void WriteError(const Terminal&, std::string_view line) { WriteToFd(2, line); }

const char* ManualHint() { return "nadro.html, beside nadro.exe"; }

void CloseTerminal(Terminal& terminal) { terminal.fd = -1; }

}  // namespace host
