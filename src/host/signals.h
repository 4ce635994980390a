// Signals from outside end the run through the ordinary end-of-run path; a
// crash signal only puts the terminal back before the process dies.
#pragma once

#include <termios.h>

#include <csignal>
#include <string_view>

namespace host {

// Thrown where the main line notices a signal from outside.
struct Interrupted {
  int signal;
};

// SIGTERM, SIGHUP and SIGINT interrupt blocking calls and are noticed by
// CheckPendingSignal; crash signals run the emergency restore and die.
void InstallSignalHandlers();

// Throws Interrupted when a terminating signal has arrived.
void CheckPendingSignal();

// The signal that has arrived, or 0.
int PendingSignal();

// The terminal settings that a crash signal puts back on `fd` before the
// process dies.
void SetEmergencyTerminal(int fd, const termios& settings);

}  // namespace host
