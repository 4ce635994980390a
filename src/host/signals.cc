#include "host/signals.h"

#include <unistd.h>

namespace host {

namespace {

volatile std::sig_atomic_t g_pending_signal = 0;
// Read by the crash handler only; set before the terminal is changed.
int g_restore_fd = -1;
const char* g_restore_bytes = nullptr;
size_t g_restore_size = 0;

void OnTerminate(int signal) { g_pending_signal = signal; }

void OnCrash(int signal) {
  if (g_restore_fd >= 0 && g_restore_bytes != nullptr) {
    (void)!write(g_restore_fd, g_restore_bytes, g_restore_size);
  }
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

void SetEmergencyRestore(int fd, std::string_view bytes) {
  g_restore_fd = -1;
  g_restore_bytes = bytes.data();
  g_restore_size = bytes.size();
  g_restore_fd = fd;
}

}  // namespace host
