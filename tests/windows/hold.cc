// SPDX-License-Identifier: MIT
// Holds a file open with no sharing for a while, as a BBS showing the
// bulletin (or an editor) may: `hold PATH MILLISECONDS`. Writes PATH.held
// once it holds the file.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: hold PATH MILLISECONDS\n");
    return 2;
  }
  HANDLE h = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "hold: cannot open %s: %lu\n", argv[1], GetLastError());
    return 1;
  }
  const std::string marker = std::string(argv[1]) + ".held";
  HANDLE m = CreateFileA(marker.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (m != INVALID_HANDLE_VALUE) CloseHandle(m);
  Sleep(static_cast<DWORD>(std::atoi(argv[2])));
  CloseHandle(h);
  return 0;
}
