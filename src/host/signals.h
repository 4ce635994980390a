// SPDX-License-Identifier: MIT
// Signals from outside end the run through the ordinary end-of-run path; a
// size change or a resume asks for a full redraw; a crash signal only puts the
// terminal back before the process dies.
#pragma once

#include <string>

namespace host {

// The signals whose default is to end the process (SIGTERM, SIGHUP, SIGINT,
// SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, the
// real-time signals) end the run through its ordinary end, files closed, with
// status 128 + the signal: they interrupt blocking calls and are noticed by
// CheckPendingSignal. SIGWINCH and SIGCONT
// set the redraw request. Signals that dump core (crashes, SIGQUIT, SIGXCPU,
// SIGSYS, SIGTRAP) put the terminal back and then die as they would have.
// SIGTSTP gives the terminal back (the normal screen, the cursor, the
// settings) and stops; the resume asks for a redraw, which takes it again in
// the foreground. SIGPIPE and SIGXFSZ are ignored, so a write fails with its
// error number instead; SIGTTIN too, so that a read of the terminal from the
// background fails. SIGTTOU makes a change of the terminal from the
// background fail instead of happening. A signal ignored at start stays so;
// one only blocked at start is unblocked. The crash handlers run on a stack
// of their own.
void InstallSignalHandlers();

// The name of `signal` ("SIGTERM").
std::string SignalName(int signal);

// Raises the signal as a failure (machine::SignalFailure) when an ending
// signal has arrived.
void CheckPendingSignal();

// The signal that has arrived, or 0.
int PendingSignal();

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

}  // namespace host
