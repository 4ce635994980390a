// SPDX-License-Identifier: MIT
#include "host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "host/signals.h"
#include "posix/descriptors.h"
#include "posix/signal_wait.h"
#include "posix/terminal_state.h"

namespace host {

void TerminalStateDeleter::operator()(TerminalState* state) const {
  if (state->fd >= 0) close(state->fd);
  delete state;
}

namespace {

// Whether `fd` is this process's controlling terminal. (An fd opened through
// /dev/tty reports /dev/tty's own device number, so devices cannot be compared.)
bool IsControllingTerminal(int fd) { return isatty(fd) && tcgetsid(fd) == getsid(0); }

}  // namespace

Terminal OpenTerminal() {
  Terminal terminal;
  // Not blocking: a terminal that is not read (a stalled session) must never
  // hold up the run, nor keep an ending signal from ending it. The flag is
  // this open's own; the shell's descriptors of the terminal keep theirs.
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) fd = AboveStandardStreams(fd);
  if (fd < 0) return terminal;
  terminal.state.reset(new TerminalState);
  terminal.state->fd = fd;
  terminal.stdout_is_console = IsControllingTerminal(1);
  terminal.stdin_is_console = IsControllingTerminal(0);
  return terminal;
}

bool InForeground(const Terminal& terminal) {
  return HasTerminal(terminal) && tcgetpgrp(terminal.state->fd) == getpgrp();
}

void EnterRawMode(Terminal& terminal) {
  if (!InForeground(terminal)) return;
  TerminalState& modes = *terminal.state;
  if (tcgetattr(modes.fd, &modes.saved) != 0) return;
  termios raw = modes.saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | ISIG | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF | ICRNL | INLCR | IGNCR));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  SetEmergencyTerminal(modes.fd, modes.saved);
  modes.run_settings = raw;
  terminal.raw = tcsetattr(modes.fd, TCSANOW, &raw) == 0;
}

void ReapplyRawMode(Terminal& terminal) {
  if (terminal.raw && InForeground(terminal)) {
    tcsetattr(terminal.state->fd, TCSANOW, &terminal.state->run_settings);
  }
}

void LeaveRawMode(Terminal& terminal) {
  if (!terminal.raw) return;
  // From the background the terminal is another program's: left alone (and
  // should the run lose the foreground just now, the change fails).
  if (InForeground(terminal)) tcsetattr(terminal.state->fd, TCSANOW, &terminal.state->saved);
  terminal.raw = false;
}

bool TerminalSize(const Terminal& terminal, int* rows, int* cols) {
  winsize size{};
  if (!HasTerminal(terminal) || ioctl(terminal.state->fd, TIOCGWINSZ, &size) != 0) return false;
  *rows = size.ws_row;
  *cols = size.ws_col;
  return true;
}

size_t WriteNow(const Terminal& terminal, std::string_view bytes) {
  const int fd = TerminalFd(terminal);
  size_t taken = 0;
  while (fd >= 0 && taken < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + taken, bytes.size() - taken);
    if (n > 0) {
      taken += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR && PendingSignal() == 0) continue;
    break;  // full for now (EAGAIN), an ending signal, or gone
  }
  return taken;
}

void WriteToTerminal(const Terminal& terminal, std::string_view bytes, int wait_ms) {
  timespec left{wait_ms / 1000, (wait_ms % 1000) * 1'000'000L};
  for (;;) {
    bytes.remove_prefix(WriteNow(terminal, bytes));
    if (bytes.empty() || PendingSignal() != 0 || (left.tv_sec == 0 && left.tv_nsec == 0)) return;
    // Waits in steps, so that the whole wait stays within its bound.
    const timespec step{0, std::min<long>(left.tv_sec > 0 ? 10'000'000L : left.tv_nsec, 10'000'000L)};
    pollfd out{TerminalFd(terminal), POLLOUT, 0};
    if (PollUnlessWoken(&out, 1, &step, false) < 0 && errno != EINTR) return;
    left.tv_nsec -= step.tv_nsec;
    if (left.tv_nsec < 0) {
      left.tv_nsec += 1'000'000'000L;
      --left.tv_sec;
    }
  }
}

void WriteAtTheEnd(const Terminal& terminal, std::string_view bytes) { WriteToTerminal(terminal, bytes, kEndWaitMs); }

void WaitForKey(Terminal& terminal) {
  EnterRawMode(terminal);
  if (!terminal.raw) return;
  const int fd = terminal.state->fd;
  const timespec short_pause{0, 250'000'000L};
  PollUnlessWoken(nullptr, 0, &short_pause, false);
  tcflush(fd, TCIFLUSH);
  char key;
  for (;;) {
    pollfd in{fd, POLLIN, 0};
    if (PollUnlessWoken(&in, 1, nullptr, false) <= 0 && PendingSignal() != 0) break;
    const ssize_t n = read(fd, &key, 1);
    if (n >= 0 || (errno != EAGAIN && errno != EINTR)) break;
  }
  LeaveRawMode(terminal);
  WriteToTerminal(terminal, "\r\n", kEndWaitMs);
}

void WriteError(const Terminal& terminal, std::string_view line) {
  // From the background not on the terminal, which is another program's then.
  if (line.empty() || BackgroundTerminal(2)) return;
  // The controlling terminal takes it without blocking, as every write there.
  if (HasTerminal(terminal) && IsControllingTerminal(2)) {
    WriteToTerminal(terminal, line, kEndWaitMs);
  } else {
    WriteToFd(2, line);
  }
}

bool AsksForHelp(std::string_view tail) { return tail == "--help"; }

const char* HelpLines() {
  return "            Unix    :  nadro /var/log/palvane/pv.log\n"
         "            Input   :  zcat pv.log.gz | nadro PIPE:\n"
         "            Manual  :  man nadro\n";
}

void CloseTerminal(Terminal& terminal) { terminal.state.reset(); }

}  // namespace host
