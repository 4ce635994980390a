// SPDX-License-Identifier: MIT
// Windows has no signals from outside; its console sends control events.
// Closing the console window, a log-off and a shutdown end the run as a
// hang-up does on POSIX (129); Ctrl+C from a console that is not the run's
// display ends it as an interrupt (130); Ctrl+Break is taken and ignored.
#include "host/signals.h"

#include <windows.h>

#include <atomic>

#include "machine/error.h"
#include "windows/console.h"

namespace host {

namespace {

constexpr int kHangUp = 1;     // as SIGHUP
constexpr int kInterrupt = 2;  // as SIGINT

std::atomic<int> g_pending_signal{0};
std::atomic<bool> g_break{false};

BOOL WINAPI OnControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT: g_pending_signal = kInterrupt; return TRUE;
    case CTRL_BREAK_EVENT: g_break = true; return TRUE;  // taken: it neither stops nor holds the run, and ends a pause
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      g_pending_signal = kHangUp;
      // Windows ends the process when this returns: the run's own end comes
      // first, within the seconds Windows allows.
      Sleep(4000);
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

void InstallSignalHandlers() { SetConsoleCtrlHandler(OnControl, TRUE); }

int PendingSignal() { return g_pending_signal; }

void CheckPendingSignal() {
  if (g_pending_signal != 0) throw machine::SignalFailure(g_pending_signal);
}

std::string SignalName(int signal) {
  switch (signal) {
    case kHangUp: return "a close of the console, a log-off or a shutdown";
    case kInterrupt: return "Ctrl+C";
    default: return "a control event";
  }
}

bool TakeBreak() { return g_break.exchange(false); }

}  // namespace host
