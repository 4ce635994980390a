// SPDX-License-Identifier: MIT
#include "kit/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace testutil {

// Runs a function in a forked child on a new pseudo-terminal and gathers what it prints.
// StartOnPty fills the PtyChild, Tell and Hear carry single bytes over its pipes, and
// ReadUntilExit reaps the child. A pid of -1 marks a child already reaped, which the destructor
// must neither wait for nor kill.
PtyChild::~PtyChild() {
  if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  for (int fd : {master, to_child, from_child}) {
    if (fd >= 0) close(fd);
  }
}

bool StartOnPty(PtyChild& child, const std::function<int(int, int)>& body, bool raw) {
  int down[2], up[2];
  if (pipe(down) != 0) return false;
  if (pipe(up) != 0) {
    close(down[0]);
    close(down[1]);
    return false;
  }
  winsize size{25, 80, 0, 0};
  child.pid = forkpty(&child.master, nullptr, nullptr, &size);
  if (child.pid == 0) {
    close(down[1]);
    close(up[0]);
    // A pending alarm outlives exec, so the limit also holds for a program that `body` turns into.
    alarm(20);
    if (raw) {
      termios settings{};
      tcgetattr(0, &settings);
      cfmakeraw(&settings);
      tcsetattr(0, TCSANOW, &settings);
    }
    _exit(body(down[0], up[1]));
  }
  // The parent drops the child's ends; while it held up[1] open, Hear could never see the end of
  // the pipe.
  close(down[0]);
  close(up[1]);
  // Stored before the fork is checked, so that the destructor closes them after a failure too.
  child.to_child = down[1];
  child.from_child = up[0];
  if (child.pid < 0) return false;
  fcntl(child.master, F_SETFL, fcntl(child.master, F_GETFL) | O_NONBLOCK);
  return true;
}

void Tell(int fd, char c) {
  while (write(fd, &c, 1) < 0 && errno == EINTR) {
  }
}

char Hear(int fd) {
  char c = 0;
  ssize_t n;
  while ((n = read(fd, &c, 1)) < 0 && errno == EINTR) {
  }
  return n == 1 ? c : 0;
}

std::string ReadUntilExit(PtyChild& child, int* status) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    pollfd p{child.master, POLLIN, 0};
    poll(&p, 1, 1000);
    const ssize_t n = read(child.master, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EAGAIN) continue;
    break;  // EIO: the terminal's last user has gone
  }
  int s = 0;
  waitpid(child.pid, &s, 0);
  child.pid = -1;
  // A child killed by SIGKILL (9) gives 137.
  if (status != nullptr) *status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
  return bytes;
}

std::string ReadAvailable(int master, int wait_ms) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    // The wait starts afresh after each chunk, so a steady talker can hold this well beyond
    // `wait_ms`.
    if (poll(&p, 1, wait_ms) <= 0) return bytes;
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace testutil
