// SPDX-License-Identifier: MIT
// The log's bytes a block at a time: a regular file through mapped windows
// (no copy into a buffer), anything else, and a file whose size reads as 0,
// through read() into a block. A page of a window that cannot be read cannot
// fault the run: it reads as zero bytes, and at the window's end a file that
// shrank ends where read() would, while a page that its disk failed to give
// is a read error, as read() would report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "host/files.h"

namespace host {

inline constexpr size_t kDefaultBlockSize = 1 << 20;
// A few windows of this size: memory stays the same whatever the log's size.
inline constexpr size_t kDefaultWindowSize = 2 << 20;

struct BlockDeleter {
  void operator()(char* block) const;
};

// The mapped window of the moment, unmapped when the next is taken.
struct Window {
  char* data = nullptr;
  size_t length = 0;
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  Window(Window&& other) noexcept;
  Window& operator=(Window&& other) noexcept;
  ~Window();
};

struct LogSource {
  int fd = -1;
  size_t block_size = kDefaultBlockSize;
  size_t window_size = kDefaultWindowSize;  // a multiple of the page size
  bool mapped = false;                      // windows from `offset` on; when one cannot be mapped, read() from there
  int64_t offset = 0;
  int64_t read_again_from = -1;  // where lost pages read back last
  Window window;
  std::unique_ptr<char, BlockDeleter> block;  // made when first read into
};

// The source of the log open as `fd` (the caller keeps it open and closes
// it). A regular file of a size above 0 is mapped, when `map` allows.
LogSource OpenLogSource(int fd, size_t block_size = kDefaultBlockSize, size_t window_size = kDefaultWindowSize,
                        bool map = true);

// The log's next bytes, valid until the next call; empty at its end. A read
// that is refused raises 70, 57 or 75; an interrupted one sees the signal.
std::string_view NextBlock(LogSource& source);

// Raises the read error of the current window's pages that could not be
// read (57 for EIO), unless the log became shorter than where they began, or
// their bytes read back now: then the log is read on from there. NextBlock
// looks before it moves on; the reader looks once more when it stops before
// the log's end.
void CheckLostPages(LogSource& source);

}  // namespace host
