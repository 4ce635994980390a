// SPDX-License-Identifier: MIT
// The controlling terminal, when the process has one: the display on which
// the console's work is shown.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "machine/pc.h"

namespace host {

// The terminal's settings as the host keeps them: the shell's, to be put
// back, and the run's raw mode, to be put on again after a stop.
struct TerminalModes;
struct TerminalModesDeleter {
  void operator()(TerminalModes* modes) const;
};

struct Terminal {
  int fd = -1;                     // the controlling terminal, or -1
  bool stdout_is_console = false;  // standard output is that terminal
  bool stdin_is_console = false;
  bool raw = false;  // the shell's settings are to be put back
  std::unique_ptr<TerminalModes, TerminalModesDeleter> modes;
};

Terminal OpenTerminal();

// Whether the run is in the terminal's foreground: only then does it change
// the terminal's settings or draw on it.
bool InForeground(const Terminal& terminal);

// Puts the terminal in the run's raw mode: no canonical input, no echo, no
// signal keys, no flow control, CR kept as CR. Only a foreground process
// does, so a run in the background never touches the terminal.
void EnterRawMode(Terminal& terminal);

// After a stop and resume the shell may have put its own settings back: the
// run's raw mode again, when it was on and the run is in the foreground.
void ReapplyRawMode(Terminal& terminal);

// Puts the settings back as they were, keeping what was typed meanwhile.
void LeaveRawMode(Terminal& terminal);

// Writes to the terminal what it takes of `bytes` now, never waiting for it
// (the terminal is open without blocking), and returns how many it took.
size_t WriteNow(const Terminal& terminal, std::string_view bytes);

// Writes `bytes` to the terminal, waiting for it to take them for at most
// `wait_ms` in all, and not at all once an ending signal has come; what it has
// not taken by then is dropped. For the end of the run, when only a terminal
// that does not read can keep the bytes from their place.
void WriteToTerminal(const Terminal& terminal, std::string_view bytes, int wait_ms);

// How long the end of the run waits for a terminal that does not read.
inline constexpr int kEndWaitMs = 500;

// The fatal report's "Hit any key": a short pause, typed-ahead keys dropped,
// then one key read without echo, and a line end.
void WaitForKey(Terminal& terminal);

// Writes the sysop's line of why on standard error: never from the
// background, and through the terminal without blocking when it is that.
void WriteError(const Terminal& terminal, std::string_view line);

// What --help writes after the usage text: this host's forms of the command
// and where its manual is, lines ended by LF.
const char* HelpLines();

// Closes the terminal; the run is over.
void CloseTerminal(Terminal& terminal);

}  // namespace host
