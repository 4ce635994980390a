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

// Runs `arguments` (already quoted for the shell) in `dir` inside a fresh tmux
// server and returns the pane's rows once the run has ended.
std::vector<std::string> PaneAfter(const std::string& dir, const std::string& arguments) {
  static int runs = 0;
  const std::string server = "nadro-test-" + std::to_string(getpid()) + "-" + std::to_string(++runs);
  const std::string tmux = "tmux -L " + server + " -f /dev/null";
  const std::string script = "cd " + Quoted(dir) + " && " + Quoted(kBinary) + " " + arguments +
                             "; echo \"status $?\"; " + tmux + " wait-for -S ended; sleep 60";
  std::system((tmux + " new-session -d -s run -x 80 -y 25 " + Quoted(script)).c_str());
  std::system((tmux + " wait-for ended").c_str());
  const std::string pane = Output(tmux + " capture-pane -p -t run");
  std::system((tmux + " kill-server").c_str());
  std::vector<std::string> rows;
  size_t at = 0;
  for (size_t next; (next = pane.find('\n', at)) != std::string::npos; at = next + 1) {
    rows.push_back(pane.substr(at, next - at));
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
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

}  // namespace
