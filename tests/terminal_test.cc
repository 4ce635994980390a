// Terminal behaviour: nadro runs in a tmux pane of 80 x 25 and the pane is read
// back. The run signals a tmux channel when it has ended, so nothing polls.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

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

// Single quotes for the shell.
std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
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

// Runs `arguments` (already quoted for the shell) in `dir` inside a fresh tmux
// server, then `after` in the same shell, and returns the pane's rows once
// both have ended. `keys`, when given, are typed once the terminal is raw.
std::vector<std::string> PaneAfter(const std::string& dir, const std::string& arguments,
                                   const std::string& after = "", const std::string& keys = "") {
  static int runs = 0;
  const std::string server = "nadro-test-" + std::to_string(getpid()) + "-" + std::to_string(++runs);
  const std::string tmux = "tmux -L " + server + " -f /dev/null";
  const std::string script = "cd " + Quoted(dir) + " && " + Quoted(kBinary) + " " + arguments +
                             "; echo \"status $?\"; " + after + tmux + " wait-for -S ended; sleep 60";
  std::system((tmux + " new-session -d -s run -x 80 -y 25 " + Quoted(script)).c_str());
  if (!keys.empty()) {
    // Keys typed before the raw mode would reach the line discipline's own rules.
    const std::string tty = Output(tmux + " display -p -t run '#{pane_tty}'");
    const std::string raw = "stty -F " + tty.substr(0, tty.find('\n')) + " -a | grep -q -- -icanon";
    for (int i = 0; i < 5000 && std::system(raw.c_str()) != 0; ++i) usleep(1000);
    std::system((tmux + " send-keys -t run " + keys).c_str());
  }
  std::system((tmux + " wait-for ended").c_str());
  const std::string pane = Output(tmux + " capture-pane -p -t run");
  std::system((tmux + " kill-server").c_str());
  return Rows(pane);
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
            (std::vector<std::string>{"",
                                      " Nadro - Needs path and file name of Palvane's log file.",
                                      "            Example :  NADRO C:\\DB\\PV.LOG", "status 0"}));
}

TEST_F(Terminal, CommandLineMessageClearsTheScreen) {
  testutil::TempDir dir;
  EXPECT_EQ(PaneAfter(dir.path, "missing.log"),
            (std::vector<std::string>{"", "              Error on command line!",
                                      "     Please check your path and filename........", "status 53"}));
}

TEST_F(Terminal, NumberedMessageAndTheBulletinOfANormalRun) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "bad.log", "#1E39 messages were tossed\r\n");
  testutil::WriteFile(dir / "good.log", "#3 messages were tossed\r\n");
  EXPECT_EQ(PaneAfter(dir.path, "bad.log"),
            (std::vector<std::string>{"Error  6  has occured...please check setup.", "status 6"}));
  EXPECT_EQ(PaneAfter(dir.path, "good.log"), (std::vector<std::string>{"status 0"}));
  EXPECT_EQ(testutil::ReadFile(dir / "nadro.bbs").size(), 879u);
}

TEST_F(Terminal, KeyboardLogInRawModeWithCtrlCAsAnOrdinaryKey) {
  testutil::TempDir dir;
  // Enter sends CR, which ends a line; Ctrl+C is a byte of the line; Ctrl+Z (1Ah) ends the log.
  const std::string keys =
      "'#5 messages were tossed' C-c Enter '#2 messages were tossed' Enter C-z";
  const auto rows = PaneAfter(dir.path, "KYBD:", "stty -a | grep -o -- '-\\?icanon' | head -1; ", keys);
  EXPECT_EQ(rows, (std::vector<std::string>{"status 0", "icanon"})) << "nothing echoed, settings put back";
  const std::string bulletin = testutil::ReadFile(dir / "nadro.bbs");
  EXPECT_NE(bulletin.find("Messages Tossed    :  7 \r\n"), std::string::npos);
}

}  // namespace
