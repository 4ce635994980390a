// SPDX-License-Identifier: MIT
// Linux's part of the POSIX host (posix/system.h).
#include <fcntl.h>

#include <cerrno>
#include <string>

#include "posix/system.h"

namespace host::os {

int NoMediumError() { return ENOMEDIUM; }

void ForEachMoreEndingSignal(void (*each)(int signal, void* self), void* self) {
  each(SIGPWR, self);
  each(SIGSTKFLT, self);
  // The C library keeps the first real-time signals for itself, so both bounds are known only at
  // run time.
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) each(s, self);
}

std::string MoreSignalName(int signal) {
  if (signal == SIGPWR) return "SIGPWR";
  if (signal == SIGSTKFLT) return "SIGSTKFLT";
  if (signal >= SIGRTMIN && signal <= SIGRTMAX) {
    return signal == SIGRTMIN ? "SIGRTMIN" : "SIGRTMIN+" + std::to_string(signal - SIGRTMIN);
  }
  // Empty sends SignalName on to its "signal N" fallback.
  return {};
}

// With O_PATH, O_NOFOLLOW yields a descriptor of the link itself instead of failing with ELOOP.
int PinFlags() { return O_PATH | O_NOFOLLOW | O_CLOEXEC; }

bool PinnedLinkReadsItself() { return true; }

std::string ReopenPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// ppoll swaps the mask and begins waiting in one step: a signal that PollUnlessWoken blocked stays
// pending until then, and its handler ends the wait with EINTR.
int PollWithMask(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
  return ppoll(fds, count, timeout, mask);
}

}  // namespace host::os
