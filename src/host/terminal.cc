// SPDX-License-Identifier: MIT
#include "host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "host/files.h"
#include "host/signals.h"
#include "machine/cp437.h"

namespace host {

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
  terminal.fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (terminal.fd >= 0) terminal.fd = AboveStandardStreams(terminal.fd);
  if (terminal.fd >= 0) {
    terminal.stdout_is_console = IsControllingTerminal(1);
    terminal.stdin_is_console = IsControllingTerminal(0);
  }
  return terminal;
}

bool InForeground(const Terminal& terminal) { return terminal.fd >= 0 && tcgetpgrp(terminal.fd) == getpgrp(); }

void EnterRawMode(Terminal& terminal) {
  if (!InForeground(terminal)) return;
  if (tcgetattr(terminal.fd, &terminal.saved) != 0) return;
  termios raw = terminal.saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | ISIG | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF | ICRNL | INLCR | IGNCR));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  SetEmergencyTerminal(terminal.fd, terminal.saved);
  terminal.run_settings = raw;
  terminal.raw = tcsetattr(terminal.fd, TCSANOW, &raw) == 0;
}

void ReapplyRawMode(Terminal& terminal) {
  if (terminal.raw && InForeground(terminal)) {
    tcsetattr(terminal.fd, TCSANOW, &terminal.run_settings);
  }
}

void LeaveRawMode(Terminal& terminal) {
  if (!terminal.raw) return;
  // From the background the terminal is another program's: left alone (and
  // should the run lose the foreground just now, the change fails).
  if (InForeground(terminal)) tcsetattr(terminal.fd, TCSANOW, &terminal.saved);
  terminal.raw = false;
}

void WriteToFd(int fd, std::string_view bytes) {
  while (fd >= 0 && !bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

size_t WriteNow(const Terminal& terminal, std::string_view bytes) {
  size_t taken = 0;
  while (terminal.fd >= 0 && taken < bytes.size()) {
    const ssize_t n = write(terminal.fd, bytes.data() + taken, bytes.size() - taken);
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
    pollfd out{terminal.fd, POLLOUT, 0};
    if (PollUnlessWoken(&out, 1, &step, false) < 0 && errno != EINTR) return;
    left.tv_nsec -= step.tv_nsec;
    if (left.tv_nsec < 0) {
      left.tv_nsec += 1'000'000'000L;
      --left.tv_sec;
    }
  }
}

namespace {

// The fatal report's "Hit any key": a short pause, typed-ahead keys dropped,
// then one key read without echo, and a line end.
void WaitForKey(Terminal& terminal) {
  EnterRawMode(terminal);
  if (!terminal.raw) return;
  const timespec short_pause{0, 250'000'000L};
  PollUnlessWoken(nullptr, 0, &short_pause, false);
  tcflush(terminal.fd, TCIFLUSH);
  char key;
  for (;;) {
    pollfd in{terminal.fd, POLLIN, 0};
    if (PollUnlessWoken(&in, 1, nullptr, false) <= 0 && PendingSignal() != 0) break;
    const ssize_t n = read(terminal.fd, &key, 1);
    if (n >= 0 || (errno != EAGAIN && errno != EINTR)) break;
  }
  LeaveRawMode(terminal);
  WriteToTerminal(terminal, "\r\n", kEndWaitMs);
}

}  // namespace

std::string ConsoleReplay(const std::vector<machine::ConsoleWrite>& record, bool utf8) {
  std::string bytes;
  bool line_open = false;
  for (const machine::ConsoleWrite& write : record) {
    switch (write.mark) {
      case machine::ConsoleMark::kText:
        for (char c : write.text) {
          if (utf8) {
            machine::AppendGlyphUtf8(bytes, static_cast<uint8_t>(c));
          } else {
            const machine::AsciiGlyph glyph = machine::AsciiGlyphOf(static_cast<uint8_t>(c));
            // No line-drawing set on the shell's screen: its plain ASCII.
            bytes += !glyph.line_drawing ? glyph.ch
                     : glyph.ch == 'q'   ? '-'
                     : glyph.ch == 'x'   ? '|'
                     : glyph.ch == 'a'   ? '#'
                                         : '+';
          }
        }
        line_open = true;
        break;
      case machine::ConsoleMark::kLineEnd:
        bytes += "\r\n";
        line_open = false;
        break;
      case machine::ConsoleMark::kClear: break;  // the normal screen is the shell's: clears happen on the model only
    }
  }
  if (line_open) bytes += "\r\n";
  return bytes;
}

void FinishRun(Terminal& terminal, machine::Pc& pc, bool utf8) {
  LeaveRawMode(terminal);
  WriteToFd(1, pc.stdout_bytes);
  pc.stdout_bytes.clear();
  // The console's lines on the normal screen when standard output is the
  // terminal, and only while the run is in its foreground.
  if (pc.stdout_is_console && InForeground(terminal)) {
    WriteToTerminal(terminal, ConsoleReplay(pc.console_record, utf8), kEndWaitMs);
  }
  pc.console_record.clear();
  if (pc.wait_for_key_at_end) WaitForKey(terminal);
  // Why the run failed, once the terminal is the shell's again; from the
  // background not on the terminal, which is another program's then.
  // The controlling terminal takes it without blocking, as every write there.
  if (!pc.stderr_bytes.empty() && !BackgroundTerminal(2)) {
    if (terminal.fd >= 0 && IsControllingTerminal(2)) {
      WriteToTerminal(terminal, pc.stderr_bytes, kEndWaitMs);
    } else {
      WriteToFd(2, pc.stderr_bytes);
    }
  }
  pc.stderr_bytes.clear();
  if (terminal.fd >= 0) close(terminal.fd);
  terminal.fd = -1;
}

}  // namespace host
