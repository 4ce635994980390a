// SPDX-License-Identifier: MIT
// The run on pseudo-terminals of the test's own: one that is never read, as a
// stalled remote session is, whose other end the test leaves unread until it
// has filled (writing to it must never hold the run up); one fed slowly; and
// standard error on a terminal that is not the run's controlling one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "kit/pty.h"
#include "kit/testutil.h"

namespace {

const std::string kBinary = NADRO_BINARY;

using Clock = std::chrono::steady_clock;

// The run reading the FIFO pv.fifo, alone on a pseudo-terminal of 80 x 25
// whose foreground it is; `master` is the test's end.
struct StalledRun {
  testutil::TempDir dir;
  int master = -1;
  pid_t pid = -1;
  int fifo = -1;

  StalledRun() {
    if (mkfifo((dir / "pv.fifo").c_str(), 0600) != 0) return;
    testutil::WriteFile(dir / "nadro.bbs", "yesterday");
    winsize size{25, 80, 0, 0};
    pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
      if (chdir(dir.path.c_str()) != 0) _exit(126);
      setenv("TERM", "xterm", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      for (int s : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT}) signal(s, SIG_DFL);
      execl(kBinary.c_str(), kBinary.c_str(), "pv.fifo", static_cast<char*>(nullptr));
      _exit(127);
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    // The run's open of the FIFO waits for this writer.
    for (int i = 0; i < 1000 && fifo < 0; ++i) {
      fifo = open((dir / "pv.fifo").c_str(), O_WRONLY | O_NONBLOCK);
      if (fifo < 0) usleep(10000);
    }
  }

  ~StalledRun() {
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (fifo >= 0) close(fifo);
    if (master >= 0) close(master);
  }

  // Whether the terminal's buffer has filled: with the run's screen redrawn
  // whole at every size change, until the bytes waiting on the test's side
  // no longer grow.
  bool Fill() const {
    int before = -1, unchanged = 0;
    for (int i = 0; i < 400 && unchanged < 10; ++i) {
      winsize size{static_cast<unsigned short>(i % 2 == 0 ? 24 : 25), 80, 0, 0};
      ioctl(master, TIOCSWINSZ, &size);
      usleep(5000);
      int queued = 0;
      ioctl(master, FIONREAD, &queued);
      unchanged = queued == before && queued > 0 ? unchanged + 1 : 0;
      before = queued;
    }
    return unchanged >= 10;
  }

  // Everything the terminal holds now, read.
  std::string Drain() const {
    std::string bytes;
    char buffer[4096];
    for (;;) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) return bytes;
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) return bytes;
      bytes.append(buffer, static_cast<size_t>(n));
    }
  }

  // The run's exit status (128 + a signal that killed it), or -1 when it has
  // not ended within `seconds`.
  int WaitForEnd(double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      usleep(1000);
    }
    return -1;
  }
};

TEST(StalledTerminal, AnEndingSignalEndsTheRunAtOnce) {
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    StalledRun run;
    ASSERT_GE(run.fifo, 0);
    ASSERT_TRUE(run.Fill()) << "the terminal never filled";
    const auto sent = Clock::now();
    kill(run.pid, signal);
    const int status = run.WaitForEnd(5);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    std::printf("%s: ended %.1f ms after the signal\n", strsignal(signal), ms);
    EXPECT_EQ(status, 128 + signal) << strsignal(signal) << ": not ended 5 s after the signal";
    EXPECT_EQ(testutil::ReadFile(run.dir / "nadro.bbs"), "yesterday") << strsignal(signal);
  }
}

// A stop while the terminal is full: once it goes on, what remained of the
// frame is dropped, never sent to the shell's screen, and the alternate screen
// comes back whole.
TEST(StalledTerminal, WhatRemainedOfAFrameAtAStopNeverReachesTheShellsScreen) {
  StalledRun run;
  ASSERT_GE(run.fifo, 0);
  ASSERT_TRUE(run.Fill()) << "the terminal never filled";
  kill(run.pid, SIGTSTP);
  std::string before = run.Drain();
  int status = 0;
  for (int i = 0; i < 500 && waitpid(run.pid, &status, WUNTRACED | WNOHANG) != run.pid; ++i) {
    before += run.Drain();
  }
  ASSERT_TRUE(WIFSTOPPED(status)) << "the run did not stop";
  before += run.Drain();
  kill(run.pid, SIGCONT);
  std::string after;
  for (int i = 0; i < 100 && after.find("\x1b[?1049h") == std::string::npos; ++i) after += run.Drain();
  // The bytes that reach the normal screen: from where the run last left the
  // alternate screen to where it takes it again.
  const std::string stream = before + after;
  const size_t left = stream.rfind("\x1b[?1049l");
  const size_t back = stream.find("\x1b[?1049h", left == std::string::npos ? before.size() : left);
  ASSERT_NE(back, std::string::npos) << "the alternate screen did not come back; " << after.size()
                                     << " bytes after the resume, the run in "
                                     << testutil::ReadFile("/proc/" + std::to_string(run.pid) + "/wchan");
  if (left != std::string::npos) {
    EXPECT_EQ(stream.substr(left + 8, back - left - 8), "") << "bytes of a frame on the shell's screen";
  }
  kill(run.pid, SIGTERM);
  EXPECT_EQ(run.WaitForEnd(5), 128 + SIGTERM);
}

// A stop on a terminal that reads only after a while, as a slow link does:
// the stop waits a little for the way back, so that the shell gets its own
// screen and cursor.
TEST(StalledTerminal, AStopWaitsALittleForASlowTerminalToTakeTheWayBack) {
  StalledRun run;
  ASSERT_GE(run.fifo, 0);
  ASSERT_TRUE(run.Fill()) << "the terminal never filled";
  kill(run.pid, SIGTSTP);
  usleep(50000);  // the terminal reads again only now
  std::string before;
  int status = 0;
  for (int i = 0; i < 500 && waitpid(run.pid, &status, WUNTRACED | WNOHANG) != run.pid; ++i) {
    before += run.Drain();
  }
  ASSERT_TRUE(WIFSTOPPED(status)) << "the run did not stop";
  before += run.Drain();
  EXPECT_NE(before.rfind("\x1b[?1049l"), std::string::npos) << "stopped without giving the screen back";
  kill(run.pid, SIGCONT);
  kill(run.pid, SIGTERM);
  EXPECT_EQ(run.WaitForEnd(5), 128 + SIGTERM);
}

// While the run waits out another process's lock on the log (5 s of tries),
// it is as anywhere else: a stop and a resume bring raw mode and the
// alternate screen back at once, and a resize draws.
TEST(LockWait, AResumeAndAResizeAreTakenAtOnce) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "pv.log", "# 5 messages were tossed\r\n");
  const int held = open((dir / "pv.log").c_str(), O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  testutil::PtyChild child;
  const std::string where = dir.path;
  ASSERT_TRUE(testutil::StartOnPty(
      child,
      [&](int, int) {
        if (chdir(where.c_str()) != 0) return 126;
        setenv("TERM", "xterm", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT}) signal(s, SIG_DFL);
        execl(kBinary.c_str(), kBinary.c_str(), "pv.log", static_cast<char*>(nullptr));
        return 127;
      },
      false));
  const int master = child.master;
  const pid_t pid = child.pid;
  const auto drain = [&] { return testutil::ReadAvailable(master, 50); };
  // Within a second the screen is up and the run waits for the lock.
  std::string shown;
  for (int i = 0; i < 20 && shown.find("\x1b[?1049h") == std::string::npos; ++i) shown += drain();
  ASSERT_NE(shown.find("\x1b[?1049h"), std::string::npos) << "the screen never came up";
  kill(pid, SIGTSTP);
  int status = 0;
  for (int i = 0; i < 500 && waitpid(pid, &status, WUNTRACED | WNOHANG) != pid; ++i) drain();
  ASSERT_TRUE(WIFSTOPPED(status)) << "the run did not stop";
  drain();
  const auto resumed = Clock::now();
  kill(pid, SIGCONT);
  std::string after;
  while (after.find("\x1b[?1049h") == std::string::npos && Clock::now() - resumed < std::chrono::seconds(2)) {
    after += drain();
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - resumed).count();
  std::printf("the alternate screen back %.0f ms after the resume\n", ms);
  EXPECT_NE(after.find("\x1b[?1049h"), std::string::npos) << "not back 2 s after the resume, within the lock's wait";
  EXPECT_LT(ms, 1000);
  termios mode{};
  ASSERT_EQ(tcgetattr(master, &mode), 0);
  EXPECT_EQ(mode.c_lflag & (ICANON | ECHO), 0u) << "raw mode not taken again";
  drain();
  winsize smaller{24, 80, 0, 0};
  ioctl(master, TIOCSWINSZ, &smaller);
  std::string redrawn;
  for (int i = 0; i < 20 && redrawn.empty(); ++i) redrawn += drain();
  EXPECT_FALSE(redrawn.empty()) << "a resize during the lock's wait drew nothing";
  flock(held, LOCK_UN);
  close(held);
  kill(pid, SIGTERM);
  for (int i = 0; i < 500 && child.pid > 0; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      child.pid = -1;  // reaped: nothing for the kit to kill
    } else {
      drain();
      usleep(10000);
    }
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM);
}

// While the log trickles in through a FIFO, a line at a time, the terminal
// gets at most 30 frames a second: each frame of the scan shows the counter,
// at row 15 from column 58.
TEST(SlowLog, FramesComeAtMostThirtyASecondWhileTheLogTrickles) {
  StalledRun run;
  ASSERT_GE(run.fifo, 0);
  std::string shown;
  int lines = 0;
  const auto start = Clock::now();
  while (Clock::now() - start < std::chrono::seconds(1)) {
    if (write(run.fifo, "x\r\n", 3) == 3) ++lines;
    pollfd p{run.master, POLLIN, 0};
    if (poll(&p, 1, 2) > 0) shown += testutil::ReadAvailable(run.master, 0);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  shown += run.Drain();
  size_t frames = 0;
  for (size_t at = shown.find("\x1b[15;5"); at != std::string::npos; at = shown.find("\x1b[15;5", at + 1)) ++frames;
  std::printf("%d lines, %zu frames of the counter in %.2f s\n", lines, frames, seconds);
  ASSERT_GT(lines, 100) << "the log did not trickle fast enough to tell";
  EXPECT_GT(frames, 5u) << "the counter was not shown while the log trickled";
  EXPECT_LE(static_cast<double>(frames), 30 * seconds + 3) << "more than 30 frames a second";
  kill(run.pid, SIGTERM);
  EXPECT_EQ(run.WaitForEnd(5), 128 + SIGTERM);
}

// Standard error on a terminal that is not the run's controlling one (setsid,
// a service's StandardError=tty, 2>/dev/pts/N) gets the line of why; with
// standard error closed, nothing is written in its place, also not on the
// controlling terminal.
TEST(ReasonLine, OnATerminalThatIsNotTheControllingOneAndNotWithStandardErrorClosed) {
  struct Case {
    const char* name;
    bool controlling;  // the run has a controlling terminal of its own
    bool closed;       // standard error closed, else the test's other terminal
  };
  for (const Case& c : {Case{"no controlling terminal", false, false}, Case{"another terminal", true, false},
                        Case{"standard error closed", true, true}}) {
    testutil::TempDir dir;
    int err_master = -1, err_slave = -1;
    ASSERT_EQ(openpty(&err_master, &err_slave, nullptr, nullptr, nullptr), 0);
    testutil::PtyChild child;
    const std::string where = dir.path;
    ASSERT_TRUE(testutil::StartOnPty(
        child,
        [&](int, int) {
          if (chdir(where.c_str()) != 0) return 126;
          if (!c.controlling) setsid();  // and so no controlling terminal
          if (c.closed) {
            close(2);
          } else {
            dup2(err_slave, 2);
          }
          close(err_master);
          close(err_slave);
          setenv("TERM", "xterm", 1);
          execl(kBinary.c_str(), kBinary.c_str(), "missing.log", static_cast<char*>(nullptr));
          return 127;
        },
        false));
    close(err_slave);
    int status = -1;
    const std::string terminal = testutil::ReadUntilExit(child, &status);
    const std::string err = testutil::ReadAvailable(err_master, 0);
    close(err_master);
    EXPECT_EQ(status, 53) << c.name;
    EXPECT_NE(terminal.find("Error on command line!"), std::string::npos) << c.name << ": " << terminal;
    const std::string reason = "nadro: error 53: ";
    if (c.closed) {
      EXPECT_EQ(terminal.find(reason), std::string::npos) << c.name << ": the line of why on the terminal";
    } else {
      EXPECT_EQ(err.substr(0, reason.size()), reason) << c.name << ": " << err;
      EXPECT_EQ(terminal.find(reason), std::string::npos) << c.name << ": the line of why on the controlling terminal";
    }
  }
}

}  // namespace
