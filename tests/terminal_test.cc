// SPDX-License-Identifier: MIT
// Terminal behaviour: nadro runs in a tmux pane of 80 x 25 and the pane is read
// back. The run signals a tmux channel when it has ended, so nothing polls.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/testutil.h"

namespace {

using testutil::Quoted;

const std::string kBinary = NADRO_BINARY;

std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Whether `ready` comes to hold within 10 s, asked every 5 ms.
bool Eventually(const std::function<bool()>& ready) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    if (ready()) return true;
    usleep(5000);
  }
  return false;
}

// Whether process `pid` comes to be stopped within 10 s.
bool Stopped(const std::string& pid) {
  return Eventually([&] { return Output("ps -o stat= -p " + pid).starts_with("T"); });
}

// The bytes typed on the terminal `tty` that nobody has read yet.
int PendingInput(const std::string& tty) {
  const int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  int n = 0;
  if (ioctl(fd, FIONREAD, &n) != 0) n = -1;
  close(fd);
  return n;
}

// Runs a shell command whose own status does not matter (tmux, kill).
void Sh(const std::string& command) {
  if (std::system(command.c_str()) == -1) ADD_FAILURE() << "could not run: " << command;
}

// `rows` with `line` put in as the pane shows it: in rows of 80 columns.
std::vector<std::string> WithLine(std::vector<std::string> rows, size_t at, const std::string& line) {
  std::vector<std::string> wrapped;
  for (size_t i = 0; i < line.size(); i += 80) wrapped.push_back(line.substr(i, 80));
  rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), wrapped.begin(), wrapped.end());
  return rows;
}

std::vector<std::string> Rows(const std::string& pane) {
  std::vector<std::string> rows;
  size_t at = 0;
  for (size_t next; (next = pane.find('\n', at)) != std::string::npos; at = next + 1) {
    rows.push_back(pane.substr(at, next - at));
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// A tmux server of its own with one 80 x 25 pane running a bash script. It
// ends with the test, and everything run in its pane with it; should the test
// itself be killed (a timeout), a watchdog ends them two minutes on.
struct Tmux {
  std::string tmux;
  std::string pane_session;  // the pane's session: its shell and all it started
  std::string socket;        // the server's, which its end leaves behind
  pid_t watchdog = -1;
  explicit Tmux(const std::string& script_path, const std::string& shell = "bash", int cols = 80, int rows = 25) {
    static int runs = 0;
    // Whatever the caller's environment: the pane's command runs in sh, not
    // the login shell (nologin for a system account), and the pane and the
    // run in it speak UTF-8, as the goldens do.
    tmux = "SHELL=/bin/sh LC_ALL=C.UTF-8 tmux -L nadro-screen-" + std::to_string(getpid()) + "-" +
           std::to_string(++runs) + " -f /dev/null";
    Sh(tmux + " new-session -d -s run -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " " +
       Quoted(shell + " " + script_path));
    pane_session = Output(tmux + " display -p -t run '#{pane_pid}'");
    pane_session = pane_session.substr(0, pane_session.find('\n'));
    if (pane_session.empty()) ADD_FAILURE() << "tmux did not start a pane for " << script_path;
    socket = Output(tmux + " display -p '#{socket_path}'");
    socket = socket.substr(0, socket.find('\n'));
    const std::string end = EndEverything();
    watchdog = fork();
    if (watchdog == 0) {
      setsid();
      execl("/bin/sh", "sh", "-c", ("sleep 120; " + end).c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Tmux() {
    Sh(EndEverything());
    if (watchdog > 0) {
      kill(-watchdog, SIGKILL);
      waitpid(watchdog, nullptr, 0);
    }
  }
  std::string EndEverything() const {
    std::string end = tmux + " kill-server >/dev/null 2>&1";
    if (!pane_session.empty() && pane_session.find_first_not_of("0123456789") == std::string::npos) {
      end += "; pkill -KILL -s " + pane_session + " >/dev/null 2>&1";
    }
    if (!socket.empty()) end += "; rm -f " + Quoted(socket);
    return end + "; true";
  }
  std::string Capture(bool colours = false) const {
    return Output(tmux + " capture-pane -p " + (colours ? "-e " : "") + "-t run");
  }
  void Resize(int cols, int rows) const {
    Sh(tmux + " resize-window -t run -x " + std::to_string(cols) + " -y " + std::to_string(rows));
  }
  void Keys(const std::string& keys) const { Sh(tmux + " send-keys -t run " + keys); }
  // The pane's terminal device.
  std::string Tty() const {
    const std::string tty = Output(tmux + " display -p -t run '#{pane_tty}'");
    return tty.substr(0, tty.find('\n'));
  }
  void WaitForChannel(const std::string& channel) const { Sh(tmux + " wait-for " + channel); }
  // Polls the pane until `ready` holds, for at most 10 s.
  bool WaitFor(const std::function<bool(const std::string&)>& ready) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      if (ready(Capture())) return true;
      usleep(10000);
    }
    return false;
  }
  bool WaitForText(const std::string& text) const {
    return WaitFor([&](const std::string& pane) { return pane.find(text) != std::string::npos; });
  }
};

// Runs `arguments` (already quoted for the shell) in `dir` inside a fresh tmux
// server, then `after` in the same shell, and returns the pane's rows once
// both have ended. `keys`, when given, are typed once the terminal is raw.
std::vector<std::string> PaneAfter(const std::string& dir, const std::string& arguments, const std::string& after = "",
                                   const std::string& keys = "") {
  testutil::WriteFile(dir + "/pane.sh", "cd " + Quoted(dir) + " && " + Quoted(kBinary) + " " + arguments +
                                            "; echo \"status $?\"; " + after + "tmux wait-for -S ended; sleep 60\n");
  Tmux tmux(dir + "/pane.sh");
  if (!keys.empty()) {
    // Keys typed before the raw mode would reach the line discipline's own rules.
    const std::string raw = "stty -F " + tmux.Tty() + " -a | grep -q -- -icanon";
    for (int i = 0; i < 5000 && std::system(raw.c_str()) != 0; ++i) usleep(1000);
    tmux.Keys(keys);
  }
  tmux.WaitForChannel("ended");
  return Rows(tmux.Capture());
}

class Terminal : public testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_F(Terminal, UsageTextStaysVisibleInThePane) {
  testutil::TempDir dir;
  EXPECT_EQ(PaneAfter(dir.path, ""),
            (std::vector<std::string>{"", testutil::kUsageLines[1], testutil::kUsageLines[2], "status 0"}));
}

// The normal screen is the shell's: the message comes below its lines,
// nothing cleared; with standard output elsewhere, nothing at all.
TEST_F(Terminal, AFailingRunWritesBelowTheShellsLinesAndClearsNothing) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "pane.sh",
                      "cd " + Quoted(dir.path) + "; echo shell-line-1; echo shell-line-2; " + Quoted(kBinary) +
                          " missing.log; echo \"status $?\"; " + Quoted(kBinary) +
                          " missing.log > out.txt 2> err.txt; echo \"status $?\"; tmux wait-for -S ended; sleep 60\n");
  Tmux tmux(dir / "pane.sh");
  tmux.WaitForChannel("ended");
  // Why, on standard error: below the message, once the run has ended.
  const std::string why = "nadro: error 53: " + dir.path + "/missing.log: No such file or directory";
  EXPECT_EQ(Rows(tmux.Capture()),
            WithLine({"shell-line-1", "shell-line-2", "", "              Error on command line!",
                      "     Please check your path and filename........", "status 53", "status 53"},
                     5, why));
  EXPECT_EQ(testutil::ReadFile(dir / "out.txt"), testutil::kCommandLineMessage);
  EXPECT_EQ(testutil::ReadFile(dir / "err.txt"), why + "\n");
}

TEST_F(Terminal, NumberedMessageAndTheBulletinOfANormalRun) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "bad.log", "#1E39 messages were tossed\r\n");
  testutil::WriteFile(dir / "good.log", "# 5 messages were tossed\r\n");
  EXPECT_EQ(PaneAfter(dir.path, "bad.log"),
            WithLine({testutil::NumberedText(6), "status 6"}, 1,
                     "nadro: error 6: " + dir.path + "/bad.log: an overflow at line 1"));
  EXPECT_EQ(PaneAfter(dir.path, "good.log"), (std::vector<std::string>{"status 0"}));
  EXPECT_EQ(testutil::ReadFile(dir / "nadro.bbs"),
            testutil::ReadFile(std::string(NADRO_SOURCE_DIR) + "/tests/golden/tossed5.bbs"));
}

TEST_F(Terminal, KeyboardLogInRawModeWithCtrlCAsAnOrdinaryKey) {
  testutil::TempDir dir;
  // Enter sends CR, which ends a line; Ctrl+C is a byte of the line; Ctrl+Z (1Ah) ends the log.
  const std::string keys = "'#5 messages were tossed' C-c Enter '#2 messages were tossed' Enter C-z";
  const auto rows = PaneAfter(dir.path, "KYBD:", "stty -a | grep -o -- '-\\?icanon' | head -1; ", keys);
  EXPECT_EQ(rows, (std::vector<std::string>{"status 0", "icanon"})) << "nothing echoed, settings put back";
  const std::string bulletin = testutil::ReadFile(dir / "nadro.bbs");
  EXPECT_NE(bulletin.find("Messages Tossed    :  7 \r\n"), std::string::npos);
}

// Each cell of a pane captured with its colours: the glyph, and SGR
// foreground and background as tmux reports them (39 and 49 for defaults).
struct Cell {
  std::string glyph;
  int fg = 39, bg = 49;
};

std::vector<std::vector<Cell>> CellsOf(const std::string& pane) {
  std::vector<std::vector<Cell>> rows(1);
  int fg = 39, bg = 49;
  for (size_t i = 0; i < pane.size();) {
    if (pane[i] == '\n') {
      rows.emplace_back();
      ++i;
    } else if (pane[i] == '\x1b' && i + 1 < pane.size() && pane[i + 1] == '[') {
      const size_t end = pane.find('m', i);
      std::string params = pane.substr(i + 2, end - i - 2);
      for (size_t at = 0; at <= params.size();) {
        size_t next = params.find(';', at);
        if (next == std::string::npos) next = params.size();
        const int p = params.empty() ? 0 : std::atoi(params.substr(at, next - at).c_str());
        if (p == 0)
          fg = 39, bg = 49;
        else if ((p >= 30 && p <= 39) || (p >= 90 && p <= 97))
          fg = p;
        else if ((p >= 40 && p <= 49) || (p >= 100 && p <= 107))
          bg = p;
        at = next + 1;
      }
      i = end + 1;
    } else {
      const auto b = static_cast<uint8_t>(pane[i]);
      const size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      rows.back().push_back({pane.substr(i, length), fg, bg});
      i += length;
    }
  }
  return rows;
}

// The glyphs of columns `first` to `last` of row `row` (from 1).
std::string Text(const std::vector<std::vector<Cell>>& cells, int row, int first, int last) {
  std::string text;
  const auto& r = cells[static_cast<size_t>(row - 1)];
  for (int col = first; col <= last && col <= static_cast<int>(r.size()); ++col)
    text += r[static_cast<size_t>(col - 1)].glyph;
  return text;
}

// Opens the FIFO for writing once the run has opened it for reading.
int OpenWriter(const std::string& fifo) {
  for (int i = 0; i < 1000; ++i) {
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) return fd;
    usleep(10000);
  }
  return -1;
}

void WriteAllTo(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// The script around a run: the shell's own screen before it, the settings
// compared after it, and whatever keys are left in the input afterwards.
void WriteScript(const testutil::TempDir& dir, const std::string& run) {
  testutil::WriteFile(dir / "run.sh",
                      "cd " + Quoted(dir.path) + "\n" +
                          "echo the-shell-screen\n"
                          "before=$(stty -g)\n" +
                          run + "\n" +
                          "echo \"status $?\"\n"
                          "[ \"$(stty -g)\" = \"$before\" ] && echo settings-same || echo settings-differ\n"
                          "IFS= read -r -s -t 0.3 -n 1 key; echo \"key [$key]\"\n"
                          "tmux wait-for -S ended\n"
                          "sleep 60\n");
}

// A pane script of a test's own, instead of the one WriteScript makes.
struct WholeScript {
  std::string text;  // run in the test's directory
};

// A run reading the FIFO pv.fifo in a pane of its own, started by `run`
// (the run's command line, the binary first) in `shell`, its windows up and
// the FIFO open for writing: the run waits in its first read.
struct FifoRun {
  testutil::TempDir dir;
  std::unique_ptr<Tmux> tmux;
  int fifo = -1;
  explicit FifoRun(const std::string& run = Quoted(kBinary) + " pv.fifo", int cols = 80, int rows = 25,
                   const std::string& shell = "bash") {
    if (mkfifo((dir / "pv.fifo").c_str(), 0600) != 0) return;
    WriteScript(dir, run);
    Start(shell, cols, rows);
  }
  FifoRun(const WholeScript& script, const std::string& shell) {
    if (mkfifo((dir / "pv.fifo").c_str(), 0600) != 0) return;
    testutil::WriteFile(dir / "run.sh", "cd " + Quoted(dir.path) + "\n" + script.text);
    Start(shell, 80, 25);
  }
  void Start(const std::string& shell, int cols, int rows) {
    tmux = std::make_unique<Tmux>(dir / "run.sh", shell, cols, rows);
    if (tmux->WaitForText("Scanning PV.FIFO")) fifo = OpenWriter(dir / "pv.fifo");
  }
  ~FifoRun() { End(); }
  // The windows are up and the first line, written into the FIFO, counted.
  testing::AssertionResult AtTheFirstLine() const {
    if (fifo < 0)
      return testing::AssertionFailure() << "the run never opened its FIFO: " << (tmux ? tmux->Capture() : "");
    if (write(fifo, "one\r\n", 5) != 5) return testing::AssertionFailure() << "the FIFO took no line";
    if (!tmux->WaitForText("Working on line:  1"))
      return testing::AssertionFailure() << "no count: " << tmux->Capture();
    return testing::AssertionSuccess();
  }
  void End() {
    if (fifo >= 0) close(fifo);
    fifo = -1;
  }
  // Ends the log, passes the three closing pauses with a key each and gives
  // the pane's rows once the run's script has ended.
  std::vector<std::string> RowsAtTheEnd() {
    End();
    tmux->Keys("x x x");
    tmux->WaitForChannel("ended");
    return Rows(tmux->Capture());
  }
};

TEST_F(Terminal, TheScanningScreenWhileAFifoIsReadAndTheShellsScreenAfter) {
  FifoRun run;
  ASSERT_GE(run.fifo, 0) << (run.tmux ? run.tmux->Capture() : "no pane");
  const Tmux& tmux = *run.tmux;
  const testutil::TempDir& dir = run.dir;

  WriteAllTo(run.fifo, "Start Time: 01-Dec-26 10:00:00\r\n# 7 messages were tossed\r\n");
  ASSERT_TRUE(tmux.WaitForText("Working on line:  2")) << tmux.Capture();
  const auto cells = CellsOf(tmux.Capture(true));
  EXPECT_EQ(Text(cells, 1, 1, 3), "╔══");
  EXPECT_EQ(Text(cells, 24, 79, 80), "═╝");
  EXPECT_EQ(Text(cells, 6, 33, 47), "─ Nadro v1.00 ─");
  EXPECT_EQ(Text(cells, 13, 41, 60), "─ Scanning PV.FIFO ─");
  EXPECT_EQ(Text(cells, 15, 40, 59), "Working on line:  2 ");
  struct Colour {
    int row, col, fg, bg;
  };
  const Colour colours[] = {
      {2, 2, 90, 47},    // window 1: dark grey on light grey
      {8, 16, 92, 44},   // the credits: light green on blue
      {15, 40, 96, 41},  // the counter: light cyan on red
      {14, 73, 30, 47},  // window 3's shadow: black on light grey
  };
  for (const Colour& c : colours) {
    const Cell& cell = cells[static_cast<size_t>(c.row - 1)][static_cast<size_t>(c.col - 1)];
    EXPECT_EQ(cell.fg, c.fg) << c.row << "," << c.col;
    EXPECT_EQ(cell.bg, c.bg) << c.row << "," << c.col;
  }

  WriteAllTo(run.fifo,
             "# 3 messages were extracted\r\nStop Time : 01-Dec-26 10:05:00\r\n"
             "! 1 duplicate messages were found\r\n");
  ASSERT_TRUE(tmux.WaitForText("Working on line:  5")) << tmux.Capture();
  run.End();
  // The first pause: window 3 down, window 2 up. A key ends it and is left.
  ASSERT_TRUE(tmux.WaitFor([](const std::string& pane) {
    return pane.find("Scanning") == std::string::npos && pane.find("Nadro v1.00") != std::string::npos;
  })) << tmux.Capture();
  tmux.Keys("x");
  tmux.WaitForChannel("ended");
  EXPECT_EQ(Rows(tmux.Capture()),
            (std::vector<std::string>{"the-shell-screen", "status 0", "settings-same", "key [x]"}));
  const std::string bulletin = testutil::ReadFile(dir / "nadro.bbs");
  EXPECT_NE(bulletin.find("Messages Tossed    :  7 \r\n"), std::string::npos) << bulletin;
  EXPECT_NE(bulletin.find("Messages Outbound  :  3 \r\n"), std::string::npos) << bulletin;
}

TEST_F(Terminal, EverySignalThatEndsTheRunPutsTheTerminalBack) {
  struct Case {
    int signal;
    bool orderly;  // through the ordinary end: files closed, yesterday's bulletin kept
  };
  // Ending signals go through the ordinary end; those that dump core (and
  // crashes) through the emergency restore, then die as they would have.
  std::vector<Case> cases = {{SIGTERM, true},  {SIGHUP, true},    {SIGINT, true},   {SIGUSR1, true},  {SIGUSR2, true},
                             {SIGALRM, true},  {SIGVTALRM, true}, {SIGPROF, true},  {SIGQUIT, false}, {SIGXCPU, false},
                             {SIGSYS, false},  {SIGTRAP, false},  {SIGSEGV, false}, {SIGABRT, false}, {SIGIO, true},
                             {SIGRTMIN, true}, {SIGRTMAX, true}};
  // Linux's own, where they are.
#if defined(SIGPWR)
  cases.push_back({SIGPWR, true});
#endif
#if defined(SIGSTKFLT)
  cases.push_back({SIGSTKFLT, true});
#endif
  for (const Case& c : cases) {
    // In the foreground, where no signal is ignored; the shell's own report of
    // a crash is not the run's.
    FifoRun run("printf yesterday > nadro.bbs; { sh -c 'echo $$ > pid; exec \"$0\" pv.fifo' " + Quoted(kBinary) +
                "; } 2>/dev/null");
    ASSERT_TRUE(run.AtTheFirstLine()) << c.signal;
    const Tmux& tmux = *run.tmux;
    Sh("kill -" + std::to_string(c.signal) + " " + testutil::ReadFile(run.dir / "pid"));
    tmux.WaitForChannel("ended");
    run.End();
    EXPECT_EQ(Rows(tmux.Capture()),
              (std::vector<std::string>{"the-shell-screen", "status " + std::to_string(128 + c.signal), "settings-same",
                                        "key []"}))
        << strsignal(c.signal);
    if (c.orderly) {
      EXPECT_EQ(testutil::ReadFile(run.dir / "nadro.bbs"), "yesterday") << strsignal(c.signal);
    }
  }
}

// A crash that leaves no stack to run on still finds the crash handler's
// own: the terminal's settings and screen are put back before it dies.
TEST_F(Terminal, AStackOverflowAfterRawModePutsTheTerminalBack) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "pv.log", "# 5 messages were tossed\r\n");
  WriteScript(dir, "{ (ulimit -s 32; exec " + Quoted(kBinary) + " pv.log); } 2>/dev/null");
  Tmux tmux(dir / "run.sh");
  tmux.WaitForChannel("ended");
  const auto rows = Rows(tmux.Capture());
  if (rows.size() > 1 && rows[1] == "status 0") GTEST_SKIP() << "the run did not overflow its stack here";
  EXPECT_EQ(rows, (std::vector<std::string>{"the-shell-screen", "status 139", "settings-same", "key []"}));
}

// The closing pauses come before the bulletin is written: a hangup then
// ends the run with yesterday's bulletin as it was.
TEST_F(Terminal, AHangupDuringTheClosingPausesKeepsYesterdaysBulletin) {
  FifoRun run("printf yesterday > nadro.bbs; sh -c 'echo $$ > pid; exec \"$0\" pv.fifo' " + Quoted(kBinary));
  ASSERT_GE(run.fifo, 0) << (run.tmux ? run.tmux->Capture() : "no pane");
  const Tmux& tmux = *run.tmux;
  WriteAllTo(run.fifo, "# 5 messages were tossed\r\n");
  run.End();
  ASSERT_TRUE(tmux.WaitFor([](const std::string& pane) {
    return pane.find("Scanning") == std::string::npos && pane.find("Nadro v1.00") != std::string::npos;
  })) << tmux.Capture();
  Sh("kill -HUP " + testutil::ReadFile(run.dir / "pid"));
  tmux.WaitForChannel("ended");
  EXPECT_EQ(Rows(tmux.Capture()),
            (std::vector<std::string>{"the-shell-screen", "nadro: ended by SIGHUP; yesterday's bulletin kept",
                                      "status 129", "settings-same", "key []"}));
  EXPECT_EQ(testutil::ReadFile(run.dir / "nadro.bbs"), "yesterday");
}

// A run in the background meets a path error while another program holds
// the foreground: that program's screen stays as it is.
TEST_F(Terminal, ABackgroundRunLeavesTheForegroundProgramsScreenAlone) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "run.sh", "cd " + Quoted(dir.path) +
                                          "\n"
                                          "{ tmux wait-for fg-ready; " +
                                          Quoted(kBinary) +
                                          " missing.log; "
                                          "echo $? > status; tmux wait-for -S bg-done; } &\n"
                                          "sh -c 'clear; echo foreground-program; tmux wait-for -S fg-ready; "
                                          "tmux wait-for bg-done'\n"
                                          "tmux wait-for -S ended\nsleep 60\n");
  Tmux tmux(dir / "run.sh", "bash --norc --noprofile -i");
  tmux.WaitForChannel("ended");
  const std::vector<std::string> rows = Rows(tmux.Capture());
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), "foreground-program") << tmux.Capture();
  EXPECT_EQ(tmux.Capture().find("Error"), std::string::npos) << tmux.Capture();
  EXPECT_EQ(testutil::ReadFile(dir / "status"), "53\n");
}

// Stopped, then resumed with bg while the shell in the foreground has
// settings of its own: the run ends there without touching them.
TEST_F(Terminal, StoppedAndResumedInTheBackgroundItLeavesTheForegroundsSettingsAlone) {
  FifoRun run(WholeScript{"echo $$ > shell\n" + Quoted(kBinary) +
                          " pv.fifo\n"
                          "bg %1 >/dev/null\n"
                          "stty -icanon -echo min 1; mine=$(stty -g); tmux wait-for -S fg-ready\n"
                          "wait %1; echo \"bg $?\"\n"
                          "[ \"$(stty -g)\" = \"$mine\" ] && echo fg-settings-kept || echo fg-settings-changed\n"
                          "stty icanon echo\ntmux wait-for -S ended\nsleep 60\n"},
              "bash --norc --noprofile -i");
  ASSERT_TRUE(run.AtTheFirstLine());
  const Tmux& tmux = *run.tmux;
  const testutil::TempDir& dir = run.dir;
  WriteAllTo(run.fifo, "# 5 messages were tossed\r\n");
  Sh("pkill -TSTP -P " + testutil::ReadFile(dir / "shell"));
  tmux.WaitForChannel("fg-ready");
  run.End();  // the run ends in the background
  tmux.WaitForChannel("ended");
  const std::string pane = tmux.Capture();
  EXPECT_NE(pane.find("bg 0"), std::string::npos) << pane;
  EXPECT_NE(pane.find("fg-settings-kept"), std::string::npos) << pane;
  EXPECT_EQ(pane.find("Scanning"), std::string::npos) << pane;
  EXPECT_NE(testutil::ReadFile(dir / "nadro.bbs").find("Messages Tossed    :  5 \r\n"), std::string::npos);
}

// SIGTSTP gives the terminal back (the shell's screen, settings and cursor)
// before the run stops; SIGCONT in the foreground takes it again.
TEST_F(Terminal, AStopGivesTheTerminalBackAndTheResumeTakesItAgain) {
  FifoRun run("{ " + Quoted(kBinary) + " pv.fifo & echo $! > pid; wait $!; }");
  ASSERT_TRUE(run.AtTheFirstLine());
  const Tmux& tmux = *run.tmux;
  const std::string pid = testutil::ReadFile(run.dir / "pid");
  const std::string tty = tmux.Tty();
  Sh("kill -TSTP " + pid);
  // Stopped: the shell's screen, a cursor to be seen, the shell's settings.
  ASSERT_TRUE(Stopped(pid));
  // tmux reads what the run wrote before it stopped in its own time.
  const std::string flags = tmux.tmux + " display -p -t run '#{alternate_on} #{cursor_flag}'";
  for (int i = 0; i < 500 && Output(flags) != "0 1\n"; ++i) usleep(10000);
  EXPECT_EQ(Output(flags), "0 1\n");
  EXPECT_EQ(tmux.Capture().find("Scanning"), std::string::npos) << tmux.Capture();
  EXPECT_EQ(std::system(("stty -F " + tty + " -a | grep -q ' icanon'").c_str()), 0);
  Sh("kill -CONT " + pid);
  ASSERT_TRUE(tmux.WaitForText("Working on line:  1")) << "the windows are back: " << tmux.Capture();
  for (int i = 0; i < 500 && Output(flags) != "1 0\n"; ++i) usleep(10000);
  EXPECT_EQ(Output(flags), "1 0\n");
  const auto rows = run.RowsAtTheEnd();
  ASSERT_GE(rows.size(), 3u) << tmux.Capture();
  EXPECT_EQ(rows[rows.size() - 3], "status 0") << tmux.Capture();
  EXPECT_EQ(rows[rows.size() - 2], "settings-same") << tmux.Capture();
}

// A stop the run cannot see (SIGSTOP) while the shell puts its own settings
// back, then the resume: the run takes its raw mode again, also when SIGCONT
// was ignored at start, since a resume ends nothing.
TEST_F(Terminal, AResumeTakesRawModeAgainAlsoWithSigcontIgnoredAtStart) {
  FifoRun run("{ perl -e '$SIG{CONT} = \"IGNORE\"; exec @ARGV' " + Quoted(kBinary) +
              " pv.fifo & echo $! > pid; wait $!; }");
  ASSERT_TRUE(run.AtTheFirstLine());
  const Tmux& tmux = *run.tmux;
  const std::string pid = testutil::ReadFile(run.dir / "pid");
  const std::string stty = "stty -F " + tmux.Tty();
  Sh("kill -STOP " + pid);
  ASSERT_TRUE(Stopped(pid));
  Sh(stty + " sane");
  Sh("kill -CONT " + pid);
  EXPECT_TRUE(Eventually([&] { return std::system((stty + " -a | grep -q -- '-icanon'").c_str()) == 0; }))
      << "the resume left the shell's settings on";
  const auto rows = run.RowsAtTheEnd();
  ASSERT_GE(rows.size(), 3u) << tmux.Capture();
  EXPECT_EQ(rows[rows.size() - 3], "status 0") << tmux.Capture();
}

// TERM=dumb: no display at all, so no alternate screen and no pauses.
TEST_F(Terminal, ADumbTerminalGetsNoScreenAndNoPauses) {
  testutil::TempDir dir;
  ASSERT_EQ(mkfifo((dir / "pv.fifo").c_str(), 0600), 0);
  WriteScript(dir, "TERM=dumb " + Quoted(kBinary) + " pv.fifo");
  Tmux tmux(dir / "run.sh");
  const int fifo = OpenWriter(dir / "pv.fifo");
  ASSERT_GE(fifo, 0);
  WriteAllTo(fifo, "# 5 messages were tossed\r\n");
  EXPECT_EQ(Output(tmux.tmux + " display -p -t run '#{alternate_on}'"), "0\n");
  const auto start = std::chrono::steady_clock::now();
  close(fifo);
  tmux.WaitForChannel("ended");
  // The three pauses would take three seconds, and no key is pressed.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  EXPECT_EQ(Rows(tmux.Capture()),
            (std::vector<std::string>{"the-shell-screen", "status 0", "settings-same", "key []"}));
  EXPECT_NE(testutil::ReadFile(dir / "nadro.bbs").find("Messages Tossed    :  5 \r\n"), std::string::npos);
}

// NO_COLOR: the same cells in no colour, bright as bold, light backgrounds
// reversed.
TEST_F(Terminal, NoColorDrawsTheSameCharactersWithoutColours) {
  FifoRun run("NO_COLOR=1 " + Quoted(kBinary) + " pv.fifo");
  ASSERT_TRUE(run.AtTheFirstLine());
  const Tmux& tmux = *run.tmux;
  const std::string pane = tmux.Capture(true);
  const auto cells = CellsOf(pane);
  EXPECT_EQ(Text(cells, 1, 1, 3), "╔══");
  EXPECT_EQ(Text(cells, 13, 41, 60), "─ Scanning PV.FIFO ─");
  EXPECT_EQ(Text(cells, 15, 40, 59), "Working on line:  1 ");
  for (const auto& row : cells) {
    for (const Cell& cell : row) {
      ASSERT_TRUE(cell.fg == 39 && cell.bg == 49) << "a colour: " << cell.fg << " on " << cell.bg;
    }
  }
  EXPECT_NE(pane.find("\x1b[1m"), std::string::npos) << "bright is bold";
  EXPECT_NE(pane.find("7m"), std::string::npos) << "a lighter background is reversed";
  run.End();
  tmux.Keys("x x x");
}

TEST_F(Terminal, StoppedFromOutsideAndResumedInTheBackgroundItEndsWithoutStopping) {
  // An interactive shell, so that the run is a job: stopped, it goes on in
  // the background with bg, and ends there.
  FifoRun run("echo $$ > shell; " + Quoted(kBinary) + " pv.fifo; bg %1 >/dev/null; wait %1", 80, 25,
              "bash --norc --noprofile -i");
  ASSERT_TRUE(run.AtTheFirstLine());
  const Tmux& tmux = *run.tmux;
  const testutil::TempDir& dir = run.dir;
  WriteAllTo(run.fifo, "# 5 messages were tossed\r\n");
  Sh("pkill -TSTP -P " + testutil::ReadFile(dir / "shell"));
  // Stopped, it has given the terminal back.
  ASSERT_TRUE(Eventually([&] { return Output(tmux.tmux + " display -p -t run '#{alternate_on}'") == "0\n"; }))
      << tmux.Capture();
  run.End();  // the run ends in the background
  tmux.WaitForChannel("ended");
  const auto rows = Rows(tmux.Capture());
  ASSERT_GE(rows.size(), 4u) << tmux.Capture();
  EXPECT_EQ(std::vector<std::string>(rows.end() - 3, rows.end()),
            (std::vector<std::string>{"status 0", "settings-same", "key []"}))
      << tmux.Capture();
  EXPECT_NE(testutil::ReadFile(dir / "nadro.bbs").find("Messages Tossed    :  5 \r\n"), std::string::npos);
}

TEST_F(Terminal, KeysTypedDuringTheScanDoNotShortenThePauses) {
  FifoRun run;
  ASSERT_TRUE(run.AtTheFirstLine());
  const Tmux& tmux = *run.tmux;
  tmux.Keys("a");
  // The key waits in the terminal's input before the scan ends.
  const std::string tty = tmux.Tty();
  ASSERT_TRUE(Eventually([&] { return PendingInput(tty) > 0; }));
  run.End();
  auto first_pause = [](const std::string& pane) {
    return pane.find("Scanning") == std::string::npos && pane.find("Nadro v1.00") != std::string::npos;
  };
  ASSERT_TRUE(tmux.WaitFor(first_pause)) << tmux.Capture();
  // The first pause lasts its second (the key would end it at once).
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(tmux.WaitFor([&](const std::string& pane) { return !first_pause(pane); })) << tmux.Capture();
  EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500))
      << "the key typed before the pause ended it";
  tmux.WaitForChannel("ended");
  EXPECT_EQ(Rows(tmux.Capture()),
            (std::vector<std::string>{"the-shell-screen", "status 0", "settings-same", "key [a]"}));
}

TEST_F(Terminal, ASmallerTerminalShowsWhatFitsAndASizeChangeRedrawsAll) {
  FifoRun run(Quoted(kBinary) + " pv.fifo", 60, 20);
  ASSERT_TRUE(run.AtTheFirstLine());
  const Tmux& tmux = *run.tmux;
  auto rows = Rows(tmux.Capture());
  ASSERT_EQ(rows.size(), 20u);
  EXPECT_EQ(
      rows[0], "╔" + [] {
        std::string r;
        for (int i = 0; i < 59; ++i) r += "═";
        return r;
      }());
  EXPECT_EQ(rows[14], "║                          │           Working on line:  1");
  tmux.Resize(80, 25);
  ASSERT_TRUE(tmux.WaitFor([](const std::string& pane) {
    const auto r = Rows(pane);
    return r.size() >= 24 && r[23].find("╝") != std::string::npos;
  })) << tmux.Capture();
  rows = Rows(tmux.Capture());
  EXPECT_EQ(rows[14], "║                          │           Working on line:  1             │▒▒     ║");
  EXPECT_EQ(rows[12].substr(rows[12].size() - 3), "║");
  run.End();
  tmux.WaitForChannel("ended");
}

TEST_F(Terminal, InTheBackgroundOfAShellItShowsNothingAndIsNotStopped) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "good.log", "# 2 messages were tossed\r\n");
  testutil::WriteFile(dir / "bad.log", "#1E39 messages were tossed\r\n");
  // An interactive shell gives each job a process group of its own, outside
  // the foreground, with the terminal's stop signals at their defaults; with
  // tostop, output from there would stop the run. From there nothing reaches
  // the terminal, its messages neither: the status tells.
  WriteScript(dir, "stty tostop; " + Quoted(kBinary) + " good.log & wait $!; echo \"good $?\"; " + Quoted(kBinary) +
                       " KYBD: & wait $!; echo \"keyboard $?\"; " + Quoted(kBinary) +
                       " bad.log & wait $!; st=$?; stty -tostop; (exit $st)");
  Tmux tmux(dir / "run.sh", "bash --norc --noprofile -i");
  tmux.WaitForChannel("ended");
  EXPECT_EQ(Rows(tmux.Capture()), (std::vector<std::string>{"the-shell-screen", "good 0", "keyboard 57", "status 6",
                                                            "settings-same", "key []"}));
}
}  // namespace
