// SPDX-License-Identifier: MIT
// Internal to the POSIX host: the signals it takes and what they mean for the
// presenter (SIGWINCH and SIGCONT ask for a redraw; SIGTSTP gives the terminal
// back and stops), waits that a signal ends, and what the crash handlers put
// back.
//
// The signals whose default is to end the process (SIGTERM, SIGHUP, SIGINT,
// SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, the
// real-time signals) end the run. Signals that dump core (crashes, SIGQUIT,
// SIGXCPU, SIGSYS, SIGTRAP) put the terminal back and then die as they would
// have. SIGPIPE and SIGXFSZ are ignored, so a write fails with its error
// number instead; SIGTTIN too, so that a read of the terminal from the
// background fails. SIGTTOU makes a change of the terminal from the background
// fail instead of happening. A signal only blocked at start is unblocked. The
// crash handlers run on a stack of their own.
#pragma once

#include <poll.h>
#include <termios.h>

namespace host {

// Whether the terminal may have changed under the view (its size, or the
// program was stopped and resumed) since the request was last taken.
bool RedrawRequested();

// Returns RedrawRequested() and clears it.
bool TakeRedrawRequest();

// Whether a crash or a stop must also leave the alternate screen and show the
// cursor on the terminal of `fd`.
void SetEmergencyScreen(int fd, bool alternate_screen);

// Whether a stop has taken the alternate screen down since it came up (the
// presenter brings it up again); clears it.
bool TakeScreenLeft();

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
