// SPDX-License-Identifier: MIT
// The Windows entry point: the wide command line, handed over as UTF-8 (the
// ANSI code page would lose what it cannot show); what is not valid UTF-16
// names no file (windows/text.h).
#include "host/entry.h"

#include <windows.h>

#include <string>
#include <vector>

#include "windows/text.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(host::ArgumentText(argv[i]));
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  return NadroMain(argc, pointers.data());
}
