// SPDX-License-Identifier: MIT
// Internal to the POSIX host: what this system gives beyond POSIX, behind one
// header and one source that the room's build chooses (system_linux.cc), so
// that another system (FreeBSD, macOS) writes that source and no #if
// elsewhere.
#pragma once

#include <poll.h>
#include <signal.h>

#include <string>

namespace host::os {

// The error of a drive with no medium in it (ENOMEDIUM), 0 where the system
// has none.
int NoMediumError();

// The ending signals beyond POSIX's own (SIGPWR, SIGSTKFLT, the real-time
// ones): `each` called with every one. At start, before any signal is taken.
void ForEachMoreEndingSignal(void (*each)(int signal, void* self), void* self);

// The name of an ending signal beyond POSIX's own, "" for any other.
std::string MoreSignalName(int signal);

// The flags that hold an entry without opening it for use (a link itself, a
// FIFO that waits for no writer, a device that is not woken), and whether a
// link held so is read through its own descriptor.
int PinFlags();
bool PinnedLinkReadsItself();

// A path that opens the open descriptor `fd` anew, as a file of its own with
// its own mode ("/proc/self/fd/N"), "" where the system has none.
std::string ReopenPath(int fd);

// Waits on `fds` (as poll) with the signal mask `mask` in force meanwhile,
// so that a signal let in only during the wait cannot come just before it.
int PollWithMask(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask);

}  // namespace host::os
