// SPDX-License-Identifier: MIT
// Internal to the Windows host: a handle of the interface is a Win32 handle;
// the Win32 file calls whose failures wine cannot make (a pipe whose writer
// has gone, a flush that fails) go through a small table, so that a test can
// give the file layer a fake of them.
#pragma once

#include <windows.h>

#include <cstddef>

#include "host/files.h"

namespace host {

inline HANDLE HandleOf(Handle handle) { return reinterpret_cast<HANDLE>(handle.value); }
inline Handle HandleFor(HANDLE handle) {
  return Handle{handle == nullptr ? -1 : reinterpret_cast<intptr_t>(handle)};  // INVALID_HANDLE_VALUE is -1
}

struct FileCalls {
  void* self = nullptr;
  BOOL (*read)(void* self, HANDLE handle, void* into, DWORD size, DWORD* read) = nullptr;
  BOOL (*flush)(void* self, HANDLE handle) = nullptr;
};

// The real calls.
FileCalls RealFileCalls();

// The log's reads and FinishOutput's work, on the calls of `calls`.
size_t ReadWith(const FileCalls& calls, HANDLE handle, char* into, size_t size);
void FinishOutputWith(const FileCalls& calls, OutputFile& out);

}  // namespace host
