// SPDX-License-Identifier: MIT
// Helpers shared by the tests: temporary directories, files, running the
// built binary, and reading a PC model's screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/error.h"
#include "machine/pc.h"
#include "random.h"

namespace testutil {

// A fresh directory that is removed with everything in it at the end.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path;
  std::string operator/(std::string_view name) const { return path + "/" + std::string(name); }
};

// Makes `dir` the working directory until the guard ends.
struct ChangeDir {
  explicit ChangeDir(const std::string& dir);
  ~ChangeDir();
  ChangeDir(const ChangeDir&) = delete;
  ChangeDir& operator=(const ChangeDir&) = delete;
  std::string previous;
};

void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);

struct ProcessResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;  // standard error
};

// Runs `argv` (argv[0] the program) in `dir` with `input` on standard input
// (or /dev/null when `input` is null) and standard output and error captured, as the
// other user when `unprivileged`.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& dir,
                         const std::string* input = nullptr, bool unprivileged = false);

// A PC whose screen cells are all `ch` in `attr`, with the cursor at (row, col).
machine::Pc PcWithCursor(int16_t row, int16_t col, uint8_t ch = ' ', uint8_t attr = 0x07);

// The character and the attribute of the cell at `row`, `col` (from 1), of
// `cells` or of the PC's active screen.
uint8_t CharAt(const machine::VideoMemory& cells, int row, int col);
uint8_t AttrAt(const machine::VideoMemory& cells, int row, int col);
uint8_t AttrAt(machine::Pc& pc, int row, int col);

// The block sizes a log is handed over in by the split's tests: single
// bytes, odd sizes, one vector chunk, and the run's own block.
inline constexpr size_t kBlockSizes[] = {1, 2, 3, 5, 64, 1 << 20};

// Row `row` (1 to 25) of the active screen as text, code page 437 as Unicode.
std::string RowText(machine::Pc& pc, int row);

// The error number that `action` raises, 0 when it raises none.
template <typename Action>
int RaisedNumber(Action&& action) {
  try {
    action();
  } catch (const machine::Error& e) {
    return e.number;
  }
  return 0;
}

// What the program writes to a redirected standard output: the usage text,
// the message for a missing or malformed log path, and the one for any other
// failure `number`.
extern const std::vector<std::string> kUsageLines;  // as written, without line ends
extern const std::string kUsage;
extern const std::string kCommandLineMessage;
std::string Numbered(int number);

// A golden file of tests/golden, as its bytes.
std::string Golden(const std::string& name);

// `s` in single quotes for the shell.
std::string Quoted(const std::string& s);

// The user that stands in for another person on the machine: nadro-test,
// else nobody.
struct OtherUser {
  unsigned uid;
  unsigned gid;
};
OtherUser Unprivileged();

// Makes this (forked) process that user; false when it cannot.
bool BecomeUnprivileged();

// `text` filled up to a screen row's 80 characters with `fill`.
std::string Padded(std::string text, char fill = ' ');

}  // namespace testutil
