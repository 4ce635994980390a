// SPDX-License-Identifier: MIT
// The test kit: the built binary run as a process, the shell's quoting, the
// other user (POSIX).
#pragma once

#include <string>
#include <vector>

namespace testutil {

struct ProcessResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;  // standard error
};

// Runs `argv` (argv[0] the program) in `dir` with `input` on standard input
// (or the null device when `input` is null) and standard output and error
// captured, as the other user when `unprivileged` (POSIX), with the variables
// of `environment` ("NAME=VALUE") added to the caller's.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& dir,
                         const std::string* input = nullptr, bool unprivileged = false,
                         const std::vector<std::string>& environment = {});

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

// An environment variable set for a test and put back as it was at the end
// (POSIX).
struct ScopedVariable {
  explicit ScopedVariable(std::string name);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  // Sets the variable to `value`, or unsets it for null.
  void Set(const char* value) const;
  std::string name;
  bool was_set = false;
  std::string before;
};

}  // namespace testutil
