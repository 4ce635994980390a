// SPDX-License-Identifier: MIT
// Internal to the POSIX host, and for its tests, benchmarks and fuzz targets:
// how the log is read. A regular file through mapped windows (no copy into a
// buffer), anything else, and a file whose size reads as 0, through read()
// into a block. A page of a window that cannot be read cannot fault the run:
// it reads as zero bytes, and at the window's end a file that shrank ends
// where read() would, while a page that its disk failed to give is a read
// error, as read() would report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/log_source.h"

namespace host {

inline constexpr size_t kDefaultBlockSize = kLogBlockSize;
// A few windows of this size: memory stays the same whatever the log's size.
inline constexpr size_t kDefaultWindowSize = 2 << 20;

struct BlockDeleter {
  void operator()(char* block) const;
};

// The mapped region of the moment, unmapped when the next is taken.
struct MappedRegion {
  char* data = nullptr;
  size_t length = 0;
  MappedRegion() = default;
  MappedRegion(const MappedRegion&) = delete;
  MappedRegion& operator=(const MappedRegion&) = delete;
  MappedRegion(MappedRegion&& other) noexcept;
  MappedRegion& operator=(MappedRegion&& other) noexcept;
  ~MappedRegion();
};

struct LogReading {
  int fd = -1;
  size_t block_size = kDefaultBlockSize;
  size_t window_size = kDefaultWindowSize;  // a multiple of the page size
  bool mapped = false;                      // windows from `offset` on; when one cannot be mapped, read() from there
  int64_t offset = 0;
  int64_t read_again_from = -1;  // where lost pages read back last
  MappedRegion region;
  std::unique_ptr<char, BlockDeleter> block;  // made when first read into
};

// The source of the log open as `fd`, read in blocks of `block_size` and,
// when `map` allows and it is a regular file of a size above 0, through
// mapped windows of `window_size`.
LogSource OpenLogSourceOf(int fd, size_t block_size = kDefaultBlockSize, size_t window_size = kDefaultWindowSize,
                          bool map = true);

}  // namespace host
