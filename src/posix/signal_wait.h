// SPDX-License-Identifier: MIT
// Internal to the POSIX host: waits that a signal ends, and what the crash
// handlers put back.
#pragma once

#include <poll.h>
#include <termios.h>

namespace host {

// ppoll on `fds` (none: only the timeout; null timeout: no limit) with the
// waking signals let in only during the wait, so one that arrives just before
// it still ends it. Returns ppoll's result, or 0 at once when an ending signal
// (or, with `redraw_wakes`, a redraw request) is already there.
int PollUnlessWoken(pollfd* fds, nfds_t count, const timespec* timeout, bool redraw_wakes);

// The end of a crash: the terminal put back, then the death that `signal`
// would have brought. Async-signal-safe.
void DieOfCrash(int signal);

// The terminal settings that a crash signal puts back on `fd` before the
// process dies.
void SetEmergencyTerminal(int fd, const termios& settings);

}  // namespace host
