// Signals from outside end the run through the ordinary end-of-run path; a
// crash signal only puts the terminal back before the process dies.
#pragma once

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

// Bytes written to the terminal by the emergency restore (kept, not copied:
// the caller keeps `bytes` alive), and the fd they go to; -1 for none.
void SetEmergencyRestore(int fd, std::string_view bytes);

}  // namespace host
