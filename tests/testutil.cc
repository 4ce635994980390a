// SPDX-License-Identifier: MIT
#include "testutil.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "machine/cp437.h"

namespace testutil {

TempDir::TempDir() {
  // mkdtemp rewrites the six X's in place, so the pattern must be a writable string, and it holds
  // the real directory name only after the call succeeds.
  std::string pattern = (std::filesystem::temp_directory_path() / "nadro-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Gives the owner access again in case a test took it away, since entries cannot be removed from
  // a directory that is not writable. Both calls take an error_code, so a failed cleanup does not
  // throw out of the destructor.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path, ignored);
}

// The old directory is saved before the change. Nested guards must end in reverse order to get
// back to the first one.
ChangeDir::ChangeDir(const std::string& dir) : previous(std::filesystem::current_path().string()) {
  std::filesystem::current_path(dir);
}

ChangeDir::~ChangeDir() { std::filesystem::current_path(previous); }

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  std::error_code ignored;
  // Looks at the link itself, so a dangling symbolic link counts as existing. A status that cannot
  // be determined counts as absent.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& dir, const std::string* input,
                         bool unprivileged) {
  int out_pipe[2];
  int err_pipe[2];
  int in_pipe[2] = {-1, -1};
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  if (input != nullptr && pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid == 0) {
    // The directory is entered before privileges are dropped, so it may be one that the other user
    // could not reach. A failed setup shows up as status 126, a failed execv as 127.
    if (chdir(dir.c_str()) != 0 || (unprivileged && !BecomeUnprivileged())) _exit(126);
    // No controlling terminal: the run must not depend on one.
    setsid();
    if (input != nullptr) {
      dup2(in_pipe[0], 0);
      close(in_pipe[1]);
    } else {
      const int null_fd = open("/dev/null", O_RDONLY);
      dup2(null_fd, 0);
    }
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    for (int fd = 3; fd < 1024; ++fd) close(fd);  // the run gets only 0, 1 and 2
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // execv needs the closing null pointer. It does no PATH search, and a relative argv[0] is
    // resolved from `dir`, already entered above.
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  // The parent must drop its own write ends: while it held them, the read loops below would never
  // see end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (input != nullptr) {
    close(in_pipe[0]);
    size_t done = 0;
    while (done < input->size()) {
      const ssize_t n = write(in_pipe[1], input->data() + done, input->size() - done);
      if (n <= 0) break;
      // A write to a pipe may take only part of the input, so the next one resumes after the bytes
      // already accepted.
      done += static_cast<size_t>(n);
    }
    // Closing the last write end is what gives the child end of file on its input.
    close(in_pipe[1]);
  }
  ProcessResult result;
  char buffer[4096];
  for (ssize_t n; (n = read(out_pipe[0], buffer, sizeof buffer)) > 0;) {
    result.out.append(buffer, static_cast<size_t>(n));
  }
  close(out_pipe[0]);
  // What the run wrote there is a line or two: it fits the pipe meanwhile.
  for (ssize_t n; (n = read(err_pipe[0], buffer, sizeof buffer)) > 0;) {
    result.err.append(buffer, static_cast<size_t>(n));
  }
  close(err_pipe[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  // An exit with 3 gives 3; a death by signal 9 gives 128 + 9 = 137.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return result;
}

machine::Pc PcWithCursor(int16_t row, int16_t col, uint8_t ch, uint8_t attr) {
  machine::Pc pc = machine::MakePc();
  // Both screens get the same cells, so the result reads alike whichever one is active.
  machine::FillCells(pc.colour, ch, attr);
  machine::FillCells(pc.mono, ch, attr);
  pc.cursor_row = row;
  pc.cursor_col = col;
  return pc;
}

uint8_t CharAt(const machine::VideoMemory& cells, int row, int col) { return cells[machine::CellAt(row, col)]; }
// Each cell is a character byte followed by its attribute byte.
uint8_t AttrAt(const machine::VideoMemory& cells, int row, int col) { return cells[machine::CellAt(row, col) + 1]; }
uint8_t AttrAt(machine::Pc& pc, int row, int col) { return AttrAt(machine::ActiveScreen(pc), row, col); }

std::string RowText(machine::Pc& pc, int row) {
  std::string text;
  const machine::VideoMemory& cells = machine::ActiveScreen(pc);
  for (int col = 0; col < machine::kCols; ++col) {
    // CellAt counts columns from 1, hence the + 1. One glyph may take several bytes, so the text
    // can be longer than kCols.
    machine::AppendGlyphUtf8(text, cells[machine::CellAt(row, col + 1)]);
  }
  return text;
}

const std::vector<std::string> kUsageLines = {
    " ",
    " Nadro - Needs path and file name of Palvane's log file.",
    "            Example :  NADRO C:\\DB\\PV.LOG",
};

// Must stay below kUsageLines: these globals are initialized in order of definition within the
// file.
const std::string kUsage = kUsageLines[0] + "\r\n" + kUsageLines[1] + "\r\n" + kUsageLines[2] + "\r\n";

const std::string kCommandLineMessage =
    " \r\n"
    "              Error on command line!\r\n"
    "     Please check your path and filename........\r\n";

std::string Numbered(int number) {
  return "Error  " + std::to_string(number) + "  has occured...please check setup.\r\n";
}

std::string Golden(const std::string& name) {
  return ReadFile(std::string(NADRO_SOURCE_DIR) + "/tests/golden/" + name);
}

std::string Quoted(const std::string& s) {
  std::string q = "'";
  // A quote closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

OtherUser Unprivileged() {
  if (const passwd* user = getpwnam("nadro-test")) return {user->pw_uid, user->pw_gid};
  return {65534, 65534};
}

bool BecomeUnprivileged() {
  const OtherUser other = Unprivileged();
  // The user id goes last, because after setuid the process may no longer change its groups.
  return setgroups(0, nullptr) == 0 && setgid(other.gid) == 0 && setuid(other.uid) == 0;
}

std::string Padded(std::string text, char fill) {
  // Counts bytes, and also cuts text that is longer than the row.
  text.resize(machine::kCols, fill);
  return text;
}

}  // namespace testutil
