// SPDX-License-Identifier: MIT
// Holds a file open for a while, as a BBS showing the bulletin (or an
// editor) may: `hold PATH MILLISECONDS [SHARING]`, SHARING the letters of what
// it lets others do meanwhile (r read, w write, d delete; none by default; a
// holder that shares reads only reads), or l: sharing everything, the whole
// file locked with LockFileEx, as a program that locks a range does (wine
// does not make that lock refuse another process's reads). Writes PATH.held
// once it holds the file.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: hold PATH MILLISECONDS [SHARING]\n");
    return 2;
  }
  DWORD share = 0;
  const bool lock = argc == 4 && std::string(argv[3]) == "l";
  for (const char* c = argc == 4 ? argv[3] : ""; *c != '\0'; ++c) {
    share |= *c == 'r' ? FILE_SHARE_READ : *c == 'w' ? FILE_SHARE_WRITE : *c == 'd' ? FILE_SHARE_DELETE : 0;
  }
  if (lock) share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const DWORD access = share == 0 || lock ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  HANDLE h = CreateFileA(argv[1], access, share, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "hold: cannot open %s: %lu\n", argv[1], GetLastError());
    return 1;
  }
  OVERLAPPED whole{};
  if (lock && !LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    std::fprintf(stderr, "hold: cannot lock %s: %lu\n", argv[1], GetLastError());
    return 1;
  }
  const std::string marker = std::string(argv[1]) + ".held";
  HANDLE m = CreateFileA(marker.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (m != INVALID_HANDLE_VALUE) CloseHandle(m);
  Sleep(static_cast<DWORD>(std::atoi(argv[2])));
  CloseHandle(h);
  return 0;
}
