// SPDX-License-Identifier: MIT
#include "nadro/memory.h"

#include <cstdlib>
#include <new>

#include "host/files.h"
#include "machine/error.h"

namespace nadro {

namespace {

// Enough for the exception, the handler's message and closing the files.
constexpr size_t kReserveBytes = 64 << 10;

void* g_reserve = nullptr;

// Called by a failing allocation: the first time it frees the reserve and the
// allocation is tried again; after that the allocation fails.
void GiveBackReserve() {
  if (g_reserve == nullptr) throw std::bad_alloc();
  std::free(g_reserve);
  g_reserve = nullptr;
}

}  // namespace

bool KeepMemoryReserve() {
  g_reserve = std::malloc(kReserveBytes);
  if (g_reserve == nullptr) return false;
  std::set_new_handler(GiveBackReserve);
  return true;
}

int ReportOutOfMemoryAtStart() {
  host::WriteToStream(host::Stream::kOutput, "\r\nOut of memory\r\n");
  host::WriteToStream(host::Stream::kError, "nadro: error 7: out of memory at start\n");
  return machine::kOutOfMemory;
}

}  // namespace nadro
