/*
 * Maps stretches of a file privately and keeps the bounds of the latest one in two atomics, where
 * a fault handler can look them up. MapWindow publishes the bounds, ReplaceLostPages tests an
 * address against them and lays zero pages from there to the end, and UnmapWindow withdraws them
 * before the memory goes.
 */
#include "host/logmap.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace host {

namespace {

// The window that a SIGBUS may hit: process-level state, read by the handler.
std::atomic<uintptr_t> g_window_begin{0};
std::atomic<uintptr_t> g_window_end{0};
bool g_mapping_allowed = true;

}  // namespace

Window MapWindow(int fd, off_t offset, size_t length) {
  void* p = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, offset);
  if (p == MAP_FAILED) return {};
  Window window{static_cast<char*>(p), length};
  // Zeroing the end first keeps the range empty between these stores, so a handler never pairs the
  // new begin with an old end.
  g_window_end = 0;
  g_window_begin = reinterpret_cast<uintptr_t>(p);
  g_window_end = reinterpret_cast<uintptr_t>(p) + length;
  return window;
}

void MakeWritable(const Window& window) {
  if (window.data != nullptr) mprotect(window.data, window.length, PROT_READ | PROT_WRITE);
}

void UnmapWindow(Window& window) {
  if (window.data == nullptr) return;
  g_window_end = 0;
  g_window_begin = 0;
  munmap(window.data, window.length);
  window = {};
}

bool MappingAllowed() { return g_mapping_allowed; }

void AllowMapping(bool allowed) { g_mapping_allowed = allowed; }

off_t FileSize(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? st.st_size : -1;
}

bool ReplaceLostPages(void* address) {
  const auto at = reinterpret_cast<uintptr_t>(address);
  const uintptr_t begin = g_window_begin, end = g_window_end;
  if (at < begin || at >= end) return false;
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // MAP_FIXED needs a page boundary: with 4096-byte pages, 0x5123 rounds down to 0x5000.
  const uintptr_t from = at & ~(page - 1);
  // Async-signal-safe in practice: one system call, no allocation.
  void* p = mmap(reinterpret_cast<void*>(from), end - from, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
  return p != MAP_FAILED;
}

}  // namespace host
