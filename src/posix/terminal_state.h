// SPDX-License-Identifier: MIT
// Internal to the POSIX host: the terminal as its presenter and signal
// handlers see it, a descriptor of /dev/tty opened without blocking.
#pragma once

#include <termios.h>

#include <cstddef>
#include <string_view>

#include "host/terminal.h"

namespace host {

struct TerminalState {
  int fd = -1;
  termios saved{};         // the shell's settings, put back at the end
  termios run_settings{};  // the run's raw mode, put on again after a stop
};

inline int TerminalFd(const Terminal& terminal) { return terminal.state ? terminal.state->fd : -1; }

// After a stop and resume the shell may have put its own settings back: the
// run's raw mode again, when it was on and the run is in the foreground.
void ReapplyRawMode(Terminal& terminal);

// Writes to the terminal what it takes of `bytes` now, never waiting for it
// (the terminal is open without blocking), and returns how many it took.
size_t WriteNow(const Terminal& terminal, std::string_view bytes);

// Writes `bytes` to the terminal, waiting for it to take them for at most
// `wait_ms` in all, and not at all once an ending signal has come; what it has
// not taken by then is dropped.
void WriteToTerminal(const Terminal& terminal, std::string_view bytes, int wait_ms);

// How long the end of the run waits for a terminal that does not read.
inline constexpr int kEndWaitMs = 500;

}  // namespace host
