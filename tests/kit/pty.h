// SPDX-License-Identifier: MIT
// The test kit: a child process alone on a pseudo-terminal of the test's,
// which is its controlling terminal and whose foreground it is (POSIX).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

namespace testutil {

// The test's end of it: the terminal's other side and a pipe each way.
struct PtyChild {
  PtyChild() = default;
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;
  ~PtyChild();  // a child still running is killed
  pid_t pid = -1;
  int master = -1;
  int to_child = -1;
  int from_child = -1;
};

// Runs `body(from_parent, to_parent)` in a child on a terminal of 25 x 80,
// with raw settings when `raw` (so that bytes pass as written); what it
// returns is the child's exit status. The child dies after 20 s whatever it
// does. False when no terminal could be had.
bool StartOnPty(PtyChild& child, const std::function<int(int, int)>& body, bool raw = true);

// One byte of the tests' own talk through a pipe; Hear returns 0 at its end.
void Tell(int fd, char c);
char Hear(int fd);

// What the terminal says until `child` ends (its exit status, or 128 + the
// signal that killed it, in `status`), read as it comes.
std::string ReadUntilExit(PtyChild& child, int* status = nullptr);

// What the terminal says within `wait_ms` of silence.
std::string ReadAvailable(int master, int wait_ms = 100);

}  // namespace testutil
