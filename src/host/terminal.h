// SPDX-License-Identifier: MIT
// The controlling terminal (on Windows, the console), when the process has
// one: the display on which the console's work is shown, and its keyboard.
#pragma once

#include <memory>
#include <string_view>

namespace host {

// The host's own state of the terminal: what it is held by (a descriptor,
// console handles) and the settings to put back.
struct TerminalState;
struct TerminalStateDeleter {
  void operator()(TerminalState* state) const;
};

struct Terminal {
  std::unique_ptr<TerminalState, TerminalStateDeleter> state;  // null: no terminal
  bool stdout_is_console = false;                              // standard output is that terminal
  bool stdin_is_console = false;
  bool raw = false;  // the shell's settings are to be put back
};

inline bool HasTerminal(const Terminal& terminal) { return terminal.state != nullptr; }

Terminal OpenTerminal();

// Whether the run is in the terminal's foreground: only then does it change
// the terminal's settings or draw on it.
bool InForeground(const Terminal& terminal);

// Puts the terminal in the run's raw mode: no line input, no echo, no signal
// keys, no flow control, CR kept as CR. Only a foreground process does, so a
// run in the background never touches the terminal.
void EnterRawMode(Terminal& terminal);

// Puts the settings back as they were, keeping what was typed meanwhile.
void LeaveRawMode(Terminal& terminal);

// The rows and columns the terminal shows; false when it cannot tell.
bool TerminalSize(const Terminal& terminal, int* rows, int* cols);

// Writes the end of the run's `bytes` to the terminal, waiting for one that
// does not read for half a second at most in all, and not at all once an
// ending signal has come; what it has not taken by then is dropped.
void WriteAtTheEnd(const Terminal& terminal, std::string_view bytes);

// The fatal report's "Hit any key": a short pause, typed-ahead keys dropped,
// then one key read without echo, and a line end.
void WaitForKey(Terminal& terminal);

// Writes the sysop's line of why on standard error: never from the
// background, and through the terminal without blocking when it is that.
void WriteError(const Terminal& terminal, std::string_view line);

// Whether the command tail asks for the usage text and the manual's name:
// --help, and on Windows its own habit, /?.
bool AsksForHelp(std::string_view tail);

// What --help writes after the usage text: this host's forms of the command
// and where its manual is, lines ended by LF.
const char* HelpLines();

// Closes the terminal; the run is over.
void CloseTerminal(Terminal& terminal);

}  // namespace host
