// The controlling terminal, when the process has one: the display on which
// the console's work is shown.
#pragma once

#include <string_view>

#include "host/pc.h"

namespace host {

struct Terminal {
  int fd = -1;                     // the controlling terminal, or -1
  bool stdout_is_console = false;  // standard output is that terminal
  bool stdin_is_console = false;
};

Terminal OpenTerminal();

// Writes all of `bytes` to `fd`, ignoring failures (nothing is left to report them to).
void WriteToFd(int fd, std::string_view bytes);

// The end of the run on the host: standard output receives its bytes, the
// terminal the console's work, and the terminal is closed.
void FinishRun(Terminal& terminal, Pc& pc);

}  // namespace host
