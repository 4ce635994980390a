#include "host/terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "host/files.h"
#include "pc/cp437.h"
#include "host/signals.h"

namespace host {

namespace {

// Whether `fd` is this process's controlling terminal. (An fd opened through
// /dev/tty reports /dev/tty's own device number, so devices cannot be compared.)
bool IsControllingTerminal(int fd) {
  return isatty(fd) && tcgetsid(fd) == getsid(0);
}

}  // namespace

Terminal OpenTerminal() {
  Terminal terminal;
  terminal.fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal.fd >= 0) terminal.fd = AboveStandardStreams(terminal.fd);
  if (terminal.fd >= 0) {
    terminal.stdout_is_console = IsControllingTerminal(1);
    terminal.stdin_is_console = IsControllingTerminal(0);
  }
  return terminal;
}

bool InForeground(const Terminal& terminal) {
  return terminal.fd >= 0 && tcgetpgrp(terminal.fd) == getpgrp();
}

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
  tcsetattr(terminal.fd, TCSANOW, &terminal.saved);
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

namespace {

// The fatal report's "Hit any key": a short pause, typed-ahead keys dropped,
// then one key read without echo, and a line end.
void WaitForKey(Terminal& terminal) {
  EnterRawMode(terminal);
  if (!terminal.raw) return;
  usleep(250000);
  tcflush(terminal.fd, TCIFLUSH);
  char key;
  while (read(terminal.fd, &key, 1) < 0 && errno == EINTR && PendingSignal() == 0) {
  }
  LeaveRawMode(terminal);
  WriteToFd(terminal.fd, "\r\n");
}

}  // namespace

std::string ConsoleReplay(const std::vector<machine::ConsoleWrite>& record) {
  std::string bytes;
  for (const machine::ConsoleWrite& write : record) {
    switch (write.mark) {
      case machine::ConsoleMark::kText:
        for (char c : write.text) machine::AppendGlyphUtf8(bytes, static_cast<uint8_t>(c));
        break;
      case machine::ConsoleMark::kLineEnd: bytes += "\r\n"; break;
      case machine::ConsoleMark::kClear: bytes += "\x1b[H\x1b[2J"; break;
    }
  }
  return bytes;
}

void FinishRun(Terminal& terminal, machine::Pc& pc) {
  LeaveRawMode(terminal);
  WriteToFd(1, pc.stdout_bytes);
  pc.stdout_bytes.clear();
  WriteToFd(terminal.fd, ConsoleReplay(pc.console_record));
  pc.console_record.clear();
  if (pc.wait_for_key_at_end) WaitForKey(terminal);
  if (terminal.fd >= 0) close(terminal.fd);
  terminal.fd = -1;
}

}  // namespace host
