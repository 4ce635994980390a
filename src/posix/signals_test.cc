// SPDX-License-Identifier: MIT
#include "host/signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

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

}  // namespace
}  // namespace host
