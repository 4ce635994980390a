// SPDX-License-Identifier: MIT
// The POSIX entry point: the arguments are the bytes the shell gave.
#include "host/entry.h"

int main(int argc, char** argv) { return NadroMain(argc, argv); }
