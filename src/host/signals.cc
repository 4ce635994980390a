#include "host/signals.h"

#include <unistd.h>

#include "pc/error.h"

namespace host {

namespace {

// The signals whose default is to end the process: they end the run in order.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF};
// Those, and the two that ask for a redraw, are what a wait must not miss.
constexpr int kRedrawSignals[] = {SIGWINCH, SIGCONT};

volatile std::sig_atomic_t g_pending_signal = 0;
volatile std::sig_atomic_t g_redraw = 0;
// Read by the crash handler only; set before the terminal is changed.
volatile int g_restore_fd = -1;
termios g_restore_settings{};
volatile int g_screen_fd = -1;

constexpr char kLeaveScreen[] = "\x1b[0m\x1b(B\x1b[?25h\x1b[?1049l";

void OnTerminate(int signal) { g_pending_signal = signal; }

void OnRedraw(int) { g_redraw = 1; }

void OnCrash(int signal) { DieOfCrash(signal); }

}  // namespace

void DieOfCrash(int signal) {
  // Both calls are async-signal-safe.
  if (g_screen_fd >= 0) {
    [[maybe_unused]] const ssize_t n = write(g_screen_fd, kLeaveScreen, sizeof kLeaveScreen - 1);
  }
  if (g_restore_fd >= 0) tcsetattr(g_restore_fd, TCSANOW, &g_restore_settings);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

namespace {

// Installs `action` for `signal`, unless the signal was ignored when the run
// began (nohup, a calling script's trap, a shell's background job): that
// choice of the caller's stands. Returns whether it was installed.
bool Take(int signal, const struct sigaction& action) {
  struct sigaction before {};
  if (sigaction(signal, nullptr, &before) == 0 && !(before.sa_flags & SA_SIGINFO) &&
      before.sa_handler == SIG_IGN) {
    return false;
  }
  return sigaction(signal, &action, nullptr) == 0;
}

}  // namespace

void InstallSignalHandlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnTerminate;
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns and sees the signal
  for (int s : kEndingSignals) Take(s, action);
  action.sa_handler = OnRedraw;
  for (int s : kRedrawSignals) Take(s, action);
  action.sa_handler = SIG_IGN;
  for (int s : {SIGTTOU, SIGTTIN, SIGPIPE, SIGXFSZ}) sigaction(s, &action, nullptr);
  action.sa_handler = OnCrash;
  action.sa_flags = SA_RESETHAND;
  // SIGBUS too: the log's source takes it over while it maps the log.
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGXCPU, SIGSYS, SIGTRAP}) Take(s, action);
}

int PendingSignal() { return g_pending_signal; }

void CheckPendingSignal() {
  if (g_pending_signal != 0) throw machine::SignalFailure(g_pending_signal);
}

bool RedrawRequested() { return g_redraw != 0; }

bool TakeRedrawRequest() {
  const bool requested = g_redraw != 0;
  g_redraw = 0;
  return requested;
}

int PollUnlessWoken(pollfd* fds, nfds_t count, const timespec* timeout, bool redraw_wakes) {
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  for (int s : kEndingSignals) sigaddset(&blocked, s);
  for (int s : kRedrawSignals) sigaddset(&blocked, s);
  sigprocmask(SIG_BLOCK, &blocked, &previous);
  int result = 0;
  if (g_pending_signal == 0 && !(redraw_wakes && g_redraw != 0)) result = ppoll(fds, count, timeout, &previous);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return result;
}

void SetEmergencyTerminal(int fd, const termios& settings) {
  g_restore_fd = -1;
  g_restore_settings = settings;
  g_restore_fd = fd;
}

void SetEmergencyScreen(int fd, bool alternate_screen) { g_screen_fd = alternate_screen ? fd : -1; }

}  // namespace host
