// SPDX-License-Identifier: MIT
#include "host/signals.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <string>

#include "frame/frame.h"
#include "machine/error.h"
#include "posix/signal_wait.h"
#include "posix/system.h"

namespace host {

namespace {

// The signals whose default is to end the process (and that the run does not
// take otherwise): they end the run in order. POSIX's own; the system's own
// beyond them (posix/system.h) too.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO};
// Those, and the two that ask for a redraw, are what a wait must not miss.
constexpr int kRedrawSignals[] = {SIGWINCH, SIGCONT};
// What a wait lets in only while it waits: filled when the handlers are put in.
sigset_t g_waking{};

volatile std::sig_atomic_t g_pending_signal = 0;
volatile std::sig_atomic_t g_redraw = 0;
// Read by the crash handler only; set before the terminal is changed.
volatile int g_restore_fd = -1;
termios g_restore_settings{};
volatile int g_screen_fd = -1;
volatile std::sig_atomic_t g_screen_left = 0;  // a stop took the alternate screen down

void OnTerminate(int signal) { g_pending_signal = signal; }

void OnRedraw(int) { g_redraw = 1; }

void OnCrash(int signal) { DieOfCrash(signal); }

// Writes `bytes` to the terminal `fd`, which is open without blocking, waiting
// for it to take them for at most `wait_ms` in all. Async-signal-safe.
void WriteWaiting(int fd, const char* bytes, size_t size, int wait_ms) {
  for (int waited = 0; size > 0;) {
    const ssize_t n = write(fd, bytes, size);
    if (n > 0) {
      bytes += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    if ((n < 0 && errno != EAGAIN && errno != EINTR) || waited >= wait_ms) return;
    pollfd out{fd, POLLOUT, 0};
    poll(&out, 1, 10);
    waited += 10;
  }
}

// How long a stop waits for a terminal that does not read to take the way
// back, so that the shell gets its screen and cursor.
constexpr int kStopWaitMs = 200;

// The terminal as the shell had it: the normal screen, the cursor shown, the
// settings put back. Only in the foreground, where the terminal is the run's;
// all of it async-signal-safe. `wait_ms`: how long the terminal may take to
// take the way back (no waiting at all for a crash).
void GiveTheTerminalBack(int wait_ms) {
  const int screen = g_screen_fd;
  if (screen >= 0 && tcgetpgrp(screen) == getpgrp()) {
    WriteWaiting(screen, frame::kLeaveScreen, sizeof frame::kLeaveScreen - 1, wait_ms);
    g_screen_left = 1;
  }
  const int settings = g_restore_fd;
  if (settings >= 0 && tcgetpgrp(settings) == getpgrp()) tcsetattr(settings, TCSANOW, &g_restore_settings);
}

// Job control: the terminal is given back before the run stops, and taken
// again, with a full redraw, once it goes on in the foreground.
void OnStop(int) {
  const int saved = errno;
  GiveTheTerminalBack(kStopWaitMs);
  raise(SIGSTOP);
  g_redraw = 1;  // continued: the presenter takes the terminal again if it is the run's
  errno = saved;
}

// A change of the terminal from the background: the call fails (EINTR)
// instead of changing what the run no longer owns.
void OnBackgroundChange(int) {}

}  // namespace

void DieOfCrash(int signal) {
  GiveTheTerminalBack(0);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

namespace {

// Installs `action` for `signal`, unless the signal was ignored when the run
// began (nohup, a calling script's trap, a shell's background job): that
// choice of the caller's stands. Returns whether it was installed.
// A signal that was only blocked (a launcher's mask is inherited through
// exec) is let in once the run handles it: `systemctl stop` must end the run.
bool InstallUnlessIgnored(int signal, const struct sigaction& action, bool even_if_ignored = false) {
  struct sigaction before {};
  if (!even_if_ignored && sigaction(signal, nullptr, &before) == 0 && !(before.sa_flags & SA_SIGINFO) &&
      before.sa_handler == SIG_IGN) {
    return false;
  }
  if (sigaction(signal, &action, nullptr) != 0) return false;
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  sigprocmask(SIG_UNBLOCK, &one, nullptr);
  return true;
}

// The crash handlers' own stack: a stack overflow still puts the terminal back.
alignas(16) char g_crash_stack[64 * 1024];

}  // namespace

void InstallSignalHandlers() {
  stack_t crash_stack{};
  crash_stack.ss_sp = g_crash_stack;
  crash_stack.ss_size = sizeof g_crash_stack;
  sigaltstack(&crash_stack, nullptr);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnTerminate;
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns and sees the signal
  sigemptyset(&g_waking);
  for (int s : kEndingSignals) {
    InstallUnlessIgnored(s, action);
    sigaddset(&g_waking, s);
  }
  os::ForEachMoreEndingSignal(
      [](int s, void* self) {
        InstallUnlessIgnored(s, *static_cast<struct sigaction*>(self));
        sigaddset(&g_waking, s);
      },
      &action);
  for (int s : kRedrawSignals) sigaddset(&g_waking, s);
  // A resume or a size change ends nothing: it is taken even when ignored at
  // start, or a run continued after a stop would stay in the shell's settings.
  action.sa_handler = OnRedraw;
  for (int s : kRedrawSignals) InstallUnlessIgnored(s, action, true);
  action.sa_handler = OnStop;
  InstallUnlessIgnored(SIGTSTP, action);
  // The kernel tests the foreground and changes the settings in one step: a
  // change from the background raises SIGTTOU, whose handler lets it fail.
  action.sa_handler = OnBackgroundChange;
  InstallUnlessIgnored(SIGTTOU, action);
  action.sa_handler = SIG_IGN;
  for (int s : {SIGTTIN, SIGPIPE, SIGXFSZ}) sigaction(s, &action, nullptr);
  action.sa_handler = OnCrash;
  action.sa_flags = SA_RESETHAND | SA_ONSTACK;
  // SIGBUS too: the log's source takes it over while it maps the log.
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGXCPU, SIGSYS, SIGTRAP})
    InstallUnlessIgnored(s, action);
}

int PendingSignal() { return g_pending_signal; }

std::string SignalName(int signal) {
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    case SIGUSR1: return "SIGUSR1";
    case SIGUSR2: return "SIGUSR2";
    case SIGALRM: return "SIGALRM";
    case SIGVTALRM: return "SIGVTALRM";
    case SIGPROF: return "SIGPROF";
    case SIGIO: return "SIGIO";
    default: break;
  }
  if (std::string name = os::MoreSignalName(signal); !name.empty()) return name;
  return "signal " + std::to_string(signal);
}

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
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &g_waking, &previous);
  int result = 0;
  if (g_pending_signal == 0 && !(redraw_wakes && g_redraw != 0))
    result = os::PollWithMask(fds, count, timeout, &previous);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return result;
}

void SetEmergencyTerminal(int fd, const termios& settings) {
  g_restore_fd = -1;
  g_restore_settings = settings;
  g_restore_fd = fd;
}

void SetEmergencyScreen(int fd, bool alternate_screen) {
  g_screen_fd = alternate_screen ? fd : -1;
  g_screen_left = 0;
}

bool TakeScreenLeft() {
  const bool left = g_screen_left != 0;
  g_screen_left = 0;
  if (left) g_screen_fd = -1;
  return left;
}

}  // namespace host
