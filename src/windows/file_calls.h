// SPDX-License-Identifier: MIT
// Internal to the Windows host: the Win32 file calls whose failures wine
// cannot make (a pipe whose writer has gone, a flush that fails), through a
// small table, so that a test can give the file layer a fake of them.
#pragma once

#include <windows.h>

#include <cstddef>

#include "host/files.h"

namespace host {

struct FileCalls {
  void* self = nullptr;
  BOOL (*read)(void* self, HANDLE handle, void* into, DWORD size, DWORD* read) = nullptr;
  BOOL (*flush)(void* self, HANDLE handle) = nullptr;
};

// The real calls.
FileCalls RealFileCalls();

// ReadLog's and CloseOutput's work, on the calls of `calls`.
size_t ReadWith(const FileCalls& calls, HANDLE handle, char* into, size_t size);
void CloseOutputWith(const FileCalls& calls, OutputFile& out);

}  // namespace host
