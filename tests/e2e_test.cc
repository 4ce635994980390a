// SPDX-License-Identifier: MIT
// End-to-end tests: the built nadro in a temporary directory, with no terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "kit/testutil.h"

namespace {

using testutil::Exists;
using testutil::ReadFile;
using testutil::RunProcess;
using testutil::TempDir;
using testutil::WriteFile;

const std::string kBinary = NADRO_BINARY;
const std::string kSource = NADRO_SOURCE_DIR;

using testutil::kUsage;

TEST(EndToEnd, NoArgumentOrBlanksWriteTheUsageAndCreateNothing) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{kBinary}, {kBinary, "   "}, {kBinary, " ", " "}}) {
    TempDir dir;
    const auto result = RunProcess(args, dir.path);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kUsage);
    EXPECT_FALSE(testutil::Exists(dir / "nadro.bbs"));
  }
}

// The host's two conventions: a line or two, status 0, and no file touched.
TEST(EndToEnd, HelpAndVersionWriteTheirLinesAndTouchNoFile) {
  const std::pair<std::string, std::string> cases[] = {
      {"--help",
       " \n Nadro - Needs path and file name of Palvane's log file.\n"
       "            Example :  NADRO C:\\DB\\PV.LOG\n"
       "            Unix    :  nadro /var/log/palvane/pv.log\n"
       "            Input   :  zcat pv.log.gz | nadro PIPE:\n"
       "            Manual  :  man nadro\n"},
      {"--version", "nadro " NADRO_VERSION "\n"},
  };
  for (const auto& [argument, out] : cases) {
    TempDir dir;
    WriteFile(dir / "nadro.bbs", "yesterday");
    const auto result = RunProcess({kBinary, argument}, dir.path);
    EXPECT_EQ(result.status, 0) << argument;
    EXPECT_EQ(result.out, out) << argument;
    EXPECT_EQ(ReadFile(dir / "nadro.bbs"), "yesterday") << argument;
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path)) ++entries;
    EXPECT_EQ(entries, 1u) << argument << ": nothing created";
  }
  // Anything else is a log path, as the command-line rule says: the near
  // misses are names not found, and a log really named -h is read.
  for (const std::vector<std::string>& near : std::vector<std::vector<std::string>>{
           {"-h"}, {"-V"}, {"--HELP"}, {"--Version"}, {"--help", "me"}, {" --help"}}) {
    TempDir dir;
    std::vector<std::string> argv{kBinary};
    argv.insert(argv.end(), near.begin(), near.end());
    const auto result = RunProcess(argv, dir.path);
    EXPECT_EQ(result.status, 53) << near[0] << ": read as a help option, not as a log path";
    EXPECT_EQ(result.out, testutil::kCommandLineMessage) << near[0];
  }
  TempDir dir;
  WriteFile(dir / "-h", "# 5 messages were tossed\r\n");
  EXPECT_EQ(RunProcess({kBinary, "-h"}, dir.path).status, 0) << "a log named -h";
  EXPECT_EQ(ReadFile(dir / "nadro.bbs"), ReadFile(kSource + "/tests/golden/tossed5.bbs")) << "a log named -h";
}

TEST(EndToEnd, SampleLogGivesTheCommittedBulletin) {
  TempDir dir;
  // A copy named relatively: the checkout's own path may hold bytes a DOS name may not.
  WriteFile(dir / "pv.log", ReadFile(kSource + "/examples/pv.log"));
  const auto result = RunProcess({kBinary, "pv.log"}, dir.path);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(ReadFile(dir / "nadro.bbs"), ReadFile(kSource + "/examples/pv.expected.bbs"));
}

// Whole runs compared with golden bulletins; the last session's block comes
// from the snapshot the run takes after the scan.
TEST(EndToEnd, LogsGiveTheirGoldenBulletins) {
  struct Case {
    std::string log;  // in tests/golden, with its .bbs beside it
    std::string old_bulletin;
  };
  const Case cases[] = {
      {"empty", ""},
      {"empty", std::string(5000, 'X')},  // a longer old bulletin keeps none of its bytes
      {"last-session", ""},               // its last session carries tossed and netmail lines
      {"no-start", ""},                   // no start line at all: the whole log is one session
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string golden = kSource + "/tests/golden/" + c.log;
    WriteFile(dir / "pv.log", c.log == "empty" ? "" : ReadFile(golden + ".log"));
    if (!c.old_bulletin.empty()) WriteFile(dir / "nadro.bbs", c.old_bulletin);
    const auto result = RunProcess({kBinary, "pv.log"}, dir.path);
    EXPECT_EQ(result.status, 0) << c.log;
    EXPECT_EQ(result.out, "") << c.log;
    EXPECT_EQ(ReadFile(dir / "nadro.bbs"), ReadFile(golden + ".bbs")) << c.log;
  }
}

TEST(EndToEnd, ALogThatCannotBeOpenedLeavesTheBulletinAlone) {
  TempDir dir;
  EXPECT_EQ(RunProcess({kBinary, "missing.log"}, dir.path).status, 53);
  EXPECT_FALSE(Exists(dir / "nadro.bbs"));
  WriteFile(dir / "nadro.bbs", "yesterday");
  EXPECT_EQ(RunProcess({kBinary, "missing.log"}, dir.path).status, 53);
  EXPECT_EQ(ReadFile(dir / "nadro.bbs"), "yesterday");
}

TEST(EndToEnd, NamesAreFoundWithoutRegardToCaseAndLongNamesOpen) {
  for (const std::string on_disk : {"PV.Log", "palvane-2026-december.log"}) {
    TempDir dir;
    WriteFile(dir / on_disk, ReadFile(kSource + "/examples/pv.log"));
    std::string lower = on_disk;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(RunProcess({kBinary, lower}, dir.path).status, 0) << on_disk;
    EXPECT_EQ(ReadFile(dir / "nadro.bbs"), ReadFile(kSource + "/examples/pv.expected.bbs"));
  }
}

TEST(Devices, PipeReadsTheLogFromStandardInput) {
  TempDir dir;
  const std::string log = ReadFile(kSource + "/examples/pv.log");
  for (const std::string device : {"PIPE:", "kybd:", "CONS:"}) {
    const auto result = RunProcess({kBinary, device}, dir.path, &log);
    EXPECT_EQ(result.status, 0) << device;
    EXPECT_EQ(ReadFile(dir / "nadro.bbs"), ReadFile(kSource + "/examples/pv.expected.bbs")) << device;
  }
  // The system's names of the open descriptors are read as them, a shell's
  // <(zcat pv.log.gz) among them: no file to look up.
  for (const std::string name : {"/dev/stdin", "/DEV/FD/0", "/proc/self/fd/0"}) {
    std::filesystem::remove(dir / "nadro.bbs");
    const auto result = RunProcess({kBinary, name}, dir.path, &log);
    EXPECT_EQ(result.status, 0) << name << ": " << result.err;
    EXPECT_EQ(ReadFile(dir / "nadro.bbs"), ReadFile(kSource + "/examples/pv.expected.bbs")) << name;
  }
  std::filesystem::remove(dir / "nadro.bbs");
  const auto substituted =
      RunProcess({"/bin/bash", "-c", "exec \"$0\" <(cat \"$1\")", kBinary, kSource + "/examples/pv.log"}, dir.path);
  EXPECT_EQ(substituted.status, 0) << substituted.err;
  EXPECT_EQ(ReadFile(dir / "nadro.bbs"), ReadFile(kSource + "/examples/pv.expected.bbs")) << "<(cat pv.log)";
  // A 1Ah ends the log: what follows is never read.
  const std::string cut = log + "\x1a#1E39 messages were tossed\r\n";
  EXPECT_EQ(RunProcess({kBinary, "PIPE:"}, dir.path, &cut).status, 0);
  EXPECT_EQ(ReadFile(dir / "nadro.bbs"), ReadFile(kSource + "/examples/pv.expected.bbs"));
}

TEST(Signals, TerminationWhileWaitingForTheLogClosesTheFilesAndExits143) {
  TempDir dir;
  WriteFile(dir / "nadro.bbs", "yesterday's bulletin");
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path.c_str()) != 0) _exit(126);
    setsid();
    dup2(input[0], 0);
    close(input[1]);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    execl(kBinary.c_str(), kBinary.c_str(), "PIPE:", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(input[0]);
  const std::string part = "#4 messages were tossed\r\n";
  ASSERT_EQ(write(input[1], part.data(), part.size()), static_cast<ssize_t>(part.size()));
  // Wait until the run holds the new bulletin open beside yesterday's: it then
  // reads on, blocked on the pipe.
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  bool open_bulletin = false;
  for (int i = 0; i < 5000 && !open_bulletin; ++i) {
    for (int fd = 3; fd < 16 && !open_bulletin; ++fd) {
      char target[4096];
      const ssize_t n = readlink((fds + "/" + std::to_string(fd)).c_str(), target, sizeof target);
      open_bulletin = n > 0 && std::string(target, static_cast<size_t>(n)).starts_with(dir / ".nadro.bbs.");
    }
    if (!open_bulletin) usleep(1000);
  }
  ASSERT_TRUE(open_bulletin);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  close(input[1]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_EQ(ReadFile(dir / "nadro.bbs"), "yesterday's bulletin") << "ended before its writing began: kept";
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path)) ++entries;
  EXPECT_EQ(entries, 1u) << "the new bulletin was not removed";
}

// The BBS shows the bulletin to its callers at any hour, also while the
// nightly run replaces it: every read finds yesterday's bulletin or today's,
// whole, and never a missing one, while runs with two different logs replace
// it again and again.
TEST(Bulletin, AReaderDuringTheRunsSeesOnlyWholeBulletins) {
  TempDir dir;
  WriteFile(dir / "a.log", ReadFile(kSource + "/examples/pv.log"));
  WriteFile(dir / "b.log", "# 5 messages were tossed\r\n");
  ASSERT_EQ(RunProcess({kBinary, "a.log"}, dir.path).status, 0);
  const std::string a = ReadFile(dir / "nadro.bbs");
  ASSERT_EQ(RunProcess({kBinary, "b.log"}, dir.path).status, 0);
  const std::string b = ReadFile(dir / "nadro.bbs");
  ASSERT_NE(a, b);
  std::atomic<bool> done{false};
  std::atomic<long> reads{0}, torn{0}, missing{0};
  std::thread reader([&] {
    const std::string path = dir / "nadro.bbs";
    char buffer[8192];
    while (!done) {
      const int fd = open(path.c_str(), O_RDONLY);
      if (fd < 0) {
        ++missing;
        continue;
      }
      std::string bytes;
      for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(n));
      close(fd);
      ++reads;
      if (bytes != a && bytes != b) ++torn;
    }
  });
#if defined(NADRO_EMULATED)
  const int runs = 40;  // each run starts the emulator
#else
  const int runs = 200;
#endif
  int failed = 0;
  for (int i = 0; i < runs; ++i) failed += RunProcess({kBinary, i % 2 == 0 ? "a.log" : "b.log"}, dir.path).status != 0;
  done = true;
  reader.join();
  std::printf("%d runs, %ld reads: %ld torn, %ld found no bulletin\n", runs, reads.load(), torn.load(), missing.load());
  EXPECT_EQ(failed, 0);
  EXPECT_GT(reads, runs) << "the reader hardly read";
  EXPECT_EQ(torn, 0) << "a reader saw an empty or torn bulletin";
  EXPECT_EQ(missing, 0) << "a reader found no bulletin";
  EXPECT_EQ(ReadFile(dir / "nadro.bbs"), b);
}

}  // namespace
