// SPDX-License-Identifier: MIT
// The program's entry: the host's own entry point (main on POSIX, wmain on
// Windows) hands the arguments over as UTF-8 and returns what this returns.
#pragma once

// Defined by the program (src/main.cc), called by the host.
int NadroMain(int argc, char** argv);
