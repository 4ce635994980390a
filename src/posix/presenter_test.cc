// SPDX-License-Identifier: MIT
#include "host/presenter.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "host/signals.h"
#include "kit/processes.h"
#include "kit/pty.h"
#include "posix/terminal_state.h"

namespace host {
namespace {

TEST(Presenter, ARedrawIsDueOnceAThirtiethOfASecondHasPassed) {
  Terminal terminal;
  Presenter p = MakePresenter(terminal, true, true);
  int64_t now = 5'000'000'000;
  // The clock is a plain function pointer, so the lambda captures nothing and reads the time
  // through `self`; changing `now` is then enough to move the presenter's clock.
  p.clock = {[](const void* self) { return *static_cast<const int64_t*>(self); }, &now};
  const machine::Display display = DisplayOn(p);
  p.last_frame_ns = now;  // a frame was just sent
  EXPECT_FALSE(display.redraw_due(display.self));
  // Integer division gives 33,333,333 ns, so this stops at 33,333,332, one short of due; the next
  // step lands exactly on the interval, which already counts because the comparison is >=.
  now += 1'000'000'000 / 30 - 1;
  EXPECT_FALSE(display.redraw_due(display.self));
  now += 1;
  EXPECT_TRUE(display.redraw_due(display.self));
}

// The frames a terminal of 25 x 80 gets for the PC's screen as it is, then
// with one cell changed: what the presenter must have sent in all.
std::string TwoFrames() {
  machine::Pc pc = machine::MakePc();
  frame::View view;
  std::string out;
  frame::AppendNextFrame(out, view, machine::ActiveScreen(pc));
  machine::ActiveScreen(pc)[machine::CellAt(1, 1)] = 'X';
  frame::AppendNextFrame(out, view, machine::ActiveScreen(pc));
  return out;
}

// Writes to the terminal until it takes no more, also once the bytes it holds
// have moved on to the other side (which no poll tells: a few looks apart);
// returns how much it took.
size_t FillTerminal(const Terminal& terminal) {
  const std::string filler(1024, 'f');
  size_t filled = 0;
  for (int refused = 0; refused < 5;) {
    const size_t n = WriteNow(terminal, filler);
    filled += n;
    refused = n == 0 ? refused + 1 : 0;
    if (n == 0) usleep(10000);
  }
  return filled;
}

void TellSize(int fd, size_t n) {
  for (int i = 0; i < 8; ++i) testutil::Tell(fd, static_cast<char>((n >> (8 * i)) & 0xff));
}

size_t HearSize(int fd) {
  size_t n = 0;
  for (int i = 0; i < 8; ++i) n |= static_cast<size_t>(static_cast<unsigned char>(testutil::Hear(fd))) << (8 * i);
  return n;
}

// A terminal that took only part of a frame gets the rest of it before the
// next frame, which is made from what the terminal then shows: the bytes it
// gets are the two frames whole, in order.
TEST(PresenterOnATerminal, TheRestOfAFrameTakenInPartGoesBeforeTheNextFrame) {
  testutil::PtyChild child;
  ASSERT_TRUE(testutil::StartOnPty(child, [](int from_parent, int to_parent) {
    Terminal terminal = OpenTerminal();
    Presenter p = MakePresenter(terminal, true, true);
    machine::Pc pc = machine::MakePc();
    TellSize(to_parent, FillTerminal(terminal));
    Present(p, pc);  // the terminal is full: the frame waits
    testutil::Tell(to_parent, p.pending.empty() ? 'n' : 'p');
    testutil::Hear(from_parent);  // the terminal is being read now
    machine::ActiveScreen(pc)[machine::CellAt(1, 1)] = 'X';
    while (!p.pending.empty() || p.view.shown != machine::ActiveScreen(pc)) {
      pollfd out{TerminalFd(terminal), POLLOUT, 0};
      poll(&out, 1, 1000);
      if (p.view.shown == machine::ActiveScreen(pc)) {
        p.pending.erase(0, WriteNow(terminal, p.pending));  // the second frame's own rest
      } else {
        Present(p, pc);
      }
    }
    return 0;
  }));
  const size_t filled = HearSize(child.from_child);
  ASSERT_EQ(testutil::Hear(child.from_child), 'p') << "the terminal took the whole frame; nothing was left to send";
  testutil::Tell(child.to_child, 'g');
  int status = -1;
  const std::string got = testutil::ReadUntilExit(child, &status);
  EXPECT_EQ(status, 0);
  ASSERT_GE(got.size(), filled);
  EXPECT_EQ(got.substr(0, filled), std::string(filled, 'f'));
  EXPECT_TRUE(got.substr(filled) == TwoFrames()) << "the frames the terminal got differ from the two frames whole";
}

// A stop after the last frame gives the terminal back; resumed, the end of
// the run sends neither the rest of that frame nor the way back again, which
// would land on the shell's screen.
TEST(PresenterOnATerminal, AfterAStopAndAResumeTheEndSendsNothingAgain) {
  testutil::PtyChild child;
  ASSERT_TRUE(testutil::StartOnPty(child, [](int from_parent, int to_parent) {
    InstallSignalHandlers();
    Terminal terminal = OpenTerminal();
    EnterRawMode(terminal);
    Presenter p = MakePresenter(terminal, true, true);
    machine::Pc pc = machine::MakePc();
    FillTerminal(terminal);
    Present(p, pc);
    testutil::Tell(to_parent, p.pending.empty() ? 'n' : 'p');
    testutil::Hear(from_parent);  // the terminal is being read now
    raise(SIGTSTP);
    testutil::Tell(to_parent, 'c');
    testutil::Hear(from_parent);  // all of before is read
    LeaveScreen(p);
    LeaveRawMode(terminal);
    return 0;
  }));
  ASSERT_EQ(testutil::Hear(child.from_child), 'p') << "the terminal took the whole frame; nothing was left to send";
  testutil::Tell(child.to_child, 'g');
  std::string before;
  int status = 0;
  for (int i = 0; i < 2000 && waitpid(child.pid, &status, WUNTRACED | WNOHANG) != child.pid; ++i) {
    before += testutil::ReadAvailable(child.master, 5);
  }
  ASSERT_TRUE(WIFSTOPPED(status)) << "the child did not stop";
  before += testutil::ReadAvailable(child.master, 0);
  EXPECT_EQ(before.substr(before.size() - (sizeof frame::kLeaveScreen - 1)), frame::kLeaveScreen)
      << "the stop did not give the terminal back";
  kill(child.pid, SIGCONT);
  ASSERT_EQ(testutil::Hear(child.from_child), 'c');
  before += testutil::ReadAvailable(child.master, 0);
  testutil::Tell(child.to_child, 'g');
  const std::string after = testutil::ReadUntilExit(child, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(after, "") << "bytes sent to the shell's screen after the resume";
}

}  // namespace
}  // namespace host

// TERM shows a screen only when it names a terminal that can.
TEST(Environment, TermShowsAScreenOnlyWhenItNamesATerminalThatCan) {
  const testutil::ScopedVariable term("TERM");
  for (const auto& [value, shows] :
       {std::pair<const char*, bool>{nullptr, false}, {"", false}, {"dumb", false}, {"xterm", true}, {"linux", true}}) {
    term.Set(value);
    EXPECT_EQ(host::TermShowsAScreen(), shows) << "TERM " << (value == nullptr ? "unset" : value);
  }
}
