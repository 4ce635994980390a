// SPDX-License-Identifier: MIT
// The test kit's processes and users: running the built binary as a process
// of its own, and the other user that stands in for another person. POSIX.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "kit/testutil.h"

namespace testutil {

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& dir, const std::string* input,
                         bool unprivileged, const std::vector<std::string>& environment) {
  int out_pipe[2];
  int err_pipe[2];
  int in_pipe[2] = {-1, -1};
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  if (input != nullptr && pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid == 0) {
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
    for (const std::string& variable : environment) putenv(const_cast<char*>(variable.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (input != nullptr) {
    close(in_pipe[0]);
    size_t done = 0;
    while (done < input->size()) {
      const ssize_t n = write(in_pipe[1], input->data() + done, input->size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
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
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return result;
}

OtherUser Unprivileged() {
  if (const passwd* user = getpwnam("nadro-test")) return {user->pw_uid, user->pw_gid};
  return {65534, 65534};
}

bool BecomeUnprivileged() {
  const OtherUser other = Unprivileged();
  return setgroups(0, nullptr) == 0 && setgid(other.gid) == 0 && setuid(other.uid) == 0;
}

ScopedVariable::ScopedVariable(std::string variable) : name(std::move(variable)) {
  const char* value = std::getenv(name.c_str());
  was_set = value != nullptr;
  if (was_set) before = value;
}

ScopedVariable::~ScopedVariable() { Set(was_set ? before.c_str() : nullptr); }

void ScopedVariable::Set(const char* value) const {
  if (value == nullptr) {
    unsetenv(name.c_str());
  } else {
    setenv(name.c_str(), value, 1);
  }
}

}  // namespace testutil
