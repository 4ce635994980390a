// SPDX-License-Identifier: MIT
// The log on Windows is never mapped: Windows refuses to cut a file another
// process has mapped, and the tosser must always be able to. It is read a
// block at a time.
#include "host/log_source.h"

#include <new>

namespace host {

namespace {

constexpr size_t kAlign = 4096;

}  // namespace

void BlockDeleter::operator()(char* block) const { ::operator delete (block, std::align_val_t{kAlign}); }

Window::Window(Window&& other) noexcept : data(other.data), length(other.length) {
  other.data = nullptr;
  other.length = 0;
}

Window& Window::operator=(Window&& other) noexcept {
  data = other.data;
  length = other.length;
  other.data = nullptr;
  other.length = 0;
  return *this;
}

Window::~Window() = default;

LogSource OpenLogSource(int fd, size_t block_size, size_t window_size, bool) {
  LogSource source;
  source.fd = fd;
  source.block_size = block_size;
  source.window_size = window_size;
  source.mapped = false;
  return source;
}

std::string_view NextBlock(LogSource& source) {
  if (!source.block) {
    const size_t size = (source.block_size + kAlign - 1) / kAlign * kAlign;
    source.block.reset(static_cast<char*>(::operator new (size, std::align_val_t{kAlign})));
  }
  return {source.block.get(), ReadLog(source.fd, source.block.get(), source.block_size)};
}

void CheckLostPages(LogSource&) {}  // nothing is mapped: a read error is read()'s own

}  // namespace host
