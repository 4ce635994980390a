// SPDX-License-Identifier: MIT
#include "host/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "kit/pty.h"
#include "posix/terminal_state.h"

namespace host {
namespace {

void TellSettings(int fd, const termios& settings) {
  const auto* bytes = reinterpret_cast<const char*>(&settings);
  for (size_t i = 0; i < sizeof settings; ++i) testutil::Tell(fd, bytes[i]);
}

termios HearSettings(int fd) {
  termios settings{};
  auto* bytes = reinterpret_cast<char*>(&settings);
  for (size_t i = 0; i < sizeof settings; ++i) bytes[i] = testutil::Hear(fd);
  return settings;
}

// Raw mode as the run takes it: keys typed during the scan are neither shown
// inside a window nor taken as signals or flow control, and CR stays CR;
// afterwards the shell's settings are back as they were.
TEST(TerminalOnAPty, RawModeTakesEachSettingOffAndPutsItBack) {
  testutil::PtyChild child;
  ASSERT_TRUE(testutil::StartOnPty(
      child,
      [](int, int to_parent) {
        Terminal terminal = OpenTerminal();
        termios settings{};
        tcgetattr(TerminalFd(terminal), &settings);
        TellSettings(to_parent, settings);
        EnterRawMode(terminal);
        tcgetattr(TerminalFd(terminal), &settings);
        TellSettings(to_parent, settings);
        LeaveRawMode(terminal);
        tcgetattr(TerminalFd(terminal), &settings);
        TellSettings(to_parent, settings);
        return terminal.raw ? 1 : 0;
      },
      false));
  const termios shell = HearSettings(child.from_child);
  const termios raw = HearSettings(child.from_child);
  const termios back = HearSettings(child.from_child);
  struct Setting {
    const char* name;
    bool local;  // in c_lflag, else c_iflag
    tcflag_t bit;
  };
  for (const Setting& s :
       {Setting{"ECHO", true, ECHO}, Setting{"ICANON", true, ICANON}, Setting{"ISIG", true, ISIG},
        Setting{"IEXTEN", true, IEXTEN}, Setting{"IXON", false, IXON}, Setting{"ICRNL", false, ICRNL}}) {
    const auto flags = [&](const termios& t) { return (s.local ? t.c_lflag : t.c_iflag) & s.bit; };
    ASSERT_NE(flags(shell), 0u) << s.name << " is off on a new terminal";
    EXPECT_EQ(flags(raw), 0u) << s.name << " on in raw mode";
    EXPECT_NE(flags(back), 0u) << s.name << " not put back";
  }
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  int status = -1;
  testutil::ReadUntilExit(child, &status);
  EXPECT_EQ(status, 0);
}

// Keys typed during the scan sit in the queue when the fatal report asks for
// a key: they are dropped, and only a key typed after the question ends the
// wait. The key typed is "y\n"; the wait reads the "y" and leaves the line end.
TEST(TerminalOnAPty, HitAnyKeyWaitsForAKeyTypedAfterIt) {
  testutil::PtyChild child;
  ASSERT_TRUE(testutil::StartOnPty(
      child,
      [](int from_parent, int to_parent) {
        Terminal terminal = OpenTerminal();
        EnterRawMode(terminal);  // the scan
        testutil::Tell(to_parent, 'r');
        testutil::Hear(from_parent);  // a key was typed during it
        LeaveRawMode(terminal);
        WaitForKey(terminal);
        int queued = -1;
        ioctl(TerminalFd(terminal), FIONREAD, &queued);
        testutil::Tell(to_parent, static_cast<char>('0' + queued));
        return 0;
      },
      false));
  const int slave = open(ptsname(child.master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  const auto queued = [slave] {
    int n = -1;
    ioctl(slave, FIONREAD, &n);
    return n;
  };
  const auto raw = [slave] {
    termios t{};
    tcgetattr(slave, &t);
    return (t.c_lflag & ICANON) == 0;
  };
  ASSERT_EQ(testutil::Hear(child.from_child), 'r');
  ASSERT_EQ(write(child.master, "x", 1), 1);
  for (int i = 0; i < 5000 && queued() != 1; ++i) usleep(1000);
  ASSERT_EQ(queued(), 1) << "the typed-ahead key never reached the queue";
  testutil::Tell(child.to_child, 'g');
  // Raw again and the queue empty: the wait has dropped the key typed ahead,
  // or (wrongly) read it.
  for (int i = 0; i < 5000 && !(raw() && queued() == 0); ++i) usleep(1000);
  ASSERT_TRUE(raw() && queued() == 0) << "the wait never took raw mode with an empty queue";
  ASSERT_EQ(write(child.master, "y\n", 2), 2);
  EXPECT_EQ(testutil::Hear(child.from_child), '1')
      << "the wait did not end at the key typed after the question (0: it ended at the key typed ahead)";
  close(slave);
  int status = -1;
  testutil::ReadUntilExit(child, &status);
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace host
