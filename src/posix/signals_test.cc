// SPDX-License-Identifier: MIT
#include "host/signals.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>

#include "posix/signal_wait.h"

namespace host {
namespace {

// The names the sysop's line gives: the real-time signals, which have no
// constants, by their distance from SIGRTMIN.
TEST(SignalName, EachSignalByItsOwnName) {
  const struct {
    int signal;
    std::string name;
  } cases[] = {
      {SIGTERM, "SIGTERM"},
      {SIGHUP, "SIGHUP"},
      {SIGINT, "SIGINT"},
      {SIGUSR1, "SIGUSR1"},
      {SIGRTMIN, "SIGRTMIN"},
      {SIGRTMIN + 1, "SIGRTMIN+1"},
      {SIGRTMAX, "SIGRTMIN+" + std::to_string(SIGRTMAX - SIGRTMIN)},
  };
  for (const auto& c : cases) EXPECT_EQ(SignalName(c.signal), c.name) << c.signal;
}

// A redraw asked for before a wait (a resize, a resume) ends the wait at once
// where redraws wake it, and not where they do not; an ending signal that
// came before ends either. In a child of the test: the handlers are the
// process's.
TEST(PollUnlessWoken, WhatCameBeforeTheWaitEndsIt) {
#if defined(NADRO_EMULATED)
  GTEST_SKIP() << "qemu-arm's ppoll with no descriptors returns at once, where the kernel waits";
#endif
  const struct {
    const char* what;
    int signal;
    bool redraw_wakes;
    bool at_once;
  } cases[] = {
      {"a resize, redraws waking", SIGWINCH, true, true},
      {"a resize, redraws not waking", SIGWINCH, false, false},
      {"an ending signal", SIGTERM, false, true},
  };
  for (const auto& c : cases) {
    const pid_t child = fork();
    if (child == 0) {
      InstallSignalHandlers();
      raise(c.signal);
      const auto begun = std::chrono::steady_clock::now();
      const timespec wait{0, 300'000'000};
      PollUnlessWoken(nullptr, 0, &wait, c.redraw_wakes);
      const auto waited = std::chrono::steady_clock::now() - begun;
      _exit(waited < std::chrono::milliseconds(150) ? 0 : 1);  // 0: ended at once
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << c.what;
    EXPECT_EQ(WEXITSTATUS(status) == 0, c.at_once) << c.what;
  }
}

}  // namespace
}  // namespace host
