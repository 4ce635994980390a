#include "host/signals.h"


namespace host {

namespace {

volatile std::sig_atomic_t g_pending_signal = 0;
// Read by the crash handler only; set before the terminal is changed.
volatile int g_restore_fd = -1;
termios g_restore_settings{};

void OnTerminate(int signal) { g_pending_signal = signal; }

void OnCrash(int signal) {
  if (g_restore_fd >= 0) tcsetattr(g_restore_fd, TCSANOW, &g_restore_settings);  // async-signal-safe
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

void InstallSignalHandlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnTerminate;
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns and sees the signal
  for (int s : {SIGTERM, SIGHUP, SIGINT}) sigaction(s, &action, nullptr);
  action.sa_handler = OnCrash;
  action.sa_flags = SA_RESETHAND;
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(s, &action, nullptr);
}

int PendingSignal() { return g_pending_signal; }

void CheckPendingSignal() {
  if (g_pending_signal != 0) throw Interrupted{g_pending_signal};
}

void SetEmergencyTerminal(int fd, const termios& settings) {
  g_restore_fd = -1;
  g_restore_settings = settings;
  g_restore_fd = fd;
}

}  // namespace host
