// SPDX-License-Identifier: MIT
// The program's main line: the command tail in, one pass through the run, the
// exit status out. Everything it touches of the machine is the PC model and
// the host's files, so a test can run the whole program without a process.
#pragma once

#include <string>
#include <string_view>

#include "machine/pc.h"

namespace nadro {

// The program's arguments joined with one blank between them.
std::string CommandTail(int argc, const char* const* argv);

// The log path by the command-line rule: the tail up to a CR or NUL, leading
// blanks dropped, a-z upper-cased, nothing else changed.
std::string LogPathFrom(std::string_view tail);

// Runs the whole program on `pc` and returns the exit status.
int RunNadro(std::string_view tail, machine::Pc& pc);
// The same for the program's arguments, joined into the tail within the run.
int RunNadro(int argc, const char* const* argv, machine::Pc& pc);

}  // namespace nadro
