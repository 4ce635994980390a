// SPDX-License-Identifier: MIT
// Ending signals from outside (POSIX's signals, Windows' console control
// events) end the run through the ordinary end-of-run path; a crash only puts
// the terminal back before the process dies. The host's own page says which
// it takes, and how it stops and resumes.
#pragma once

#include <string>

namespace host {

// Takes the host's ending signals, so that they end the run through its
// ordinary end, files closed, with status 128 + the signal: they interrupt
// waits and are noticed by CheckPendingSignal. One ignored when the run
// began stays ignored. A crash puts the terminal back, then dies as it would
// have.
void InstallSignalHandlers();

// The name of `signal` for the sysop ("SIGTERM").
std::string SignalName(int signal);

// Raises the signal as a failure (machine::SignalFailure) when an ending
// signal has arrived.
void CheckPendingSignal();

// The signal that has arrived, or 0.
int PendingSignal();

}  // namespace host
