// End-to-end tests: the built nadro in a temporary directory, with no terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cctype>
#include <filesystem>

#include <string>

#include "testutil.h"

namespace {

using testutil::Exists;
using testutil::ReadFile;
using testutil::RunProcess;
using testutil::TempDir;
using testutil::WriteFile;

const std::string kBinary = NADRO_BINARY;
const std::string kSource = NADRO_SOURCE_DIR;

const std::string kUsage =
    " \r\n"
    " Nadro - Needs path and file name of Palvane's log file.\r\n"
    "            Example :  NADRO C:\\DB\\PV.LOG\r\n";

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
      {"last-session", ""},                // its last session carries tossed and netmail lines
      {"no-start", ""},                    // no start line at all: the whole log is one session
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

}  // namespace

namespace {

using testutil::kCommandLineMessage;
using testutil::Numbered;


TEST(Failures, BadOrMissingLogPathsGiveTheCommandLineMessage) {
  struct Case {
    std::string argument;
    int status;
  };
  const Case cases[] = {
      {"missing.log", 53},
      {"nodir/pv.log", 76},
      {"p*.log", 64},
      {"  \tpv.log", 64},  // a tab after the leading blanks is part of the path
      {"a:pv.log", 68},
      {"SCRN:", 68},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir / "pv.log", "");
    const auto result = RunProcess({kBinary, c.argument}, dir.path);
    EXPECT_EQ(result.status, c.status) << c.argument;
    EXPECT_EQ(result.out, kCommandLineMessage) << c.argument;
    EXPECT_FALSE(Exists(dir / "nadro.bbs")) << c.argument;
  }
}

TEST(Failures, TheLogNamingTheBulletinGives55AndLeavesItUnchanged) {
  TempDir dir;
  WriteFile(dir / "nadro.bbs", "keep me");
  ASSERT_EQ(symlink("nadro.bbs", (dir / "pv.log").c_str()), 0);
  ASSERT_EQ(link((dir / "nadro.bbs").c_str(), (dir / "hard.log").c_str()), 0);
  for (const char* name : {"nadro.bbs", "NADRO.BBS", "./Nadro.Bbs", "pv.log", "hard.log"}) {
    const auto result = RunProcess({kBinary, std::string(name)}, dir.path);
    EXPECT_EQ(result.status, 55) << name;
    EXPECT_EQ(result.out, Numbered(55)) << name;
    EXPECT_EQ(ReadFile(dir / "nadro.bbs"), "keep me") << name;
  }
}

TEST(Failures, NamesAreFoundWithoutRegardToCaseAndLongNamesOpen) {
  for (const std::string on_disk : {"PV.Log", "palvane-2026-december.log"}) {
    TempDir dir;
    WriteFile(dir / on_disk, ReadFile(kSource + "/examples/pv.log"));
    std::string lower = on_disk;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(RunProcess({kBinary, lower}, dir.path).status, 0) << on_disk;
    EXPECT_EQ(ReadFile(dir / "nadro.bbs"), ReadFile(kSource + "/examples/pv.expected.bbs"));
  }
}

TEST(Failures, ADirectoryAsTheLogGives75) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "logs").c_str(), 0755), 0);
  const auto result = RunProcess({kBinary, "logs"}, dir.path);
  EXPECT_EQ(result.status, 75);
  EXPECT_EQ(result.out, Numbered(75));
  EXPECT_FALSE(Exists(dir / "nadro.bbs"));
}

TEST(Failures, ALogUnderAnExclusiveLockGives70) {
  TempDir dir;
  WriteFile(dir / "pv.log", "");
  const int fd = open((dir / "pv.log").c_str(), O_RDONLY);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  const auto result = RunProcess({kBinary, "pv.log"}, dir.path);
  close(fd);
  EXPECT_EQ(result.status, 70);
  EXPECT_EQ(result.out, Numbered(70));
  EXPECT_FALSE(Exists(dir / "nadro.bbs"));
  EXPECT_EQ(RunProcess({kBinary, "pv.log"}, dir.path).status, 0) << "once the lock is gone";
}

TEST(Failures, ABulletinLockedByAnotherProcessGives70) {
  TempDir dir;
  WriteFile(dir / "pv.log", "");
  WriteFile(dir / "nadro.bbs", "in use");
  const int fd = open((dir / "nadro.bbs").c_str(), O_RDONLY);
  ASSERT_EQ(flock(fd, LOCK_SH), 0);
  const auto result = RunProcess({kBinary, "pv.log"}, dir.path);
  close(fd);
  EXPECT_EQ(result.status, 70);
  EXPECT_EQ(ReadFile(dir / "nadro.bbs"), "in use");
}

TEST(Failures, AnOverflowGivesTheNumberedMessageFor6) {
  TempDir dir;
  WriteFile(dir / "pv.log", "#1E39 messages were tossed\r\n");
  const auto result = RunProcess({kBinary, "pv.log"}, dir.path);
  EXPECT_EQ(result.status, 6);
  EXPECT_EQ(result.out, Numbered(6));
}

TEST(Devices, PipeReadsTheLogFromStandardInput) {
  TempDir dir;
  const std::string log = ReadFile(kSource + "/examples/pv.log");
  for (const std::string device : {"PIPE:", "kybd:", "CONS:"}) {
    const auto result = RunProcess({kBinary, device}, dir.path, &log);
    EXPECT_EQ(result.status, 0) << device;
    EXPECT_EQ(ReadFile(dir / "nadro.bbs"), ReadFile(kSource + "/examples/pv.expected.bbs")) << device;
  }
  // A 1Ah ends the log: what follows is never read.
  const std::string cut = log + "\x1a#1E39 messages were tossed\r\n";
  EXPECT_EQ(RunProcess({kBinary, "PIPE:"}, dir.path, &cut).status, 0);
  EXPECT_EQ(ReadFile(dir / "nadro.bbs"), ReadFile(kSource + "/examples/pv.expected.bbs"));
}

}  // namespace

namespace {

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
  // Wait until the run holds the bulletin open: it then reads on, blocked on the pipe.
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  bool open_bulletin = false;
  for (int i = 0; i < 5000 && !open_bulletin; ++i) {
    for (int fd = 3; fd < 16 && !open_bulletin; ++fd) {
      char target[4096];
      const ssize_t n = readlink((fds + "/" + std::to_string(fd)).c_str(), target, sizeof target);
      open_bulletin = n > 0 && std::string(target, static_cast<size_t>(n)).ends_with("/nadro.bbs");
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
}

TEST(Failures, NoFileHandleFreeForTheBulletinGives67) {
  TempDir dir;
  WriteFile(dir / "pv.log", "");
  // Standard input, output and error hold 0 to 2: with a limit of 4 the log
  // takes the last handle, and the bulletin's lookup finds none.
  const auto one = RunProcess({"/bin/sh", "-c", "ulimit -n 4; exec " + kBinary + " pv.log"}, dir.path);
  EXPECT_EQ(one.status, 67);
  EXPECT_EQ(one.out, Numbered(67));
  EXPECT_FALSE(Exists(dir / "nadro.bbs"));
}

}  // namespace

namespace {

// Runs `binary` as the unprivileged user 65534 (the test itself runs as root
// in CI, for whom every directory may be listed).
int RunAsNobody(const std::string& binary, const std::string& dir, const std::string& argument) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    setsid();
    execl(binary.c_str(), binary.c_str(), argument.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Failures, ADirectoryThatMayBeSearchedButNotListedStillOpensItsFiles) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the log's reader as another user";
  TempDir dir;
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "home").c_str(), 0711), 0);  // search, but no listing, for others
  WriteFile(dir / "home/pv.log", "#3 messages were tossed\r\n");
  ASSERT_EQ(chmod((dir / "home/pv.log").c_str(), 0644), 0);
  ASSERT_EQ(mkdir((dir / "work").c_str(), 0777), 0);
  ASSERT_EQ(chmod((dir / "work").c_str(), 0777), 0);
  // The build tree may lie where that user cannot reach it.
  const std::string binary = dir / "nadro";
  std::filesystem::copy_file(kBinary, binary);
  ASSERT_EQ(chmod(binary.c_str(), 0755), 0);
  ASSERT_EQ(RunAsNobody(binary, dir / "work", dir / "home/pv.log"), 0);
  EXPECT_NE(ReadFile(dir / "work/nadro.bbs").find("Messages Tossed    :  3 "), std::string::npos);
  EXPECT_EQ(RunAsNobody(binary, dir / "work", dir / "home/missing.log"), 53);
  ASSERT_EQ(chmod((dir / "home").c_str(), 0700), 0);  // no search either
  EXPECT_EQ(RunAsNobody(binary, dir / "work", dir / "home/pv.log"), 75);
}

}  // namespace
