// SPDX-License-Identifier: MIT
// Bad input against the built binary: damaged, strange and hostile logs,
// bulletins that cannot be written, and runs disturbed from outside. Each case
// asserts what the user gets: the message, the exit status, the bulletin and
// the log afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kit/testutil.h"

namespace {

using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

const std::string kBinary = NADRO_BINARY;
const std::string kGoldenDir = std::string(NADRO_SOURCE_DIR) + "/tests/golden/";
const std::string kOldBulletin = "the bulletin of yesterday\r\n";
// What a refused link or FIFO tells the sysop to do.
const std::string kBulletinLinkRule = "a link to the bulletin must be made by root or by the user running nadro";
const std::string kLogLinkRule =
    "a link to the log must be made by root, by the user running nadro or by the directory's owner";
const std::string kFifoRule =
    "a FIFO as the log must be made by root, by the user running nadro or by the directory's owner";

using testutil::kCommandLineMessage;
using testutil::Numbered;

using testutil::Quoted;

// What the bulletin must be after the run.
enum class Bulletin {
  // The check is only that no regular file has the name, so a directory standing there passes too.
  kAbsent,     // no bulletin file (nothing, or what stood there)
  kUnchanged,  // the old one, as it was
  kEmpty,      // cut to length zero
  kGolden,     // equal to the golden file
  kPrefix,     // the first `prefix` bytes of the golden file
  // For runs whose figures depend on timing, such as a log that grows or shrinks under the reader:
  // only the frame of the bulletin is checked, not its numbers.
  kWhole,      // some whole bulletin: 18 lines, CR LF, from @CLS@ to @PAUSE@
  kElsewhere,  // not a regular file of the directory's own: `after` says what it must be
};

struct Case {
  std::string name;
  // Makes the log and whatever else the case needs in `dir`; the old bulletin
  // is there already.
  std::function<void(const TempDir& dir)> setup;
  // Run by /bin/sh -c in the directory; NADRO names the binary.
  std::string command = "\"$NADRO\" pv.log";
  std::vector<int> statuses;  // any of these
  std::string message;        // standard output, exactly
  // Standard error, exactly: the sysop's line of why ($D the case's directory,
  // $U the other user's uid, $LEN(n) its DOS path's length and n), any of
  // these where the outcome may be either;
  // nothing for a good run.
  std::vector<std::string> reasons;
  Bulletin bulletin;
  std::string golden = "empty.bbs";
  size_t prefix = 0;
  bool unprivileged = false;                      // run as a user other than root
  std::string log = "pv.log";                     // must be unchanged afterwards, when it exists
  std::function<void(const TempDir& dir)> after;  // further checks
  bool native_only = false;                       // needs the kernel's own handling, which an emulator does not give
};

std::string Bytes(size_t n, char c) { return std::string(n, c); }

// The seed is fixed, so the bytes are the same in every run and a failure can be repeated. Each
// byte is the low eight bits of one number from the generator.
std::string Garbage(size_t n) {
  testutil::Random random{0xBADC0DE};
  std::string bytes(n, '\0');
  for (char& b : bytes) b = static_cast<char>(random.Next());
  return bytes;
}

// Short lines up to `offset`, then `line` and a CR LF: the long line crosses
// the scan's 1 MiB read block.
std::string AcrossTheBlockEdge(size_t offset, size_t line) {
  std::string log;
  while (log.size() + 10 < offset - 100) log += "filler...\r\n";
  return log + Bytes(line, 'x') + "\r\n";
}

// " (name)" of the other user, as the reason line names an owner.
std::string OtherUsersName() {
  const passwd* user = getpwuid(testutil::Unprivileged().uid);
  return user != nullptr ? std::string(" (") + user->pw_name + ")" : std::string();
}

// Compares nadro.bbs with what the row promises. The reads go through a symbolic link if one
// stands there, so kGolden also serves the rows where a followed link leads to the real file. Each
// enumerator has its own return and there is no default, so a compiler that warns about switches
// can point out a new one left unhandled.
void CheckBulletin(const Case& c, const TempDir& dir) {
  const std::string path = dir / "nadro.bbs";
  switch (c.bulletin) {
    case Bulletin::kAbsent: EXPECT_FALSE(std::filesystem::is_regular_file(path)) << c.name; return;
    case Bulletin::kUnchanged: EXPECT_EQ(ReadFile(path), kOldBulletin) << c.name; return;
    case Bulletin::kEmpty: EXPECT_EQ(ReadFile(path), "") << c.name; return;
    case Bulletin::kGolden: EXPECT_EQ(ReadFile(path), ReadFile(kGoldenDir + c.golden)) << c.name; return;
    case Bulletin::kPrefix:
      // The golden file is cut to the same length, so the test fails both when more bytes arrived
      // than the limit allows and when fewer did.
      EXPECT_EQ(ReadFile(path), ReadFile(kGoldenDir + c.golden).substr(0, c.prefix)) << c.name;
      return;
    // Nothing is read here: the name may be a FIFO, whose open would block, or a link to a device.
    // The row's `after` and reason line carry the check.
    case Bulletin::kElsewhere: return;
    case Bulletin::kWhole: {
      const std::string bytes = ReadFile(path);
      size_t lines = 0;
      // The step of 2 moves past the CR LF just found. When none is left, the assignment inside
      // the condition yields npos and the loop ends before the step is applied.
      for (size_t at = 0; (at = bytes.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
      EXPECT_EQ(lines, 18u) << c.name;
      EXPECT_TRUE(bytes.starts_with("@CLS@\r\n") && bytes.ends_with("@PAUSE@\r\n")) << c.name;
      return;
    }
  }
}

// A log path of 4000 bytes in 2000 parts.
std::string ManyParts() {
  std::string path;
  // 1999 parts of two bytes and a last name of one byte: 2000 parts in 3999 bytes, before the
  // directory is put in front of them in the message.
  for (int i = 0; i < 1999; ++i) path += "d/";
  return path + "x";
}

void RunCase(const Case& c) {
  SCOPED_TRACE(c.name);
#if defined(NADRO_EMULATED)
  if (c.native_only) {
    std::printf("not under the emulator: %s\n", c.name.c_str());
    return;
  }
#endif
  TempDir dir;
  std::string binary = kBinary;
  // Without root the test's own user is already someone other than root.
  const bool unprivileged = c.unprivileged && geteuid() == 0;
  if (unprivileged) {
    // The build tree may lie where that user cannot reach it.
    ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0);
    binary = dir / "nadro-bin";
    std::filesystem::copy_file(kBinary, binary);
    ASSERT_EQ(chmod(binary.c_str(), 0755), 0);
  }
  WriteFile(dir / "nadro.bbs", kOldBulletin);
  if (c.setup) c.setup(dir);
  // A log the test's user may not read (the case made it so) is not compared.
  const bool has_log = testutil::Exists(dir / c.log) && std::filesystem::is_regular_file(dir / c.log) &&
                       access((dir / c.log).c_str(), R_OK) == 0;
  const std::string log_before = has_log ? ReadFile(dir / c.log) : "";
  const std::string command = "NADRO=" + Quoted(binary) + "; " + c.command;
  const auto result = testutil::RunProcess({"/bin/sh", "-c", command}, dir.path, nullptr, unprivileged);
  EXPECT_TRUE(std::find(c.statuses.begin(), c.statuses.end(), result.status) != c.statuses.end())
      << c.name << ": the exit status is " << result.status << ", expected " << c.statuses[0] << "\n"
      << result.out;
  EXPECT_EQ(result.out, c.message) << c.name;
  std::vector<std::string> expected;
  for (std::string reason : c.reasons) {
    for (size_t at; (at = reason.find("$D")) != std::string::npos;) reason.replace(at, 2, dir.path);
    for (size_t at; (at = reason.find("$U")) != std::string::npos;) {
      reason.replace(at, 2, std::to_string(testutil::Unprivileged().uid));
    }
    for (size_t at; (at = reason.find("$N")) != std::string::npos;) reason.replace(at, 2, OtherUsersName());
    // $LEN(n): the length of the directory's DOS path ("C:" and the path) and n more.
    for (size_t at; (at = reason.find("$LEN(")) != std::string::npos;) {
      const size_t close = reason.find(')', at);
      const size_t more = std::stoul(reason.substr(at + 5, close - at - 5));
      reason.replace(at, close + 1 - at, std::to_string(2 + dir.path.size() + more));
    }
    expected.push_back(reason);
  }
  if (expected.empty()) {
    ADD_FAILURE() << c.name << ": no reason line given for this row";
  } else {
    EXPECT_TRUE(std::find(expected.begin(), expected.end(), result.err) != expected.end())
        << c.name << ": the reason on standard error is \"" << result.err << "\", expected \"" << expected[0] << "\"";
  }

  CheckBulletin(c, dir);
  // Whatever became of the run, the new file it made beside the bulletin is
  // gone: in place, or removed.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".nadro.bbs.")) << c.name << ": left " << entry.path();
  }
  if (c.after) c.after(dir);
  if (has_log && testutil::Exists(dir / c.log) && access((dir / c.log).c_str(), R_OK) == 0) {
    EXPECT_TRUE(ReadFile(dir / c.log) == log_before) << c.name << ": the log changed";
  }
}

// Writes pv.log, the name that Case::log checks by default, so rows using it get the check for an
// unchanged log without asking.
void Log(const TempDir& dir, const std::string& bytes) { WriteFile(dir / "pv.log", bytes); }

// The shell's words for running the rest of the command as the other user
// (when the test is root; otherwise the test's user is another user already).
std::string AsTheOtherUser() {
  if (geteuid() != 0) return "";
  const testutil::OtherUser other = testutil::Unprivileged();
  return "setpriv --reuid=" + std::to_string(other.uid) + " --regid=" + std::to_string(other.gid) + " --clear-groups ";
}

// A bulletin that only the in-place writing can write: the run (the other
// user, or the test's own) may write the bulletin but not its directory.
// Its file number is noted beside it.
void InPlace(const TempDir& dir) {
  Log(dir, "");
  ASSERT_EQ(chmod((dir / "nadro.bbs").c_str(), 0666), 0);
  struct stat st {};
  ASSERT_EQ(stat((dir / "nadro.bbs").c_str(), &st), 0);
  WriteFile(dir / "inode", std::to_string(st.st_ino));
  ASSERT_EQ(chmod(dir.path.c_str(), 0555), 0);
}

// The bulletin is the file it was, and the directory writable again.
void WrittenInPlace(const TempDir& dir) {
  struct stat st {};
  ASSERT_EQ(stat((dir / "nadro.bbs").c_str(), &st), 0);
  EXPECT_EQ(std::to_string(st.st_ino), ReadFile(dir / "inode")) << "not written in place";
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
}

// For the cases that must create no bulletin: an empty log, and no old one.
void EmptyLogNoBulletin(const TempDir& dir) {
  // The log is made first only by habit of reading; what matters is that both steps follow
  // RunCase's own write of the old bulletin, which the removal undoes.
  Log(dir, "");
  std::filesystem::remove(dir / "nadro.bbs");
}

TEST(BadInput, DamagedLogs) {
  const Case cases[] = {
      // The line names the entry as it was found, in its own case, for a
      // failure of the scan too.
      {.name = "a line too long in PV.LOG, typed pv.log",
       .setup =
           [](const TempDir& d) {
             WriteFile(d / "PV.LOG", std::string(32768, 'x') + "\r\n");
             std::filesystem::remove(d / "pv.log");
           },
       .statuses = {5},
       .message = Numbered(5),
       .reasons = {"nadro: error 5: $D/PV.LOG: a line of more than 32767 bytes at line 1\n"},
       .bulletin = Bulletin::kUnchanged,
       .log = "PV.LOG"},
      {.name = "random binary garbage",
       .setup = [](const TempDir& d) { Log(d, Garbage(3 << 20)); },
       .statuses = {0, 5},
       .reasons = {""},
       .bulletin = Bulletin::kWhole},
      {.name = "NUL bytes only",
       .setup = [](const TempDir& d) { Log(d, Bytes(2 << 20, '\0')); },
       .statuses = {0},
       .reasons = {""},
       .bulletin = Bulletin::kGolden},
      {.name = "CRs only",
       .setup = [](const TempDir& d) { Log(d, Bytes(2 << 20, '\r')); },
       .statuses = {0},
       .reasons = {""},
       .bulletin = Bulletin::kGolden},
      {.name = "LFs only, short",
       .setup = [](const TempDir& d) { Log(d, Bytes(1000, '\n')); },
       .statuses = {0},
       .reasons = {""},
       .bulletin = Bulletin::kGolden},
      {.name = "LFs only, one line too long",
       .setup = [](const TempDir& d) { Log(d, Bytes(1 << 20, '\n')); },
       .statuses = {5},
       .message = Numbered(5),
       .reasons = {"nadro: error 5: $D/pv.log: a line of more than 32767 bytes at line 1\n"},
       .bulletin = Bulletin::kUnchanged},
      {.name = "a line of 32767 bytes",
       .setup = [](const TempDir& d) { Log(d, Bytes(32767, 'x') + "\r\n"); },
       .statuses = {0},
       .reasons = {""},
       .bulletin = Bulletin::kGolden},
      {.name = "a line of 32768 bytes",
       .setup = [](const TempDir& d) { Log(d, Bytes(32768, 'x') + "\r\n"); },
       .statuses = {5},
       .message = Numbered(5),
       .reasons = {"nadro: error 5: $D/pv.log: a line of more than 32767 bytes at line 1\n"},
       .bulletin = Bulletin::kUnchanged},
      {.name = "a line of 32768 bytes whose CR ends the log",
       .setup = [](const TempDir& d) { Log(d, Bytes(32768, 'x') + "\r"); },
       .statuses = {5},
       .message = Numbered(5),
       .reasons = {"nadro: error 5: $D/pv.log: a line of more than 32767 bytes at line 1\n"},
       .bulletin = Bulletin::kUnchanged},
      {.name = "a line of 32767 bytes across a read block",
       .setup = [](const TempDir& d) { Log(d, AcrossTheBlockEdge(1 << 20, 32767)); },
       .statuses = {0},
       .reasons = {""},
       .bulletin = Bulletin::kGolden},
      {.name = "a line of 32768 bytes across a read block",
       .setup = [](const TempDir& d) { Log(d, AcrossTheBlockEdge(1 << 20, 32768)); },
       .statuses = {5},
       .message = Numbered(5),
       .reasons = {"nadro: error 5: $D/pv.log: a line of more than 32767 bytes at line 95317\n"},
       .bulletin = Bulletin::kUnchanged},
      {.name = "a line of 32768 bytes whose CR ends a read block",
       .setup =
           [](const TempDir& d) {
             std::string log = AcrossTheBlockEdge((1 << 20) - 32768 + 100, 0);
             log.resize((1 << 20) - 32769, '.');
             Log(d, log + "\r\n" + Bytes(32768, 'x') + "\r\nmore\r\n");
           },
       .statuses = {5},
       .message = Numbered(5),
       .reasons = {"nadro: error 5: $D/pv.log: a line of more than 32767 bytes at line 92349\n"},
       .bulletin = Bulletin::kUnchanged},
      {.name = "a figure too large for a counter, after a good line",
       .setup = [](const TempDir& d) { Log(d, "# 2 messages were tossed\r\n# 1E39 messages were tossed\r\n"); },
       .statuses = {6},
       .message = Numbered(6),
       .reasons = {"nadro: error 6: $D/pv.log: an overflow at line 2\n"},
       .bulletin = Bulletin::kUnchanged},
      {.name = "a figure with % that is no whole number",
       .setup = [](const TempDir& d) { Log(d, "# 1.5% messages were tossed\r\n"); },
       .statuses = {13},
       .message = Numbered(13),
       .reasons = {"nadro: error 13: $D/pv.log: a count marked as a whole number (with % or &) that has a fraction "
                   "or is too large for its kind at line 1\n"},
       .bulletin = Bulletin::kUnchanged},
      {.name = "1Ah as the first byte",
       .setup = [](const TempDir& d) { Log(d, "\x1a# 5 messages were tossed\r\n"); },
       .statuses = {0},
       .reasons = {""},
       .bulletin = Bulletin::kGolden},
      {.name = "1Ah in the middle of a line",
       .setup = [](const TempDir& d) { Log(d, "# 5 messages were tossed\x1a# 7 messages were tossed\r\n"); },
       .statuses = {0},
       .reasons = {""},
       .bulletin = Bulletin::kGolden,
       .golden = "tossed5.bbs"},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(BadInput, LogsThatMoveOrStop) {
  const std::string big = [] {
    std::string log;
    while (log.size() < (64u << 20)) log += "Start Time: 01-Dec-26 10:00:00\r\n# 3 messages were tossed\r\n";
    return log;
  }();
  const Case cases[] = {
      {.name = "a log that another process appends to while it is read",
       .setup = [&](const TempDir& d) { Log(d, big); },
       .command =
           "(for i in $(seq 200); do printf '# 1 messages were tossed\\r\\n'; done >> pv.log) & \"$NADRO\" pv.log; "
           "st=$?; wait; exit $st",
       .statuses = {0},
       .reasons = {""},
       .bulletin = Bulletin::kWhole,
       .log = "none"},
      {.name = "a log truncated while it is read",
       .setup = [&](const TempDir& d) { Log(d, big); },
       .command = "(sleep 0.01; : > pv.log) & \"$NADRO\" pv.log; st=$?; wait; exit $st",
       .statuses = {0},
       .reasons = {""},
       .bulletin = Bulletin::kWhole,
       .log = "none"},
      // Mostly a hole, read as NULs: long enough to be cut while its windows
      // are mapped, and the same bulletin whenever the cut comes.
      {.name = "a mapped log truncated while it is read",
       .setup =
           [](const TempDir& d) {
             Log(d, "# 5 messages were tossed\r\n");
             ASSERT_EQ(truncate((d / "pv.log").c_str(), off_t{1} << 30), 0);
           },
       .command = "(sleep 0.02; truncate -s 4096 pv.log) & \"$NADRO\" pv.log; st=$?; wait; exit $st",
       .statuses = {0},
       .reasons = {""},
       .bulletin = Bulletin::kGolden,
       .golden = "tossed5.bbs",
       .log = "none",
       .native_only = true},
      {.name = "a FIFO as the log",
       .setup = [](const TempDir& d) { ASSERT_EQ(mkfifo((d / "pv.fifo").c_str(), 0600), 0); },
       .command = "printf '# 5 messages were tossed\\r\\n' > pv.fifo & \"$NADRO\" pv.fifo",
       .statuses = {0},
       .reasons = {""},
       .bulletin = Bulletin::kGolden,
       .golden = "tossed5.bbs"},
      {.name = "PIPE: with a writer that stops early, mid-line",
       .command = "(printf '# 5 messages were tossed'; exit 3) | \"$NADRO\" PIPE:",
       .statuses = {0},
       .reasons = {""},
       .bulletin = Bulletin::kGolden,
       .golden = "tossed5.bbs"},
      // Refused while locked, creating nothing; read once the lock is gone.
      {.name = "a log under an exclusive lock",
       .setup = EmptyLogNoBulletin,
       .command = "flock -x pv.log \"$NADRO\" pv.log; st=$?; [ -e nadro.bbs ] && exit 98; "
                  "\"$NADRO\" pv.log || exit 99; exit $st",
       .statuses = {70},
       .message = Numbered(70),
       .reasons = {"nadro: error 70: $D/pv.log: locked by another process, still after 5 s of tries\n"},
       .bulletin = Bulletin::kGolden},
      {.name = "a directory as the log, with no bulletin yet",
       .setup =
           [](const TempDir& d) {
             EmptyLogNoBulletin(d);
             ASSERT_EQ(mkdir((d / "logs").c_str(), 0755), 0);
           },
       .command = "\"$NADRO\" logs",
       .statuses = {75},
       .message = Numbered(75),
       .reasons = {"nadro: error 75: $D/logs: a directory, not a file\n"},
       .bulletin = Bulletin::kAbsent},
      {.name = "a directory as the log",
       .setup = [](const TempDir& d) { ASSERT_EQ(mkdir((d / "logs").c_str(), 0755), 0); },
       .command = "\"$NADRO\" logs",
       .statuses = {75},
       .message = Numbered(75),
       .reasons = {"nadro: error 75: $D/logs: a directory, not a file\n"},
       .bulletin = Bulletin::kUnchanged},
      {.name = "an unreadable log",
       .setup =
           [](const TempDir& d) {
             Log(d, "# 5 messages were tossed\r\n");
             ASSERT_EQ(chmod((d / "pv.log").c_str(), 0), 0);
             ASSERT_EQ(chmod((d / "nadro.bbs").c_str(), 0666), 0);
           },
       .statuses = {75},
       .message = Numbered(75),
       .reasons = {"nadro: error 75: $D/pv.log: Permission denied\n"},
       .bulletin = Bulletin::kUnchanged,
       .unprivileged = true},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(BadInput, BulletinsThatCannotBeWritten) {
  const auto empty_log = [](const TempDir& d) { Log(d, ""); };
  const Case cases[] = {
      {.name = "nadro.bbs as a directory",
       .setup =
           [](const TempDir& d) {
             Log(d, "");
             std::filesystem::remove(d / "nadro.bbs");
             ASSERT_EQ(mkdir((d / "nadro.bbs").c_str(), 0755), 0);
           },
       .statuses = {75},
       .message = Numbered(75),
       .reasons = {"nadro: error 75: $D/nadro.bbs: a directory, not a file\n"},
       .bulletin = Bulletin::kAbsent},
      // Read-only for everyone: root's run included, which the kernel would let write.
      {.name = "a read-only nadro.bbs",
       .setup =
           [](const TempDir& d) {
             Log(d, "");
             ASSERT_EQ(chmod((d / "nadro.bbs").c_str(), 0444), 0);
           },
       .statuses = {75},
       .message = Numbered(75),
       .reasons = {"nadro: error 75: $D/nadro.bbs: read-only: no write permission bit for anyone\n",
                   "nadro: error 75: $D/nadro.bbs: Permission denied\n"},  // where the kernel refuses first
       .bulletin = Bulletin::kUnchanged},
      {.name = "a nadro.bbs with a second hard link",
       .setup =
           [](const TempDir& d) {
             Log(d, "");
             ASSERT_EQ(link((d / "nadro.bbs").c_str(), (d / "elsewhere").c_str()), 0);
           },
       .statuses = {75},
       .message = Numbered(75),
       .reasons = {"nadro: error 75: $D/nadro.bbs: a file with 2 hard links, not written through\n"},
       .bulletin = Bulletin::kUnchanged,
       .after = [](const TempDir& d) { EXPECT_EQ(ReadFile(d / "elsewhere"), kOldBulletin); }},
      // A write bit for its group alone is a write bit: not read-only. Root's
      // run writes it; the owner's own is refused by the system, which lets
      // the owner use only the owner's bits, not by the read-only rule.
      {.name = "a nadro.bbs with a write bit for its group only",
       .setup =
           [](const TempDir& d) {
             Log(d, "");
             ASSERT_EQ(chmod((d / "nadro.bbs").c_str(), 0464), 0);
           },
       .statuses = {geteuid() == 0 ? 0 : 75},
       .message = geteuid() == 0 ? "" : Numbered(75),
       .reasons = {geteuid() == 0 ? "" : "nadro: error 75: $D/nadro.bbs: Permission denied\n"},
       .bulletin = geteuid() == 0 ? Bulletin::kGolden : Bulletin::kUnchanged},
      // A bulletin that root's run made, refused to another user's run later:
      // the line names the owner and the way out.
      {.name = "a bulletin root made, and another user's run",
       .setup =
           [](const TempDir& d) {
             Log(d, "");
             ASSERT_EQ(chmod((d / "nadro.bbs").c_str(), 0644), 0);
           },
       .statuses = {geteuid() == 0 ? 75 : 0},
       .message = geteuid() == 0 ? Numbered(75) : "",
       .reasons = {geteuid() == 0 ? "nadro: error 75: $D/nadro.bbs: owned by uid 0 (root), and the user running nadro "
                                    "may not write it: run nadro as that user, or hand the bulletin over (chown)\n"
                                  : ""},
       .bulletin = geteuid() == 0 ? Bulletin::kUnchanged : Bulletin::kGolden,
       .unprivileged = true},
      // The run's own link to a bulletin in a directory that does not exist:
      // 76, and nothing is made, not even a file named after the directory.
      {.name = "a link to a bulletin in a missing directory",
       .setup =
           [](const TempDir& d) {
             Log(d, "");
             std::filesystem::remove(d / "nadro.bbs");
             ASSERT_EQ(symlink("nodir/nadro.bbs", (d / "nadro.bbs").c_str()), 0);
           },
       .statuses = {76},
       .message = kCommandLineMessage,
       .reasons = {"nadro: error 76: $D/nadro.bbs: No such file or directory\n"},
       .bulletin = Bulletin::kElsewhere,
       .after =
           [](const TempDir& d) {
             EXPECT_FALSE(testutil::Exists(d / "nodir"));
             EXPECT_TRUE(std::filesystem::is_symlink(d / "nadro.bbs"));
           }},
      // A lock held for a moment (a BBS showing the bulletin) is waited out.
      // Any user who may read the bulletin (0644) may lock it.
      {.name = "nadro.bbs under another user's shared lock for a second",
       .setup =
           [](const TempDir& d) {
             Log(d, "");
             ASSERT_EQ(chmod(d.path.c_str(), 0755), 0);
           },
       .command = AsTheOtherUser() + "flock -s nadro.bbs sleep 1 & sleep 0.2; \"$NADRO\" pv.log",
       .statuses = {0},
       .reasons = {""},
       .bulletin = Bulletin::kGolden},
      // A signal while the run waits out a lock ends it at once, not after
      // the 5 s of tries.
      {.name = "SIGTERM while the log is waited for",
       .setup = empty_log,
       .command = "flock -x pv.log sleep 5 >/dev/null 2>&1 & sleep 0.3; \"$NADRO\" pv.log & p=$!; sleep 0.5; "
                  "t=$(date +%s%N); kill -TERM $p; wait $p; s=$?; "
                  "[ $(( ($(date +%s%N) - t) / 1000000 )) -lt 1000 ] || exit 98; exit $s",
       .statuses = {143},
       .reasons = {"nadro: ended by SIGTERM; the bulletin left as it was\n"},
       .bulletin = Bulletin::kUnchanged},
      {.name = "the log under an exclusive lock for a second",
       .setup = empty_log,
       .command = "flock -x pv.log sleep 1 & sleep 0.2; \"$NADRO\" pv.log",
       .statuses = {0},
       .reasons = {""},
       .bulletin = Bulletin::kGolden},
      // A new bulletin that the umask leaves with no write bit is still the run's own.
      {.name = "a new bulletin under a umask that takes every write bit",
       .setup = EmptyLogNoBulletin,
       .command = "umask 0222; \"$NADRO\" pv.log",
       .statuses = {0},
       .reasons = {""},
       .bulletin = Bulletin::kGolden},
      // A reader that holds yesterday's bulletin (locked, for the whole run)
      // keeps reading it whole; the new one takes its name meanwhile.
      {.name = "nadro.bbs held under a lock by a reader for the whole run",
       .setup = empty_log,
       .command = "exec 3<nadro.bbs; flock -s 3; \"$NADRO\" pv.log; s=$?; "
                  "[ \"$(cat <&3)\" = \"$(printf 'the bulletin of yesterday\\r')\" ] || exit 99; exit $s",
       .statuses = {0},
       .reasons = {""},
       .bulletin = Bulletin::kGolden},
      // Where the run may write the bulletin but not its directory (root's,
      // with the BBS user's bulletin in it), the bulletin is written in place,
      // with a lock held by another process waited out, then refused.
      {.name = "in place: a directory the run may not write",
       .setup = [](const TempDir& d) { InPlace(d); },
       .statuses = {0},
       .reasons = {""},
       .bulletin = Bulletin::kGolden,
       .unprivileged = true,
       .after = [](const TempDir& d) { WrittenInPlace(d); }},
      {.name = "in place: nadro.bbs held under a lock by another process",
       .setup = [](const TempDir& d) { InPlace(d); },
       .command = "flock -s nadro.bbs \"$NADRO\" pv.log",
       .statuses = {70},
       .message = Numbered(70),
       .reasons = {"nadro: error 70: $D/nadro.bbs: locked by another process, still after 5 s of tries\n"},
       .bulletin = Bulletin::kUnchanged,
       .unprivileged = true,
       .after = [](const TempDir& d) { WrittenInPlace(d); }},
      {.name = "in place: a file size limit smaller than the bulletin",
       .setup = [](const TempDir& d) { InPlace(d); },
       .command = "ulimit -f 1; \"$NADRO\" pv.log",
       .statuses = {61},
       .message = Numbered(61),
       .reasons = {"nadro: error 61: $D/nadro.bbs: File too large\n"},
       .bulletin = Bulletin::kPrefix,
       .prefix = 512,
       .unprivileged = true,
       .after = [](const TempDir& d) { WrittenInPlace(d); }},
      {.name = "in place: no bulletin yet",
       .setup =
           [](const TempDir& d) {
             InPlace(d);
             ASSERT_EQ(chmod(d.path.c_str(), 0755), 0);
             std::filesystem::remove(d / "nadro.bbs");
             ASSERT_EQ(chmod(d.path.c_str(), 0555), 0);
           },
       .statuses = {75},
       .message = Numbered(75),
       .reasons = {"nadro: error 75: $D/nadro.bbs: Permission denied\n"},
       .bulletin = Bulletin::kAbsent,
       .unprivileged = true,
       .after = [](const TempDir& d) { ASSERT_EQ(chmod(d.path.c_str(), 0755), 0); }},
      // 0 to 2 are taken, and the log's open holds its directory beside it:
      // with a limit of 5 the log then takes one of the last two handles, the
      // bulletin's directory the other, and neither the old bulletin's open
      // nor a new one's creation finds one.
      {.name = "no file handle free for the old bulletin",
       .setup = empty_log,
       .command = "ulimit -n 5; exec \"$NADRO\" pv.log",
       .statuses = {67},
       .message = Numbered(67),
       .reasons = {"nadro: error 67: $D/nadro.bbs: Too many open files\n"},
       .bulletin = Bulletin::kUnchanged},
      {.name = "no file handle free to create the bulletin",
       .setup = EmptyLogNoBulletin,
       .command = "ulimit -n 5; exec \"$NADRO\" pv.log",
       .statuses = {67},
       .message = Numbered(67),
       .reasons = {"nadro: error 67: $D/nadro.bbs: Too many open files\n"},
       .bulletin = Bulletin::kAbsent},
      {.name = "a file size limit smaller than the bulletin",
       .setup = empty_log,
       .command = "\"$NADRO\" empty.log >/dev/null; ulimit -f 1; \"$NADRO\" pv.log",
       .statuses = {61},
       .message = Numbered(61),
       .reasons = {"nadro: error 53: $D/empty.log: No such file or directory\nnadro: error 61: $D/nadro.bbs: File too "
                   "large\n"},
       .bulletin = Bulletin::kUnchanged},
      {.name = "two runs at once in the same directory",
       .setup =
           [](const TempDir& d) {
             std::string log;
             while (log.size() < (32u << 20)) log += "# 5 messages were tossed\r\n";
             Log(d, log);
             std::filesystem::remove(d / "nadro.bbs");
           },
       .command = "\"$NADRO\" pv.log >/dev/null & \"$NADRO\" pv.log >/dev/null; a=$?; wait $!; b=$?; "
                  "[ $a$b = 00 ] || exit 1",
       .statuses = {0},
       .reasons = {""},
       .bulletin = Bulletin::kWhole,
       .log = "none"},
  };
  for (const Case& c : cases) RunCase(c);
}

TEST(BadInput, AFullFileSystem) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
  TempDir dir;
  const std::string disk = dir / "disk";
  ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16k") != 0) GTEST_SKIP() << "no tmpfs here";
  WriteFile(disk + "/pv.log", "# 5 messages were tossed\r\n");
  {
    const int fill = open((disk + "/fill").c_str(), O_WRONLY | O_CREAT, 0644);
    const std::string block(4096, 'f');
    while (write(fill, block.data(), block.size()) > 0) {
    }
    close(fill);
  }
  // No bulletin is left where there was none, and yesterday's is kept.
  for (const bool yesterday : {false, true}) {
    SCOPED_TRACE(yesterday ? "yesterday's bulletin there" : "no bulletin there");
    if (yesterday) {
      std::filesystem::remove(disk + "/fill");
      WriteFile(disk + "/nadro.bbs", kOldBulletin);
      const int fill = open((disk + "/fill").c_str(), O_WRONLY | O_CREAT, 0644);
      const std::string block(512, 'f');
      while (write(fill, block.data(), block.size()) > 0) {
      }
      close(fill);
    }
    const auto result = testutil::RunProcess({kBinary, "pv.log"}, disk);
    EXPECT_EQ(result.status, 61);
    EXPECT_EQ(result.out, Numbered(61));
    EXPECT_EQ(result.err, "nadro: error 61: " + disk + "/nadro.bbs: No space left on device\n");
    if (yesterday) {
      EXPECT_EQ(ReadFile(disk + "/nadro.bbs"), kOldBulletin);
    } else {
      EXPECT_FALSE(testutil::Exists(disk + "/nadro.bbs"));
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(disk)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    const std::vector<std::string> left = yesterday ? std::vector<std::string>{"fill", "nadro.bbs", "pv.log"}
                                                    : std::vector<std::string>{"fill", "pv.log"};
    EXPECT_EQ(names, left);
  }
  EXPECT_EQ(ReadFile(disk + "/pv.log"), "# 5 messages were tossed\r\n");
  umount(disk.c_str());
}

TEST(BadInput, StrangeNames) {
  const std::string long_name(200, 'l');
  const std::string many_parts = ManyParts();
  const Case cases[] = {
      // Windows' habit for help is a path here, as the specified program
      // takes every command line but --help and --version.
      {.name = "/? is a path",
       .command = "\"$NADRO\" '/?'",
       .statuses = {64},
       .message = kCommandLineMessage,
       .reasons = {"nadro: error 64: /?: a DOS name cannot hold '?': rename the file, or give it on standard input "
                   "(nadro PIPE: < FILE)\n"},
       .bulletin = Bulletin::kUnchanged},
      {.name = "a log path with an escape sequence in it",
       .command = "\"$NADRO\" \"$(printf 'pv\\033[2J\\033]0;x\\007.log')\"",
       .statuses = {64},
       .message = kCommandLineMessage,
       .reasons = {"nadro: error 64: $D/pv?[2J?]0;x?.log: a DOS name cannot hold the byte 1Bh: rename the file, or "
                   "give it on standard input (nadro PIPE: < FILE)\n"},
       .bulletin = Bulletin::kUnchanged},
      {.name = "a log path of 200 bytes that names a file",
       .setup = [&](const TempDir& d) { WriteFile(d / long_name, "# 5 messages were tossed\r\n"); },
       .command = "\"$NADRO\" " + long_name,
       .statuses = {0},
       .reasons = {""},
       .bulletin = Bulletin::kGolden,
       .golden = "tossed5.bbs",
       .log = long_name},
      // A missing name is shaped to 8.3 (LLLLLLLL.LLL): simply not found.
      {.name = "a log path of 200 bytes that names nothing",
       .command = "\"$NADRO\" " + long_name,
       .statuses = {53},
       .message = kCommandLineMessage,
       .reasons = {"nadro: error 53: $D/" + std::string(200, 'l') + ": No such file or directory\n"},
       .bulletin = Bulletin::kUnchanged},
      {.name = "a log path of 4000 bytes in 2000 parts",
       .command = "\"$NADRO\" " + many_parts,
       .statuses = {64},
       .message = kCommandLineMessage,
       .reasons = {"nadro: error 64: $D/" + ManyParts() +
                   ": its DOS path would be $LEN(4000) bytes, longer than the 129 bytes DOS allows\n"},
       .bulletin = Bulletin::kUnchanged},
      {.name = "a log path with an embedded blank",
       .setup = [](const TempDir& d) { WriteFile(d / "pv 2026.log", "# 5 messages were tossed\r\n"); },
       .command = "\"$NADRO\" 'pv 2026.log'",
       .statuses = {0},
       .reasons = {""},
       .bulletin = Bulletin::kGolden,
       .golden = "tossed5.bbs",
       .log = "pv 2026.log"},
  };
  for (const Case& c : cases) RunCase(c);
}

// A working directory deeper than the host's PATH_MAX has a name too long
// for the host: 64, as the table says, not "Numerical result out of range".
TEST(BadInput, AWorkingDirectoryDeeperThanPathMax) {
  TempDir dir;
  const std::string part(200, 'd');
  int fd = open(dir.path.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int depth = 0; depth < 25; ++depth) {
    ASSERT_EQ(mkdirat(fd, part.c_str(), 0755), 0);
    const int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    ASSERT_GE(fd = next, 0);
  }
  const int log = openat(fd, "pv.log", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(log, 0);
  ASSERT_EQ(write(log, "# 5 messages were tossed\r\n", 26), 26);
  close(log);
  close(fd);
  std::string into;
  for (int depth = 0; depth < 25; ++depth) into += "cd " + part + " && ";
  // bash goes down a tree deeper than PATH_MAX one step at a time (dash does not).
  const auto result = testutil::RunProcess({"/bin/bash", "-c", into + "exec " + Quoted(kBinary) + " pv.log"}, dir.path);
  EXPECT_EQ(result.status, 64) << result.err;
  EXPECT_EQ(result.out, kCommandLineMessage);
  EXPECT_NE(result.err.find("nadro: error 64: "), std::string::npos) << result.err;
  // The tree is too deep for a removal by name from the top: from the bottom up.
  const std::string bottom_up = "cd " + Quoted(dir.path) + " && " + into +
                                "rm pv.log && for i in $(seq 25); do cd .. && rmdir " + part + "; done";
  ASSERT_EQ(std::system(("/bin/bash -c " + Quoted(bottom_up)).c_str()), 0);
}

TEST(BadInput, PathsThatNameNoLog) {
  const auto cases = [] {
    std::vector<Case> table;
    struct Path {
      const char* path;
      int status;
      const char* reason;
    };
    const Path paths[] = {
        {"missing.log", 53, "nadro: error 53: $D/missing.log: No such file or directory\n"},
        // The directory that is missing is named, as DOS names it.
        {"nodir/pv.log", 76, "nadro: error 76: $D/NODIR: no such directory, on the way to the file\n"},
        {"p*.log", 64,
         "nadro: error 64: $D/p*.log: a DOS name cannot hold '*': rename the file, or give it on standard input "
         "(nadro PIPE: < FILE)\n"},
        // A file that exists with a byte DOS does not allow: the byte and the way round.
        {"pv+old.log", 64,
         "nadro: error 64: $D/pv+old.log: a DOS name cannot hold '+': rename the file, or give it on standard input "
         "(nadro PIPE: < FILE)\n"},
        // A tab after the leading blanks is part of the path (and shown as ?).
        {"  \tpv.log", 64,
         "nadro: error 64: $D/?pv.log: a DOS name cannot hold the byte 09h: rename the file, or give it on standard "
         "input (nadro PIPE: < FILE)\n"},
        {"a:pv.log", 68, "nadro: error 68: a:pv.log: there is no drive A: on this host\n"},
        {"d:\\pv.log", 76, "nadro: error 76: d:\\pv.log: there is no drive D: on this host\n"},
        {"SCRN:", 68,
         "nadro: error 68: SCRN: a device that reads no log: PIPE:, KYBD: and CONS: read one, from "
         "standard input\n"},
        {"COM1:", 68,
         "nadro: error 68: COM1: a device that reads no log: PIPE:, KYBD: and CONS: read one, from "
         "standard input\n"},
        // A long name that names nothing is shaped to 8.3 and fails: 64, and
        // the line says that there is no such file, not that the name is bad.
        {"palvane-2026.log", 64,
         "nadro: error 64: $D/palvane-2026.log: no file of that name exists there (a name that is no DOS name must "
         "name a file that exists)\n"},
    };
    for (const auto& [path, status, reason] : paths) {
      table.push_back({.name = path,
                       .setup = EmptyLogNoBulletin,
                       .command = "\"$NADRO\" " + Quoted(path),
                       .statuses = {status},
                       .message = kCommandLineMessage,
                       .reasons = {reason},
                       .bulletin = Bulletin::kAbsent});
    }
    // The run's own link to a log in a directory that does not exist: the
    // directory is missing, 76.
    table.push_back({.name = "a link to a log in a missing directory",
                     .setup =
                         [](const TempDir& d) {
                           EmptyLogNoBulletin(d);
                           ASSERT_EQ(symlink("nodir/pv.log", (d / "lost.log").c_str()), 0);
                         },
                     .command = "\"$NADRO\" lost.log",
                     .statuses = {76},
                     .message = kCommandLineMessage,
                     .reasons = {"nadro: error 76: $D/lost.log: No such file or directory\n"},
                     .bulletin = Bulletin::kAbsent});
    // A chain of links: as many as the kernel follows (40) lead to the log,
    // one more is 76.
    for (const int links : {40, 41}) {
      table.push_back({.name = "a chain of " + std::to_string(links) + " links",
                       .setup =
                           [links](const TempDir& d) {
                             Log(d, "# 5 messages were tossed\r\n");
                             std::string target = "pv.log";
                             for (int i = 1; i <= links; ++i) {
                               const std::string name = "l" + std::to_string(i);
                               ASSERT_EQ(symlink(target.c_str(), (d / name).c_str()), 0);
                               target = name;
                             }
                           },
                       .command = "\"$NADRO\" l" + std::to_string(links),
                       .statuses = {links == 40 ? 0 : 76},
                       .message = links == 40 ? "" : kCommandLineMessage,
                       .reasons = {links == 40 ? "" : "nadro: error 76: $D/l41: Too many levels of symbolic links\n"},
                       .bulletin = links == 40 ? Bulletin::kGolden : Bulletin::kUnchanged,
                       .golden = "tossed5.bbs"});
    }
    return table;
  }();
  for (const Case& c : cases) RunCase(c);
}

// A refusal names the entry as it was found, in its own case, not as the
// command named it: that is what the sysop will look at with ls.
TEST(BadInput, AReasonNamesTheEntryAsFound) {
  RunCase({.name = "an entry of another case that may not be read",
           .setup =
               [](const TempDir& d) {
                 EmptyLogNoBulletin(d);
                 ASSERT_EQ(mkdir((d / "Sub").c_str(), 0755), 0);
                 WriteFile(d / "Sub/Pv.Log", "# 5 messages were tossed\r\n");
                 ASSERT_EQ(chmod((d / "Sub/Pv.Log").c_str(), 0), 0);
               },
           .command = "\"$NADRO\" sub/pv.log",
           .statuses = {75},
           .message = Numbered(75),
           .reasons = {"nadro: error 75: $D/Sub/Pv.Log: Permission denied\n"},
           .bulletin = Bulletin::kAbsent,
           .unprivileged = true,
           .log = "none"});
}

// The log and the bulletin are the same file under five names: the plain one, two in other letter
// case, a symbolic link and a hard link. The hard link raises the count of nadro.bbs to 2, yet all
// five expect 55 and not the 75 for hard links, so the one-file check must come before that
// refusal.
TEST(BadInput, ALogThatIsTheBulletin) {
  const auto links = [](const TempDir& d) {
    ASSERT_EQ(symlink("nadro.bbs", (d / "pv.log").c_str()), 0);
    ASSERT_EQ(link((d / "nadro.bbs").c_str(), (d / "hard.log").c_str()), 0);
  };
  for (const char* name : {"nadro.bbs", "NADRO.BBS", "./Nadro.Bbs", "pv.log", "hard.log"}) {
    // The log is "none" because the log is the bulletin, and kUnchanged already compares its
    // bytes.
    RunCase({.name = std::string("the log named ") + name,
             .setup = links,
             .command = std::string("\"$NADRO\" ") + name,
             .statuses = {55},
             .message = Numbered(55),
             .reasons = {"nadro: error 55: $D/nadro.bbs: the log and the bulletin are one file\n"},
             .bulletin = Bulletin::kUnchanged,
             .log = "none"});
  }
}

// A directory that others may search but not list still opens the names it
// holds; one they may not search refuses them.
TEST(BadInput, ADirectoryThatMayBeSearchedButNotListed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  // Returns a setup for the given mode of "home": with 0711 others may open a name they know but
  // not list the directory, with 0700 they may do neither. The run starts in "work", which it can
  // write to.
  const auto home = [](mode_t mode) {
    return [mode](const TempDir& d) {
      ASSERT_EQ(mkdir((d / "home").c_str(), 0755), 0);
      // There is no blank after the "#", and the line still counts: the first row looks for a 3 in
      // the bulletin.
      WriteFile(d / "home/pv.log", "#3 messages were tossed\r\n");
      ASSERT_EQ(chmod((d / "home").c_str(), mode), 0);
      ASSERT_EQ(mkdir((d / "work").c_str(), 0777), 0);
      // The mode given to mkdir is reduced by the umask, so it is set again to make sure the other
      // user can create the bulletin here.
      ASSERT_EQ(chmod((d / "work").c_str(), 0777), 0);
    };
  };
  // The second and third rows tell two failures apart: in a directory that may be searched, a
  // missing name is 53, while one that may not be searched gives 75 even though the log exists.
  // The old bulletin one level up stays unchanged in all three, as the runs work in "work".
  const Case cases[] = {
      {.name = "searched, not listed",
       .setup = home(0711),
       .command = "cd work && \"$NADRO\" ../home/pv.log",
       .statuses = {0},
       .reasons = {""},
       .bulletin = Bulletin::kUnchanged,
       .unprivileged = true,
       .log = "none",
       .after =
           [](const TempDir& d) {
             // The blank after the 3 keeps a longer number that begins with 3 from matching.
             EXPECT_NE(ReadFile(d / "work/nadro.bbs").find("Messages Tossed    :  3 "), std::string::npos);
           }},
      {.name = "a missing name there",
       .setup = home(0711),
       .command = "cd work && \"$NADRO\" ../home/missing.log",
       .statuses = {53},
       .message = kCommandLineMessage,
       .reasons = {"nadro: error 53: $D/work/../home/missing.log: No such file or directory\n"},
       .bulletin = Bulletin::kUnchanged,
       .unprivileged = true,
       .log = "none"},
      {.name = "not searched either",
       .setup = home(0700),
       .command = "cd work && \"$NADRO\" ../home/pv.log",
       .statuses = {75},
       .message = Numbered(75),
       .reasons = {"nadro: error 75: $D/work/../home/pv.log: Permission denied\n"},
       .bulletin = Bulletin::kUnchanged,
       .unprivileged = true,
       .log = "none"},
  };
  for (const Case& c : cases) RunCase(c);
}

// Standard streams that are closed, point the wrong way or have lost their reader. What matters is
// that a message that cannot be delivered changes neither the status nor the line on standard
// error.
TEST(BadInput, StandardStreams) {
  // "<&-" starts the run without descriptor 0, and "0>>junk" opens it for appending only; both
  // give the same error. In the row with the reader gone, the subshell closes its input and
  // sleeps, and the forced "exit 0" hides the pipeline's status, so the reason line is the real
  // check there. With standard output closed, the expected message is empty but the status is
  // still 53.
  const Case cases[] = {
      {.name = "PIPE: with standard input closed",
       .command = "\"$NADRO\" PIPE: <&-",
       .statuses = {53},
       .message = kCommandLineMessage,
       .reasons = {"nadro: error 53: standard input: Bad file descriptor\n"},
       .bulletin = Bulletin::kUnchanged},
      {.name = "PIPE: with standard input open for writing only",
       .command = "\"$NADRO\" PIPE: 0>>junk",
       .statuses = {53},
       .message = kCommandLineMessage,
       .reasons = {"nadro: error 53: standard input: Bad file descriptor\n"},
       .bulletin = Bulletin::kUnchanged},
      {.name = "PIPE: with a directory on standard input",
       .command = "\"$NADRO\" PIPE: < .",
       .statuses = {75},
       .message = Numbered(75),
       .reasons = {"nadro: error 75: standard input: a directory, not a file\n"},
       .bulletin = Bulletin::kUnchanged},
      {.name = "a log read with standard input closed",
       .setup = [](const TempDir& d) { Log(d, "# 5 messages were tossed\r\n"); },
       .command = "\"$NADRO\" pv.log <&-",
       .statuses = {0},
       .reasons = {""},
       .bulletin = Bulletin::kGolden,
       .golden = "tossed5.bbs"},
      {.name = "a message when the reader of standard output has gone",
       .command = "\"$NADRO\" missing.log | (exec 0<&-; sleep 0.3); exit 0",
       .statuses = {0},
       .reasons = {"nadro: error 53: $D/missing.log: No such file or directory\n"},
       .bulletin = Bulletin::kUnchanged},
      {.name = "standard output closed",
       .command = "\"$NADRO\" missing.log >&-",
       .statuses = {53},
       .reasons = {"nadro: error 53: $D/missing.log: No such file or directory\n"},
       .bulletin = Bulletin::kUnchanged},
  };
  for (const Case& c : cases) RunCase(c);
}

// A FIFO log the run waits on: the writer's open returns once the run has
// opened it, so a signal sent then finds the run waiting for data.
void Fifo(const TempDir& dir) { ASSERT_EQ(mkfifo((dir / "pv.fifo").c_str(), 0600), 0); }

// A shell's "&" ignores SIGINT in its job; perl gives the run the default back.
std::string Waiting(const std::string& before = "") {
  // The shell's descriptor 3 keeps the FIFO's writing end open, so the run finds neither data nor
  // an end of file and goes on waiting until the signal comes. $pid stays the run's own number,
  // since perl replaces itself by exec.
  return before +
         "perl -e '$SIG{$_} = \"DEFAULT\" for qw(INT HUP TERM); exec @ARGV' \"$NADRO\" pv.fifo & pid=$!; "
         "exec 3>pv.fifo; ";
}

// A FIFO's writer is let in as soon as the run has opened the log, just before
// it opens the bulletin: a signal then may find either, and the line says which.
std::vector<std::string> EndedWhileTheFifoWaits(const std::string& signal) {
  return {"nadro: ended by " + signal + "; yesterday's bulletin kept\n",
          "nadro: ended by " + signal + "; the bulletin left as it was\n"};
}

TEST(BadInput, RunsEndedFromOutside) {
  const Case cases[] = {
      {.name = "SIGTERM while a FIFO log waits",
       .setup = Fifo,
       .command = Waiting() + "kill -TERM $pid; wait $pid",
       .statuses = {143},
       .reasons = EndedWhileTheFifoWaits("SIGTERM"),
       .bulletin = Bulletin::kUnchanged},
      {.name = "SIGHUP while a FIFO log waits",
       .setup = Fifo,
       .command = Waiting() + "kill -HUP $pid; wait $pid",
       .statuses = {129},
       .reasons = EndedWhileTheFifoWaits("SIGHUP"),
       .bulletin = Bulletin::kUnchanged},
      {.name = "SIGINT while a FIFO log waits",
       .setup = Fifo,
       .command = Waiting() + "kill -INT $pid; wait $pid",
       .statuses = {130},
       .reasons = EndedWhileTheFifoWaits("SIGINT"),
       .bulletin = Bulletin::kUnchanged},
      // Blocked in the open of a FIFO that no one writes: the signal must
      // end the open, not restart it (a watchdog kills a run that hangs).
      {.name = "SIGTERM while a FIFO with no writer is being opened",
       .setup = Fifo,
       .command = "perl -e '$SIG{TERM} = \"DEFAULT\"; exec @ARGV' \"$NADRO\" pv.fifo & pid=$!; i=0; "
                  "until grep -q wait_for_partner /proc/$pid/wchan 2>/dev/null || [ $i -ge 500 ]; do "
                  "sleep 0.01; i=$((i + 1)); done; kill -TERM $pid; (sleep 5; kill -KILL $pid) >/dev/null 2>&1 & "
                  "w=$!; wait $pid; st=$?; kill $w; exit $st",
       .statuses = {143},
       .reasons = {"nadro: ended by SIGTERM; the bulletin left as it was\n"},
       .bulletin = Bulletin::kUnchanged},
      // Blocked by the launcher (inherited through exec): the run lets it in.
      {.name = "SIGTERM blocked at start",
       .setup = Fifo,
       .command = "perl -e 'use POSIX; sigprocmask(SIG_BLOCK, POSIX::SigSet->new(SIGTERM, SIGINT, SIGHUP)); "
                  "$SIG{$_} = \"DEFAULT\" for qw(INT HUP TERM); exec @ARGV' \"$NADRO\" pv.fifo & pid=$!; "
                  "exec 3>pv.fifo; kill -TERM $pid; (sleep 5; kill -KILL $pid) >/dev/null 2>&1 & w=$!; "
                  "wait $pid; st=$?; kill $w; exit $st",
       .statuses = {143},
       .reasons = EndedWhileTheFifoWaits("SIGTERM"),
       .bulletin = Bulletin::kUnchanged},
      // Ignored when the run starts (nohup, a calling script's trap): it stays
      // ignored, and the run goes on to its bulletin.
      {.name = "SIGHUP ignored at start",
       .setup = Fifo,
       .command = "trap '' HUP; \"$NADRO\" pv.fifo & pid=$!; exec 3>pv.fifo; kill -HUP $pid; "
                  "printf '# 5 messages were tossed\\r\\n' >&3; exec 3>&-; wait $pid",
       .statuses = {0},
       .reasons = {""},
       .bulletin = Bulletin::kGolden,
       .golden = "tossed5.bbs"},
      {.name = "SIGINT ignored by the calling script",
       .setup = Fifo,
       .command = "trap '' INT; \"$NADRO\" pv.fifo & pid=$!; exec 3>pv.fifo; kill -INT $pid; "
                  "printf '# 5 messages were tossed\\r\\n' >&3; exec 3>&-; wait $pid",
       .statuses = {0},
       .reasons = {""},
       .bulletin = Bulletin::kGolden,
       .golden = "tossed5.bbs"},
      // 16 GiB of hole, read through mapped windows at seconds per GiB of
      // NULs: the signal must be seen in the middle of it, not at its end.
      {.name = "SIGTERM during a long mapped scan",
       .setup =
           [](const TempDir& d) {
             Log(d, "# 5 messages were tossed\r\n");
             ASSERT_EQ(truncate((d / "pv.log").c_str(), off_t{16} << 30), 0);
           },
       .command = "\"$NADRO\" pv.log & pid=$!; sleep 0.3; t0=$(date +%s%N); kill -TERM $pid; wait $pid; st=$?; "
                  "t1=$(date +%s%N); echo $(( (t1 - t0) / 1000000 )) > ms; exit $st",
       .statuses = {143},
       .reasons = {"nadro: ended by SIGTERM; yesterday's bulletin kept\n"},
       .bulletin = Bulletin::kUnchanged,
       .log = "none",
       .after =
           [](const TempDir& d) {
             const int ms = std::stoi(ReadFile(d / "ms"));
             std::printf("the run ended %d ms after SIGTERM\n", ms);
             EXPECT_LT(ms, 1000) << "the signal waited for the end of the log";
           }},
  };
  for (const Case& c : cases) RunCase(c);
}

// Standard output a pipe that nobody empties: the message's write blocks, and
// an ending signal ends the run at once, with 128 + it. Standard error the
// same pipe: the reason line, whose write begins after the signal came, is
// given up rather than waited for. Standard error a file: the line names the
// signal, as the status does.
TEST(BadInput, AFinalWriteThatBlocksEndsAtASignal) {
  enum class Err { kNull, kSamePipe, kFile };
  const struct {
    const char* name;
    Err err;
  } cases[] = {
      {"standard error elsewhere", Err::kNull},
      {"standard error the same full pipe", Err::kSamePipe},
      {"standard error a file", Err::kFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    // Full, as a reader that has stopped reading leaves it.
    fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK);
    const std::string block(4096, 'x');
    while (write(pipe_fds[1], block.data(), block.size()) > 0) {
    }
    while (write(pipe_fds[1], "x", 1) > 0) {
    }
    fcntl(pipe_fds[1], F_SETFL, 0);
    const std::string err_file = dir / "err";
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.path.c_str()) != 0) _exit(126);
      setsid();
      dup2(pipe_fds[1], 1);
      const int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0);
      const int err = c.err == Err::kSamePipe ? pipe_fds[1]
                      : c.err == Err::kFile   ? open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                                              : null_fd;
      dup2(err, 2);
      execl(kBinary.c_str(), kBinary.c_str(), "missing.log", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipe_fds[1]);
    // The run has reached its blocked write when the kernel says so.
    const std::string wchan = "/proc/" + std::to_string(pid) + "/wchan";
    const auto blocked = [&] { return ReadFile(wchan).ends_with("pipe_write"); };  // anon_pipe_write on newer kernels
    for (int i = 0; i < 3000 && !blocked(); ++i) usleep(1000);
    EXPECT_TRUE(blocked()) << "the run never blocked on standard output: " << ReadFile(wchan);
    kill(pid, SIGTERM);
    int status = -1;
    for (int i = 0; i < 300 && waitpid(pid, &status, WNOHANG) != pid; ++i) usleep(10000);
    if (!WIFEXITED(status)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      close(pipe_fds[0]);
      ADD_FAILURE() << "not ended 3 s after SIGTERM";
      continue;
    }
    close(pipe_fds[0]);
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    if (c.err == Err::kFile) {
      EXPECT_EQ(ReadFile(err_file), "nadro: ended by SIGTERM; the bulletin left as it was\n");
    }
  }
}

// A device is no log when a link led to it, the run's own link too, and the
// line names that link, which is what the sysop must mend.
TEST(BadInput, ADeviceThroughTheRunsOwnLinkNamesTheLink) {
  RunCase({.name = "zlink.log -> /dev/zero",
           .setup =
               [](const TempDir& d) {
                 Log(d, "");
                 ASSERT_EQ(symlink("/dev/zero", (d / "zlink.log").c_str()), 0);
               },
           .command = "timeout 10 \"$NADRO\" zlink.log",
           .statuses = {75},
           .message = Numbered(75),
           .reasons = {"nadro: error 75: $D/zlink.log: a device or socket, not a regular file\n"},
           .bulletin = Bulletin::kUnchanged,
           .log = "none"});
}

// Look-ups that a signal interrupts, as on FUSE and NFS mounts: each is
// repeated, none is a failure.
TEST(BadInput, InterruptedLookUpsAreRepeated) {
#if !defined(NADRO_INTERRUPTING)
  GTEST_SKIP() << "no interrupting library in this build";
#else
  RunCase({.name = "every other look-up interrupted",
           .setup = [](const TempDir& d) { Log(d, "# 5 messages were tossed\r\n"); },
           .command = "LD_PRELOAD=" + Quoted(NADRO_INTERRUPTING) + " \"$NADRO\" pv.log",
           .statuses = {0},
           .reasons = {""},
           .bulletin = Bulletin::kGolden,
           .golden = "tossed5.bbs"});
#endif
}

// The run's own environment serves as the log. "env -i" leaves one variable in it, whose value
// starts with CR LF, so the text "NADRO_LOG=" becomes a line of its own and the figure starts the
// next one. The value ends in a CR alone because the shell's $(...) strips trailing LFs; that CR
// closes the line before the NUL that ends the entry.
TEST(BadInput, LogsWhoseSizeReadsAsZero) {
  // /proc reports a size of 0 for a file that holds bytes: its lines count.
  const Case c{
      .name = "a log in /proc",
      .command = "env -i \"NADRO_LOG=$(printf '\\r\\n# 5 messages were tossed\\r')\" \"$NADRO\" /proc/self/environ",
      .statuses = {0},
      .reasons = {""},
      .bulletin = Bulletin::kGolden,
      .golden = "tossed5.bbs",
      .log = "none",
      .native_only = true};  // under qemu-user, /proc/self is the emulator's
  RunCase(c);
}

// Puts a symbolic link in the place of nadro.bbs and gives it an owner, which is what the run
// decides by. A relative target is resolved from the directory that holds the link. Needs root, as
// only root may give files away.
void LinkAs(const TempDir& dir, const std::string& target, uid_t owner) {
  std::filesystem::remove(dir / "nadro.bbs");
  ASSERT_EQ(symlink(target.c_str(), (dir / "nadro.bbs").c_str()), 0);
  // lchown changes the link itself; chown would follow it and hand over the target, which is
  // exactly what must stay root's.
  ASSERT_EQ(lchown((dir / "nadro.bbs").c_str(), owner, owner == 0 ? 0 : testutil::Unprivileged().gid), 0);
}

// A file of root's in a directory that only root may write: what a planted
// link aims at.
const std::string kRootsOwn = "root's own file\n";

// Also writes an empty pv.log, so a case that needs other contents has to write its log after this
// call. "root-only/new" is left missing on purpose, as the aim of dangling links.
void RootOnly(const TempDir& dir) {
  Log(dir, "");
  ASSERT_EQ(mkdir((dir / "root-only").c_str(), 0755), 0);
  WriteFile(dir / "root-only/file", kRootsOwn);
}

// How many runs a race test makes: fewer under the emulator, where each
// run starts one.
constexpr int RaceRuns(int native, int emulated) {
#if defined(NADRO_EMULATED)
  (void)native;
  return emulated;
#else
  (void)emulated;
  return native;
#endif
}

// Runs `nadro pv.log` in `run_dir` `runs` times while another user does
// `race` in `race_dir` again and again, in a child that never outlives the
// test. Each run writes its bulletin (0) or refuses a name or link (75); any
// other status fails the test. Prints how the runs came out.
void RunWhileAnotherUserRaces(const std::string& race_dir, const std::function<void()>& race,
                              const std::string& run_dir, int runs) {
  const pid_t racer = fork();
  if (racer == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (chdir(race_dir.c_str()) != 0 || !testutil::BecomeUnprivileged()) _exit(1);
    for (;;) race();
  }
  int written = 0, refused = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) {
    const auto run = testutil::RunProcess({kBinary, "pv.log"}, run_dir);
    if (run.status == 0) {
      ++written;
    } else if (run.status == 75) {
      ++refused;
    } else {
      ADD_FAILURE() << "the exit status is " << run.status << ": " << run.out << run.err;
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  kill(racer, SIGKILL);
  waitpid(racer, nullptr, 0);
  std::printf("%d runs in %.2f s: %d wrote their bulletin, %d were refused\n", runs, seconds, written, refused);
}

// Three things must hold after a refusal: the file the link may point at keeps its bytes, the
// missing target was not created, and the link still stands, so the run did not replace it with a
// file of its own either.
void NothingWrittenOrCreatedThere(const TempDir& dir) {
  EXPECT_EQ(ReadFile(dir / "root-only/file"), kRootsOwn);
  EXPECT_FALSE(testutil::Exists(dir / "root-only/new"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "nadro.bbs"));
}

TEST(BadInput, BulletinsThatOthersCouldHavePlanted) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the links belong to another user";
  const uid_t other = testutil::Unprivileged().uid;
  const Case cases[] = {
      {.name = "another user's link to a file of root's",
       .setup =
           [&](const TempDir& d) {
             RootOnly(d);
             LinkAs(d, "root-only/file", other);
           },
       .statuses = {75},
       .message = Numbered(75),
       .reasons = {"nadro: error 75: $D/nadro.bbs: a symbolic link owned by uid $U$N, not followed: " +
                   kBulletinLinkRule + "\n"},
       .bulletin = Bulletin::kElsewhere,
       .after = NothingWrittenOrCreatedThere},
      {.name = "another user's dangling link into root's directory",
       .setup =
           [&](const TempDir& d) {
             RootOnly(d);
             LinkAs(d, "root-only/new", other);
           },
       .statuses = {75},
       .message = Numbered(75),
       .reasons = {"nadro: error 75: $D/nadro.bbs: a symbolic link owned by uid $U$N, not followed: " +
                   kBulletinLinkRule + "\n"},
       .bulletin = Bulletin::kElsewhere,
       .after = NothingWrittenOrCreatedThere},
      {.name = "the run's own link is followed",
       .setup =
           [](const TempDir& d) {
             RootOnly(d);
             LinkAs(d, "root-only/file", 0);
           },
       .statuses = {0},
       .reasons = {""},
       .bulletin = Bulletin::kGolden},
      {.name = "root's link is followed in another user's run",
       .setup =
           [](const TempDir& d) {
             Log(d, "");
             ASSERT_EQ(mkdir((d / "texts").c_str(), 0777), 0);
             WriteFile(d / "texts/nadro.bbs", "");
             ASSERT_EQ(chmod((d / "texts/nadro.bbs").c_str(), 0666), 0);
             LinkAs(d, "texts/nadro.bbs", 0);
           },
       .statuses = {0},
       .reasons = {""},
       .bulletin = Bulletin::kGolden,
       .unprivileged = true},
      {.name = "a FIFO as nadro.bbs is refused at once",
       .setup =
           [](const TempDir& d) {
             Log(d, "");
             std::filesystem::remove(d / "nadro.bbs");
             ASSERT_EQ(mkfifo((d / "nadro.bbs").c_str(), 0666), 0);
           },
       .command = "timeout 10 \"$NADRO\" pv.log",
       .statuses = {75},
       .message = Numbered(75),
       .reasons = {"nadro: error 75: $D/nadro.bbs: a FIFO, not a regular file\n"},
       .bulletin = Bulletin::kElsewhere,
       .after = [](const TempDir& d) { EXPECT_TRUE(std::filesystem::is_fifo(d / "nadro.bbs")); }},
      {.name = "a link to a device",
       .setup =
           [](const TempDir& d) {
             Log(d, "");
             LinkAs(d, "/dev/full", 0);
           },
       .statuses = {75},
       .message = Numbered(75),
       .reasons = {"nadro: error 75: $D/nadro.bbs: a device or socket, not a regular file\n"},
       .bulletin = Bulletin::kElsewhere,
       .after = [](const TempDir& d) { EXPECT_TRUE(std::filesystem::is_symlink(d / "nadro.bbs")); }},
  };
  for (const Case& c : cases) RunCase(c);
}

// Does `action` as the other user, in a child process; false when it failed.
bool AsOtherUser(const std::function<bool()>& action) {
  const pid_t pid = fork();
  // The user is changed in the child, so the test itself stays root. _exit skips the exit handlers
  // and stream buffers inherited from the parent, which would otherwise run or print twice. The
  // action has to report by its return value, as a gtest failure recorded in the child never
  // reaches the parent.
  if (pid == 0) _exit(testutil::BecomeUnprivileged() && action() ? 0 : 1);
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void OwnedByOther(const std::string& path) {
  const testutil::OtherUser other = testutil::Unprivileged();
  // Acts on a link itself, not on its target, so the helper serves links, FIFOs, files and
  // directories alike.
  ASSERT_EQ(lchown(path.c_str(), other.uid, other.gid), 0) << path;
}

// A directory of the BBS's, writable by its group, that the other user does
// not own ("shared"), and one the other user owns ("theirs").
void BbsDirectories(const TempDir& dir) {
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);  // the other user reaches the directories below
  // Brings along the empty pv.log and the file under "root-only" that the cases aim at.
  RootOnly(dir);
  ASSERT_EQ(mkdir((dir / "shared").c_str(), 0777), 0);
  // Sets the mode again, as mkdir's own is reduced by the umask and the group and others would
  // lose their write permission.
  ASSERT_EQ(chmod((dir / "shared").c_str(), 0777), 0);
  ASSERT_EQ(mkdir((dir / "theirs").c_str(), 0755), 0);
  OwnedByOther(dir / "theirs");
}

void RootsFileUntouched(const TempDir& dir) { EXPECT_EQ(ReadFile(dir / "root-only/file"), kRootsOwn); }

// Every link on the way to the bulletin, not only its entry, must be of the
// run's own user or root; the target is opened as the entry is.
TEST(BadInput, TheWholePathToTheBulletin) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the links belong to another user";
  const Case cases[] = {
      {.name = "root's link to a target that another user made a link to root's file",
       .setup =
           [](const TempDir& d) {
             BbsDirectories(d);
             ASSERT_EQ(symlink("../root-only/file", (d / "shared/nadro.bbs").c_str()), 0);
             OwnedByOther(d / "shared/nadro.bbs");
             LinkAs(d, "shared/nadro.bbs", 0);
           },
       .statuses = {75},
       .message = Numbered(75),
       .reasons = {"nadro: error 75: $D/shared/nadro.bbs: a symbolic link owned by uid $U$N, not followed: " +
                   kBulletinLinkRule + "\n"},
       .bulletin = Bulletin::kElsewhere,
       .after = RootsFileUntouched},
      {.name = "root's link through another user's link to root's directory",
       .setup =
           [](const TempDir& d) {
             BbsDirectories(d);
             ASSERT_EQ(symlink("../root-only", (d / "theirs/texts").c_str()), 0);
             OwnedByOther(d / "theirs/texts");
             LinkAs(d, "theirs/texts/file", 0);
           },
       .statuses = {75},
       .message = Numbered(75),
       .reasons = {"nadro: error 75: $D/theirs/texts: a symbolic link owned by uid $U$N, not followed: " +
                   kBulletinLinkRule + "\n"},
       .bulletin = Bulletin::kElsewhere,
       .after = RootsFileUntouched},
      // The target is no link, but another name of root's file.
      {.name = "root's link to a target that is a hard link of root's file",
       .setup =
           [](const TempDir& d) {
             BbsDirectories(d);
             ASSERT_EQ(link((d / "root-only/file").c_str(), (d / "shared/nadro.bbs").c_str()), 0);
             LinkAs(d, "shared/nadro.bbs", 0);
           },
       .statuses = {75},
       .message = Numbered(75),
       .reasons = {"nadro: error 75: $D/shared/nadro.bbs: a file with 2 hard links, not written through\n"},
       .bulletin = Bulletin::kElsewhere,
       .after = RootsFileUntouched},
      {.name = "root's link to a FIFO of another user's",
       .setup =
           [](const TempDir& d) {
             BbsDirectories(d);
             ASSERT_EQ(mkfifo((d / "shared/nadro.bbs").c_str(), 0666), 0);
             OwnedByOther(d / "shared/nadro.bbs");
             LinkAs(d, "shared/nadro.bbs", 0);
           },
       .command = "timeout 10 \"$NADRO\" pv.log",
       .statuses = {75},
       .message = Numbered(75),
       .reasons = {"nadro: error 75: $D/nadro.bbs: a FIFO, not a regular file\n"},
       .bulletin = Bulletin::kElsewhere},
      // The sysop's own setup: root's links all the way, to a missing target,
      // which is created there.
      {.name = "root's links all the way to a new bulletin",
       .setup =
           [](const TempDir& d) {
             BbsDirectories(d);
             ASSERT_EQ(symlink("shared", (d / "texts").c_str()), 0);
             LinkAs(d, "texts/nadro.bbs", 0);
           },
       .statuses = {0},
       .reasons = {""},
       .bulletin = Bulletin::kElsewhere,
       .after =
           [](const TempDir& d) {
             EXPECT_EQ(ReadFile(d / "shared/nadro.bbs"), ReadFile(kGoldenDir + "empty.bbs"));
             RootsFileUntouched(d);
           }},
  };
  for (const Case& c : cases) RunCase(c);
}

// Where the kernel lets anyone link to another's file, the other user makes
// nadro.bbs a second name of root's: refused, root's file untouched.
// With the kernel's protected-hardlinks rule off, any user may give any file
// a second name; the setting is put back however the test ends.
struct ProtectedHardlinksOff {
  const std::string sysctl = "/proc/sys/fs/protected_hardlinks";
  std::string before;
  bool off = false;
  ProtectedHardlinksOff() {
    try {
      before = ReadFile(sysctl);
      WriteFile(sysctl, "0\n");
      off = true;
    } catch (const std::exception&) {
    }
  }
  ~ProtectedHardlinksOff() {
    try {
      if (off) WriteFile(sysctl, before);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "fs.protected_hardlinks not put back: " << e.what();
    }
  }
};

TEST(BadInput, HardLinksPlantedByAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the links are made as another user";
  ProtectedHardlinksOff setting;
  if (!setting.off) GTEST_SKIP() << "fs.protected_hardlinks cannot be set here";
  const std::string secret = "Start Time: s3cr3t-token-12345\r\n# 5 messages were tossed\r\n";
  const Case cases[] = {
      {.name = "another user's hard link to root's file as the bulletin",
       .setup =
           [](const TempDir& d) {
             BbsDirectories(d);
             ASSERT_EQ(chmod((d / "root-only/file").c_str(), 0644), 0);
             const std::string from = d / "root-only/file", to = d / "shared/nadro.bbs";
             ASSERT_TRUE(AsOtherUser([&] { return link(from.c_str(), to.c_str()) == 0; }));
             Log(d, "");
           },
       .command = "cd shared && \"$NADRO\" ../pv.log",
       .statuses = {75},
       .message = Numbered(75),
       .reasons = {"nadro: error 75: $D/shared/nadro.bbs: a file with 2 hard links, not written through\n"},
       .bulletin = Bulletin::kUnchanged,
       .after = RootsFileUntouched},
      // A second name of a file someone cannot read must not make root read
      // it, as a symbolic link of theirs would not.
      {.name = "another user's hard link to root's file as the log",
       .setup =
           [secret](const TempDir& d) {
             BbsDirectories(d);
             WriteFile(d / "root-only/secret", secret);
             ASSERT_EQ(chmod((d / "root-only/secret").c_str(), 0600), 0);
             const std::string from = d / "root-only/secret", to = d / "shared/pv.log";
             ASSERT_TRUE(AsOtherUser([&] { return link(from.c_str(), to.c_str()) == 0; }));
           },
       .command = "\"$NADRO\" shared/pv.log",
       .statuses = {75},
       .message = Numbered(75),
       .reasons = {"nadro: error 75: $D/shared/pv.log: a file with 2 hard links, one of them perhaps made by another "
                   "user, not read: read it by its own name\n"},
       .bulletin = Bulletin::kUnchanged,
       .log = "none"},
      // In a directory its group may write too, a second name may be anyone's
      // of that group: root does not read through it.
      {.name = "a hard link to the directory owner's own log, in a directory its group may write",
       .setup =
           [](const TempDir& d) {
             BbsDirectories(d);
             const std::string theirs = d / "theirs";
             ASSERT_TRUE(AsOtherUser([&] {
               const int fd = open((theirs + "/tosser.log").c_str(), O_WRONLY | O_CREAT, 0644);
               return fd >= 0 && write(fd, "# 5 messages were tossed\r\n", 26) == 26 && close(fd) == 0 &&
                      link((theirs + "/tosser.log").c_str(), (theirs + "/pv.log").c_str()) == 0 &&
                      chmod(theirs.c_str(), 0775) == 0;
             }));
           },
       .command = "\"$NADRO\" theirs/pv.log",
       .statuses = {75},
       .message = Numbered(75),
       .reasons = {"nadro: error 75: $D/theirs/pv.log: a file with 2 hard links, one of them perhaps made by another "
                   "user, not read: read it by its own name\n"},
       .bulletin = Bulletin::kUnchanged,
       .log = "none"},
      // In a directory only its owner may write, the owner's second name of
      // the owner's own file is the owner's business.
      {.name = "the directory owner's hard link to its own log",
       .setup =
           [](const TempDir& d) {
             BbsDirectories(d);
             const std::string theirs = d / "theirs";
             ASSERT_TRUE(AsOtherUser([&] {
               const int fd = open((theirs + "/tosser.log").c_str(), O_WRONLY | O_CREAT, 0644);
               return fd >= 0 && write(fd, "# 5 messages were tossed\r\n", 26) == 26 && close(fd) == 0 &&
                      link((theirs + "/tosser.log").c_str(), (theirs + "/pv.log").c_str()) == 0;
             }));
           },
       .command = "\"$NADRO\" theirs/pv.log",
       .statuses = {0},
       .reasons = {""},
       .bulletin = Bulletin::kGolden,
       .golden = "tossed5.bbs",
       .log = "none"},
  };
  for (const Case& c : cases) RunCase(c);
}

// The moments a race with the run would hit, made to happen every time by a
// preloaded library (tests/moments.c):
// - a second name made for the log between the walk's look-up and the open
//   (another user renaming a hard link to a file of root's over its own log)
//   is seen after the open: the entry is looked up again then, and the
//   names are counted on it;
// - a signal that comes while the bulletin is written lets the write finish:
//   the write it interrupted is made again, the bulletin is whole, and the
//   run ends by the signal after, saying so.
TEST(BadInput, MomentsARaceWouldHit) {
#if !defined(NADRO_MOMENTS)
  GTEST_SKIP() << "no moments library in this build";
#else
  const std::string preload = "LD_PRELOAD=" + Quoted(NADRO_MOMENTS) + " ";
  const Case cases[] = {
      // Root's own log in a directory others may write: an ordinary user's
      // own file with a second name is trusted, so this one is root's.
      {.name = "a second name made at the log's open, in a directory others may write",
       .setup =
           [](const TempDir& d) {
             Log(d, "# 5 messages were tossed\r\n");
             ASSERT_EQ(chmod(d.path.c_str(), 0777), 0);
           },
       .command = preload + "SECOND_NAME=pv.log \"$NADRO\" pv.log",
       .statuses = {geteuid() == 0 ? 75 : 0},
       .message = geteuid() == 0 ? Numbered(75) : "",
       .reasons = {geteuid() == 0 ? "nadro: error 75: $D/pv.log: a file with 2 hard links, one of them perhaps made by "
                                    "another user, not read: read it by its own name\n"
                                  : ""},
       .bulletin = geteuid() == 0 ? Bulletin::kUnchanged : Bulletin::kGolden,
       .golden = "tossed5.bbs",
       .after = [](const TempDir& d) { EXPECT_TRUE(testutil::Exists(d / "pv.log.second")) << "no name made"; }},
      {.name = "SIGTERM as the bulletin's first block is written",
       .setup = [](const TempDir& d) { Log(d, "# 5 messages were tossed\r\n"); },
       .command = preload + "SIGNAL_AT_WRITE=15 \"$NADRO\" pv.log",
       .statuses = {143},
       .reasons = {"nadro: ended by SIGTERM; today's bulletin written\n"},
       .bulletin = Bulletin::kGolden,
       .golden = "tossed5.bbs"},
  };
  for (const Case& c : cases) RunCase(c);
#endif
}

// Another user makes a second name nadro.bbs for root's file and removes it
// again, as fast as it can, in the BBS's directory where root runs nadro
// again and again: a run that opens the file through that name while it
// exists must see the second name, also when the name is gone again by the
// time the run looks at the file. Root's file is never written.
TEST(BadInput, AHardLinkMadeAndRemovedInALoopIsNeverWrittenThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root and another user";
  ProtectedHardlinksOff setting;
  if (!setting.off) GTEST_SKIP() << "fs.protected_hardlinks cannot be set here";
  TempDir dir;
  BbsDirectories(dir);
  ASSERT_EQ(chmod((dir / "root-only/file").c_str(), 0600), 0);
  const std::string theirs = dir / "theirs", file = dir / "root-only/file";
  WriteFile(theirs + "/pv.log", "# 5 messages were tossed\r\n");
  RunWhileAnotherUserRaces(
      theirs,
      [&] {
        [[maybe_unused]] const int linked = link(file.c_str(), "nadro.bbs");
        unlink("nadro.bbs");
      },
      theirs, RaceRuns(300, 60));
  EXPECT_EQ(ReadFile(file), kRootsOwn) << "root's file was written through the second name";
}

// What leads to the log may not be another user's trick: a link on the way,
// or a FIFO as the log, is taken from root, the run's user or the owner of
// the directory that holds it.
TEST(BadInput, WhatLeadsToTheLog) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the links belong to another user";
  const std::string secret = "Start Time: s3cr3t-token-12345\r\n# 5 messages were tossed\r\n";
  const auto secret_file = [secret](const TempDir& d) {
    BbsDirectories(d);
    WriteFile(d / "root-only/secret", secret);
    ASSERT_EQ(chmod((d / "root-only").c_str(), 0700), 0);
    WriteFile(d / "tosser.log", "# 5 messages were tossed\r\n");
  };
  const Case cases[] = {
      {.name = "another user's link to root's file in a shared directory",
       .setup =
           [&](const TempDir& d) {
             secret_file(d);
             ASSERT_EQ(symlink("../root-only/secret", (d / "shared/pv.log").c_str()), 0);
             OwnedByOther(d / "shared/pv.log");
           },
       .command = "\"$NADRO\" shared/pv.log",
       .statuses = {75},
       .message = Numbered(75),
       .reasons = {"nadro: error 75: $D/shared/pv.log: a symbolic link owned by uid $U$N, not followed: " +
                   kLogLinkRule + "\n"},
       .bulletin = Bulletin::kUnchanged,
       .log = "none"},
      {.name = "another user's link to a directory on the way",
       .setup =
           [&](const TempDir& d) {
             secret_file(d);
             ASSERT_EQ(symlink("../root-only", (d / "shared/logs").c_str()), 0);
             OwnedByOther(d / "shared/logs");
           },
       .command = "\"$NADRO\" shared/logs/secret",
       .statuses = {75},
       .message = Numbered(75),
       .reasons = {"nadro: error 75: $D/shared/logs: a symbolic link owned by uid $U$N, not followed: " + kLogLinkRule +
                   "\n"},
       .bulletin = Bulletin::kUnchanged,
       .log = "none"},
      {.name = "another user's FIFO in a shared directory, refused at once",
       .setup =
           [&](const TempDir& d) {
             secret_file(d);
             ASSERT_EQ(mkfifo((d / "shared/pv.log").c_str(), 0666), 0);
             OwnedByOther(d / "shared/pv.log");
           },
       .command = "timeout 10 \"$NADRO\" shared/pv.log",
       .statuses = {75},
       .message = Numbered(75),
       .reasons = {"nadro: error 75: $D/shared/pv.log: a FIFO owned by uid $U$N, not read: " + kFifoRule + "\n"},
       .bulletin = Bulletin::kUnchanged,
       .log = "none"},
      // The BBS user's own links and the tosser's FIFO in the BBS's directory.
      {.name = "the directory owner's link",
       .setup =
           [&](const TempDir& d) {
             secret_file(d);
             ASSERT_EQ(symlink("../tosser.log", (d / "theirs/pv.log").c_str()), 0);
             OwnedByOther(d / "theirs/pv.log");
           },
       .command = "\"$NADRO\" theirs/pv.log",
       .statuses = {0},
       .reasons = {""},
       .bulletin = Bulletin::kGolden,
       .golden = "tossed5.bbs",
       .log = "none"},
      {.name = "the directory owner's FIFO",
       .setup =
           [&](const TempDir& d) {
             secret_file(d);
             ASSERT_EQ(mkfifo((d / "theirs/pv.fifo").c_str(), 0666), 0);
             OwnedByOther(d / "theirs/pv.fifo");
           },
       .command = "printf '# 5 messages were tossed\\r\\n' > theirs/pv.fifo & \"$NADRO\" theirs/pv.fifo",
       .statuses = {0},
       .reasons = {""},
       .bulletin = Bulletin::kGolden,
       .golden = "tossed5.bbs",
       .log = "none"},
      // The directory owner's link may lead to a log, never to a device: a
      // nightly run would read /dev/zero for ever.
      {.name = "the directory owner's link to a device",
       .setup =
           [&](const TempDir& d) {
             secret_file(d);
             ASSERT_EQ(symlink("/dev/zero", (d / "theirs/pv.log").c_str()), 0);
             OwnedByOther(d / "theirs/pv.log");
           },
       .command = "timeout 10 \"$NADRO\" theirs/pv.log",
       .statuses = {75},
       .message = Numbered(75),
       .reasons = {"nadro: error 75: $D/theirs/pv.log: a device or socket, not a regular file\n"},
       .bulletin = Bulletin::kUnchanged,
       .log = "none"},
      {.name = "root's link to another user's log",
       .setup =
           [&](const TempDir& d) {
             secret_file(d);
             OwnedByOther(d / "tosser.log");
             std::filesystem::remove(d / "pv.log");
             ASSERT_EQ(symlink("tosser.log", (d / "pv.log").c_str()), 0);
           },
       .statuses = {0},
       .reasons = {""},
       .bulletin = Bulletin::kGolden,
       .golden = "tossed5.bbs",
       .log = "none"},
  };
  for (const Case& c : cases) RunCase(c);
}

// Another user flips nadro.bbs between a link into root's directory, a link
// to root's file and nothing, as fast as it can, while root runs nadro again
// and again: no run may write or create anything but its own bulletin.
TEST(BadInput, ALinkFlippedDuringTheOpenIsNeverFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root and another user";
  TempDir dir;
  ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0);
  RootOnly(dir);
  RunWhileAnotherUserRaces(
      dir.path,
      [] {
        [[maybe_unused]] int ignored = symlink("root-only/new", "flip");
        ignored = rename("flip", "nadro.bbs");
        ignored = unlink("nadro.bbs");
        ignored = symlink("root-only/file", "flip");
        ignored = rename("flip", "nadro.bbs");
        ignored = unlink("nadro.bbs");
      },
      dir.path, RaceRuns(400, 100));
  EXPECT_EQ(ReadFile(dir / "root-only/file"), kRootsOwn);
  EXPECT_FALSE(testutil::Exists(dir / "root-only/new"));
}

#if defined(NADRO_FAULTFS)
// The fault file system of the tests (tests/faultfs.c) mounted over a
// backing directory for as long as the guard lives; `mounted` false when it
// cannot be here.
struct FaultMount {
  std::string point;
  bool mounted = false;
  FaultMount(const std::string& backing, const std::string& at, const std::string& faults) : point(at) {
    if (mkdir(point.c_str(), 0755) != 0) return;
    const std::string command = "env FAULTFS_BACKING=" + Quoted(backing) + " " + faults + " " + Quoted(NADRO_FAULTFS) +
                                " " + Quoted(point) + " 2>/dev/null";
    mounted = std::system(command.c_str()) == 0;
  }
  ~FaultMount() {
    if (mounted) umount2(point.c_str(), MNT_DETACH);
  }
};
#endif

// A disk that fails: reads from an offset on, the bulletin's cut, its fsync
// or its close. A failure is never a success: its number, and yesterday's
// bulletin kept when nothing of the new one was written.
TEST(BadInput, ADiskThatFails) {
#if !defined(NADRO_FAULTFS)
  GTEST_SKIP() << "built without libfuse3: no fault file system";
#else
  if (geteuid() != 0 || access("/dev/fuse", R_OK | W_OK) != 0) {
    GTEST_SKIP() << "needs root and /dev/fuse to mount the fault file system";
  }
  std::string log;
  while (log.size() < (4u << 20)) log += "# 1 messages were tossed\r\n";
  struct FaultCase {
    std::string name;
    std::string faults;   // FAULTFS_... settings
    std::string command;  // in the test's directory; the mount is "disk", its backing "backing"
    int status;
    std::string message;
    std::string bulletin;  // "old": yesterday's, as it was; "empty": cut; "written": a new one of every line; "none"
    std::string reason;    // standard error ($D the directory)
  };
  const FaultCase cases[] = {
      {"a log with no fault", "", "\"$NADRO\" disk/pv.log", 0, "", "written", ""},
      {"a mapped log whose reads fail from 2 MiB on", "FAULTFS_FAIL_READ_FROM=2097152", "\"$NADRO\" disk/pv.log", 57,
       Numbered(57), "old", "nadro: error 57: $D/disk/pv.log: Input/output error\n"},
      {"a log read through read() whose reads fail from 2 MiB on", "FAULTFS_FAIL_READ_FROM=2097152",
       "\"$NADRO\" PIPE: < disk/pv.log", 57, Numbered(57), "old",
       "nadro: error 57: standard input: Input/output error\n"},
      // Today's bulletin is written into a new file beside yesterday's and
      // put in its place by a rename: whatever fails before the rename
      // leaves yesterday's exactly as it was.
      {"a new bulletin whose write finds the disk full", "FAULTFS_FAIL_WRITE=28", "cd disk && \"$NADRO\" ../pv.log", 61,
       Numbered(61), "old", "nadro: error 61: $D/disk/nadro.bbs: No space left on device\n"},
      {"a new bulletin whose write fails", "FAULTFS_FAIL_WRITE=5", "cd disk && \"$NADRO\" ../pv.log", 57, Numbered(57),
       "old", "nadro: error 57: $D/disk/nadro.bbs: Input/output error\n"},
      {"a bulletin whose fsync fails", "FAULTFS_FAIL_FSYNC=5", "cd disk && \"$NADRO\" ../pv.log", 57, Numbered(57),
       "old", "nadro: error 57: $D/disk/nadro.bbs: Input/output error\n"},
      {"a bulletin whose close finds the disk full", "FAULTFS_FAIL_FLUSH=28", "cd disk && \"$NADRO\" ../pv.log", 61,
       Numbered(61), "old", "nadro: error 61: $D/disk/nadro.bbs: No space left on device\n"},
      {"a bulletin whose close finds the quota spent", "FAULTFS_FAIL_FLUSH=122", "cd disk && \"$NADRO\" ../pv.log", 61,
       Numbered(61), "old", "nadro: error 61: $D/disk/nadro.bbs: Disk quota exceeded\n"},
      // The handler's own close of the bulletin fails after its write did:
      // the line of why names the first failure, which is the sysop's.
      {"a bulletin whose write finds the disk full, and then its close fails",
       "FAULTFS_FAIL_WRITE=28 FAULTFS_FAIL_FLUSH=5", "cd disk && \"$NADRO\" ../pv.log", 61, Numbered(61), "old",
       "nadro: error 61: $D/disk/nadro.bbs: No space left on device\n"},
      // errors=remount-ro, Debian's default for /, between the write and the sync.
      {"a bulletin whose file system goes read-only before its sync", "FAULTFS_FAIL_FSYNC=30",
       "cd disk && \"$NADRO\" ../pv.log", 70, Numbered(70), "old",
       "nadro: error 70: $D/disk/nadro.bbs: Read-only file system\n"},
      {"a bulletin whose rename fails", "FAULTFS_FAIL_RENAME=5", "cd disk && \"$NADRO\" ../pv.log", 57, Numbered(57),
       "old", "nadro: error 57: $D/disk/nadro.bbs: Input/output error\n"},
      // A sync interrupted again and again is given up once an ending signal
      // comes: the whole bulletin is put in place, and the signal ends the run.
      {"a bulletin whose sync is interrupted for ever, and SIGTERM", "FAULTFS_FAIL_FSYNC=4",
       "cd disk && { timeout -s KILL 10 \"$NADRO\" ../pv.log & p=$!; sleep 1; kill -TERM $p; wait $p; }", 143, "",
       "written", "nadro: ended by SIGTERM; today's bulletin written\n"},
      // A signal while a slow disk takes the bulletin lets the writing
      // finish: never a torn bulletin, and the signal ends the run after.
      {"a bulletin written slowly, and SIGTERM meanwhile", "FAULTFS_WRITE_DELAY_MS=1500",
       "cd disk && { timeout -s KILL 20 \"$NADRO\" ../pv.log & p=$!; sleep 1; kill -TERM $p; wait $p; }", 143, "",
       "written", "nadro: ended by SIGTERM; today's bulletin written\n"},
      // A directory that takes no new file (its creation refused): yesterday's
      // is written in place, and a failure there leaves what reached the disk.
      {"in place: a bulletin whose cut fails", "FAULTFS_FAIL_CREATE=13 FAULTFS_FAIL_TRUNCATE=5",
       "cd disk && \"$NADRO\" ../pv.log", 57, Numbered(57), "old",
       "nadro: error 57: $D/disk/nadro.bbs: Input/output error\n"},
      {"in place: a bulletin whose write finds the disk full", "FAULTFS_FAIL_CREATE=13 FAULTFS_FAIL_WRITE=28",
       "cd disk && \"$NADRO\" ../pv.log", 61, Numbered(61), "empty",
       "nadro: error 61: $D/disk/nadro.bbs: No space left on device\n"},
      {"in place: a bulletin whose fsync fails", "FAULTFS_FAIL_CREATE=13 FAULTFS_FAIL_FSYNC=5",
       "cd disk && \"$NADRO\" ../pv.log", 57, Numbered(57), "written",
       "nadro: error 57: $D/disk/nadro.bbs: Input/output error\n"},
      // Its cut interrupted again and again: an ending signal ends the run,
      // and the line tells the truth, yesterday's uncut.
      {"in place: a cut interrupted for ever, and SIGTERM", "FAULTFS_FAIL_CREATE=13 FAULTFS_FAIL_TRUNCATE=4",
       "cd disk && { timeout -s KILL 10 \"$NADRO\" ../pv.log & p=$!; sleep 1; kill -TERM $p; wait $p; }", 143, "",
       "old", "nadro: ended by SIGTERM; yesterday's bulletin kept\n"},
      {"in place: no bulletin yet, and the directory takes no file", "FAULTFS_FAIL_CREATE=13",
       "cd disk && rm nadro.bbs && \"$NADRO\" ../pv.log", 75, Numbered(75), "none",
       "nadro: error 75: $D/disk/nadro.bbs: Permission denied\n"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "backing").c_str(), 0755), 0);
    WriteFile(dir / "backing/pv.log", log);
    WriteFile(dir / "pv.log", log);
    WriteFile(dir / "backing/nadro.bbs", kOldBulletin);
    WriteFile(dir / "nadro.bbs", kOldBulletin);
    FaultMount mount(dir / "backing", dir / "disk", c.faults);
    if (!mount.mounted) GTEST_SKIP() << "the fault file system could not be mounted here";
    const auto result =
        testutil::RunProcess({"/bin/sh", "-c", "NADRO=" + Quoted(kBinary) + "; " + c.command}, dir.path);
    EXPECT_EQ(result.status, c.status) << c.name << ": status " << result.status << ", expected " << c.status;
    EXPECT_EQ(result.out, c.message) << c.name;
    std::string reason = c.reason;
    if (const size_t at = reason.find("$D"); at != std::string::npos) reason.replace(at, 2, dir.path);
    EXPECT_EQ(result.err, reason) << c.name << ": the reason on standard error";
    const bool in_disk = c.command.starts_with("cd disk");
    const std::string bulletin_dir = dir / (in_disk ? "backing" : ".");
    for (const auto& entry : std::filesystem::directory_iterator(bulletin_dir)) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".nadro.bbs")) << c.name << ": left " << entry.path();
    }
    if (c.bulletin == "none") {
      EXPECT_FALSE(testutil::Exists(bulletin_dir + "/nadro.bbs")) << c.name << ": a bulletin where there was none";
      continue;
    }
    const std::string bulletin = ReadFile(bulletin_dir + "/nadro.bbs");
    if (c.bulletin == "old") {
      EXPECT_EQ(bulletin, kOldBulletin) << c.name << ": yesterday's bulletin was not kept";
    } else if (c.bulletin == "empty") {
      EXPECT_EQ(bulletin, "") << c.name << ": cut, and nothing written";
    } else {
      EXPECT_NE(bulletin.find("Messages Tossed    :  " + std::to_string(log.size() / 26) + " "), std::string::npos)
          << c.name << ": " << bulletin;
    }
  }
#endif
}

// In a directory of their own, where the kernel's protected-symlinks rule
// does not help, another user swaps their regular nadro.bbs with their link
// to root's file in one step (RENAME_EXCHANGE), as fast as they can, while
// root runs nadro there again and again: root's file is never written.
TEST(BadInput, ARegularBulletinSwappedForALinkIsNeverWrittenThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root and another user";
  TempDir dir;
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  RootOnly(dir);
  const std::string theirs = dir / "theirs";
  ASSERT_EQ(mkdir(theirs.c_str(), 0755), 0);
  OwnedByOther(theirs);
  WriteFile(theirs + "/pv.log", "# 5 messages were tossed\r\n");
  ASSERT_TRUE(AsOtherUser([&] {
    return chdir(theirs.c_str()) == 0 && close(open("nadro.bbs", O_WRONLY | O_CREAT, 0666)) == 0 &&
           symlink("../root-only/file", "swap") == 0;
  }));
  RunWhileAnotherUserRaces(
      theirs, [] { renameat2(AT_FDCWD, "nadro.bbs", AT_FDCWD, "swap", RENAME_EXCHANGE); }, theirs, RaceRuns(1000, 100));
  EXPECT_EQ(ReadFile(dir / "root-only/file"), kRootsOwn) << "root's file was written through the swapped link";
}

// Under a tight address-space limit a run either succeeds or reports that it
// is out of memory (7), at start or in the handler: never an abort. The log
// is long enough to need the read block and the mapped windows.
TEST(BadInput, TightMemoryLimitsGiveOutOfMemory) {
#if defined(NADRO_SANITIZED) || defined(NADRO_EMULATED)
  GTEST_SKIP() << "the sanitizers and the emulator reserve far more address space than the limits allow";
#endif
  TempDir dir;
  std::string log;
  while (log.size() < (3u << 20)) log += "Start Time: 01-Dec-26 10:00:00\r\n# 3 messages were tossed\r\n";
  WriteFile(dir / "pv.log", log);
  // A run without a limit supplies the bulletin to compare with, so the test stops here if even
  // that fails.
  ASSERT_EQ(testutil::RunProcess({kBinary, "pv.log"}, dir.path).status, 0);
  const std::string expected = ReadFile(dir / "nadro.bbs");
  int succeeded = 0, reported = 0;
  for (const char* how : {"pv.log", "PIPE: < pv.log"}) {
    // 51 limits for each way of reading, 102 runs in all. The small steps make the memory run out
    // at different points of the run.
    for (int kib = 4000; kib <= 9000; kib += 100) {
      // Otherwise a run that reports success without writing would pass on the bulletin of the run
      // before it.
      std::filesystem::remove(dir / "nadro.bbs");
      // The binary's path arrives as $0, the first argument after the command text, and so needs
      // no quoting. `how` stays outside the quotes on purpose, so that the shell takes "< pv.log"
      // as a redirection. ulimit -v counts in KiB.
      const std::string command = "ulimit -v " + std::to_string(kib) + "; exec \"$0\" " + how;
      const auto result = testutil::RunProcess({"/bin/sh", "-c", command, kBinary}, dir.path);
      SCOPED_TRACE(std::string(how) + " under " + std::to_string(kib) + " KiB");
      ASSERT_TRUE(result.status == 0 || result.status == 7) << "status " << result.status << "\n" << result.out;
      if (result.status == 0) {
        ++succeeded;
        EXPECT_EQ(ReadFile(dir / "nadro.bbs"), expected);
      } else {
        ++reported;
        // Two forms of the message are accepted, the numbered one and a plain one. How many runs
        // fall on each side depends on the machine, so the counts are printed and not checked.
        EXPECT_TRUE(result.out == Numbered(7) || result.out == "\r\nOut of memory\r\n") << result.out;
      }
    }
  }
  std::printf("%d runs made their bulletin, %d reported error 7\n", succeeded, reported);
}
}  // namespace
