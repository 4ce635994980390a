// SPDX-License-Identifier: MIT
#include "kit/testutil.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "machine/cp437.h"

namespace testutil {

// Gives tests scratch directories, whole-file reads and writes, PC screens to inspect and the
// exact message texts to compare with. TempDir and ChangeDir undo their work when destroyed, so a
// local ChangeDir declared after the TempDir it enters leaves that directory before it is removed.
// The screen readers take rows and columns from 1 and leave the byte offset to CellAt.
TempDir::TempDir() {
  // A name of its own, made where no one else has one: created, not found.
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device entropy;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "nadro-test-%08x", static_cast<unsigned>(entropy()));
    const std::filesystem::path candidate = base / name;
    std::error_code error;
    // False without an error when the name is already taken, so a clash just leads to another
    // random name.
    if (std::filesystem::create_directory(candidate, error)) {
      std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, error);
      path = candidate.string();
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary directory");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken the owner's rights away, and without them remove_all could not list or
  // empty the directory.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path, ignored);
}

ChangeDir::ChangeDir(const std::string& dir) : previous(std::filesystem::current_path().string()) {
  std::filesystem::current_path(dir);
}

ChangeDir::~ChangeDir() { std::filesystem::current_path(previous); }

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state, so this check covers that as well.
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
  // The link itself is looked up, not its target, so a dangling symlink exists; a look-up that
  // fails counts as absent.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

machine::Pc PcWithCursor(int16_t row, int16_t col, uint8_t ch, uint8_t attr) {
  machine::Pc pc = machine::MakePc();
  // Both memories are filled, so the cells are the same whichever screen is active.
  machine::FillCells(pc.colour, ch, attr);
  machine::FillCells(pc.mono, ch, attr);
  pc.cursor_row = row;
  pc.cursor_col = col;
  return pc;
}

uint8_t CharAt(const machine::VideoMemory& cells, int row, int col) { return cells[machine::CellAt(row, col)]; }
uint8_t AttrAt(const machine::VideoMemory& cells, int row, int col) { return cells[machine::CellAt(row, col) + 1]; }
uint8_t AttrAt(machine::Pc& pc, int row, int col) { return AttrAt(machine::ActiveScreen(pc), row, col); }

std::string RowText(machine::Pc& pc, int row) {
  std::string text;
  const machine::VideoMemory& cells = machine::ActiveScreen(pc);
  for (int col = 0; col < machine::kCols; ++col) {
    machine::AppendGlyphUtf8(text, cells[machine::CellAt(row, col + 1)]);
  }
  return text;
}

const std::vector<std::string> kUsageLines = {
    " ",
    " Nadro - Needs path and file name of Palvane's log file.",
    "            Example :  NADRO C:\\DB\\PV.LOG",
};

// Must stay below kUsageLines: objects in one source file are initialized in the order they are
// defined.
const std::string kUsage = kUsageLines[0] + "\r\n" + kUsageLines[1] + "\r\n" + kUsageLines[2] + "\r\n";

const std::string kCommandLineMessage =
    " \r\n"
    "              Error on command line!\r\n"
    "     Please check your path and filename........\r\n";

std::string NumberedText(int number) {
  return "Error  " + std::to_string(number) + "  has occured...please check setup.";
}

std::string Numbered(int number) { return NumberedText(number) + "\r\n"; }

std::string Golden(const std::string& name) {
  return ReadFile(std::string(NADRO_SOURCE_DIR) + "/tests/golden/" + name);
}

std::string Quoted(const std::string& s) {
  std::string q = "'";
  // A single quote cannot be escaped inside single quotes, so it ends the string, adds \' and
  // opens a new one: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string Padded(std::string text, char fill) {
  // Longer text is cut: 85 characters lose their last 5.
  text.resize(machine::kCols, fill);
  return text;
}

}  // namespace testutil
