// SPDX-License-Identifier: MIT
#include "host/log_source.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "host/error_numbers.h"
#include "host/signals.h"
#include "machine/error.h"
#include "posix/descriptors.h"
#include "posix/log_reading.h"
#include "posix/signal_wait.h"

namespace host {

namespace {

constexpr size_t kPage = 4096;

// The window that a SIGBUS may hit: process-level state, read by the handler.
std::atomic<uintptr_t> g_window_begin{0};
std::atomic<uintptr_t> g_window_end{0};

// Whether a SIGBUS can be taken: not when it was ignored when the run began
// (a fault would then kill the run), so that the log is read instead.
enum class BusHandler { kUnknown, kInstalled, kUnavailable };
BusHandler g_bus_handler = BusHandler::kUnknown;

// Where in the window the first byte that could not be read lies, plus one;
// 0 while every page could be. The byte the scan touched first, not its
// page's start: the bytes of that page before it were scanned already.
std::atomic<uintptr_t> g_lost_from{0};

// A SIGBUS in the mapped window is a page that could not be read: the file
// shrank, or its disk failed. Zero pages take the place of the rest of the
// window and the read goes on to the window's end, where the two are told
// apart. Any other is a crash.
void OnBusError(int signal, siginfo_t* info, void*) {
  const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
  const uintptr_t begin = g_window_begin, end = g_window_end;
  if (at >= begin && at < end) {
    const uintptr_t from = at & ~(uintptr_t{kPage} - 1);
    // Async-signal-safe in practice: one system call, no allocation.
    void* p =
        mmap(reinterpret_cast<void*>(from), end - from, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (p != MAP_FAILED) {
      // The first byte lost in the window, whichever was touched first; the
      // page's bytes before it were read before the page was lost.
      const uintptr_t lost = at - begin + 1;
      if (g_lost_from == 0 || lost < g_lost_from) g_lost_from = lost;
      return;
    }
  }
  DieOfCrash(signal);
}

bool MappingIsSafe() {
  if (g_bus_handler == BusHandler::kUnknown) {
    struct sigaction before {};
    sigaction(SIGBUS, nullptr, &before);
    struct sigaction bus {};
    sigemptyset(&bus.sa_mask);
    bus.sa_sigaction = OnBusError;
    bus.sa_flags = SA_SIGINFO | SA_ONSTACK;
    const bool ignored = !(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN;
    g_bus_handler =
        !ignored && sigaction(SIGBUS, &bus, nullptr) == 0 ? BusHandler::kInstalled : BusHandler::kUnavailable;
  }
  return g_bus_handler == BusHandler::kInstalled;
}

off_t FileSize(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? st.st_size : -1;
}

MappedRegion MapWindow(int fd, off_t offset, size_t length) {
  void* p = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, offset);
  MappedRegion window;
  if (p == MAP_FAILED) return window;
  window.data = static_cast<char*>(p);
  window.length = length;
  g_window_end = 0;
  g_window_begin = reinterpret_cast<uintptr_t>(p);
  g_window_end = reinterpret_cast<uintptr_t>(p) + length;
  return window;
}

void Unmap(MappedRegion& window) {
  if (window.data == nullptr) return;
  g_window_end = 0;
  g_window_begin = 0;
  munmap(window.data, window.length);
  window.data = nullptr;
  window.length = 0;
}

void CheckLostPages(LogReading& source);

// The next window of a mapped file; empty at its end. When the window cannot
// be mapped, the file is read from there on instead (nullopt-like: mapped
// goes false and the caller reads).
std::string_view NextWindow(LogReading& source) {
  CheckLostPages(source);
  Unmap(source.region);
  if (!source.mapped) return {};  // read() from here on
  const off_t size = FileSize(source.fd);
  if (size >= 0 && source.offset >= size) return {};  // as read() finds the end: at the size of now
  if (size > source.offset) {
    // The window's length fits size_t also where size_t has 32 bits.
    const size_t length =
        static_cast<size_t>(std::min<off_t>(static_cast<off_t>(source.window_size), size - source.offset));
    source.region = MapWindow(source.fd, source.offset, length);
    if (source.region.data != nullptr) {
      source.offset += static_cast<off_t>(length);
      return {source.region.data, length};
    }
  }
  source.mapped = false;
  if (lseek(source.fd, source.offset, SEEK_SET) < 0) RaiseHostError(errno, Access::kReadData);
  return {};
}

}  // namespace

namespace {

// Raises the read error of the current window's pages that could not be
// read (57 for EIO), unless the log became shorter than where the first byte
// lost lies, or its bytes read back now: then the log is read on from that
// byte, the first not yet scanned.
void CheckLostPages(LogReading& source) {
  const uintptr_t lost = g_lost_from.exchange(0);
  if (lost == 0 || source.region.data == nullptr) return;
  const off_t at = source.offset - static_cast<off_t>(source.region.length) + static_cast<off_t>(lost - 1);
  // Only a log that is now really shorter ends where its pages were lost, as
  // read() would find its end; a page that cannot be read is a read error,
  // whose own error the range read again tells.
  const off_t size = FileSize(source.fd);
  if (size >= 0 && size <= at) return;
  char byte;
  ssize_t n;
  while ((n = pread(source.fd, &byte, 1, at)) < 0 && errno == EINTR) CheckPendingSignal();
  if (n == 0) return;  // shorter after all
  if (n < 0) RaiseHostError(errno, Access::kReadData);
  // The bytes read back (the log was cut and grew again, or its file system
  // gave a page short): the rest of the window is read again from there. The
  // zero pages in its place were NULs to the scan, which are as if not there.
  // A page lost again at the same place is read with read() from there on.
  source.offset = at;
  if (source.read_again_from == at) {
    source.mapped = false;
    if (lseek(source.fd, at, SEEK_SET) < 0) RaiseHostError(errno, Access::kReadData);
  }
  source.read_again_from = at;
}

}  // namespace

void FinishReading(LogSource& source) { CheckLostPages(*source); }

void BlockDeleter::operator()(char* block) const { ::operator delete (block, std::align_val_t{kPage}); }

MappedRegion::MappedRegion(MappedRegion&& other) noexcept : data(other.data), length(other.length) {
  other.data = nullptr;
  other.length = 0;
}

MappedRegion& MappedRegion::operator=(MappedRegion&& other) noexcept {
  if (this != &other) {
    Unmap(*this);
    data = other.data;
    length = other.length;
    other.data = nullptr;
    other.length = 0;
  }
  return *this;
}

MappedRegion::~MappedRegion() { Unmap(*this); }

void LogReadingDeleter::operator()(LogReading* reading) const { delete reading; }

LogSource OpenLogSource(const OpenFile& log) { return OpenLogSourceOf(FdOf(log.handle)); }

LogSource OpenLogSourceOf(int fd, size_t block_size, size_t window_size, bool map) {
  LogSource reading(new LogReading);
  LogReading& source = *reading;
  source.fd = fd;
  source.block_size = block_size;
  source.window_size = window_size;
  // A regular file whose size reads as 0 may still hold bytes (/proc, /sys):
  // only read() finds its real end.
  struct stat st;
  source.mapped = map && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && MappingIsSafe();
  // Mapping goes on from where the descriptor stands (a log on standard input may have been read into).
  if (source.mapped) source.offset = std::max<off_t>(lseek(fd, 0, SEEK_CUR), 0);
  return reading;
}

std::string_view NextBlock(LogSource& reading) {
  LogReading& source = *reading;
  if (source.mapped) {
    const std::string_view window = NextWindow(source);
    if (source.mapped) return window;
  }
  if (!source.block) {
    // Page-aligned like the page cache it is read from: the kernel copies
    // into a destination of another alignment at half the speed. Through
    // operator new, so that a failure takes the way of every allocation's.
    const size_t size = (source.block_size + kPage - 1) / kPage * kPage;
    source.block.reset(static_cast<char*>(::operator new (size, std::align_val_t{kPage})));
  }
  return {source.block.get(), ReadLog(source.fd, source.block.get(), source.block_size)};
}

}  // namespace host
