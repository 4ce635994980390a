// SPDX-License-Identifier: MIT
// The test kit: temporary directories, files, golden files and the split's block sizes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

// A golden file of tests/golden, as its bytes.
std::string Golden(const std::string& name);

// The block sizes a log is handed over in by the split's tests: single
// bytes, odd sizes, one vector chunk, and the run's own block.
inline constexpr size_t kBlockSizes[] = {1, 2, 3, 5, 64, 1 << 20};

}  // namespace testutil
