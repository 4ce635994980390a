// Windows of a regular log file mapped into memory, so that it is read
// without the kernel's copy. Private mappings: the scan may change bytes in
// memory (dropping NULs), never the file. A file that shrinks while a window
// is mapped cannot fault the run: the pages it lost read as zero bytes.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace host {

struct Window {
  char* data = nullptr;  // null when the window could not be mapped
  size_t length = 0;
};

// Maps `length` bytes of `fd` from `offset` (a multiple of the page size).
// A failure gives an empty window: the caller reads the file instead.
Window MapWindow(int fd, off_t offset, size_t length);

// Lets the window's bytes be changed in memory (the file stays as it is).
// Mapped read-only until then: a writable private mapping would be copied
// page by page when it is populated.
void MakeWritable(const Window& window);

// Unmaps the window, if any.
void UnmapWindow(Window& window);

// Whether a log may be mapped at all (true unless the run cannot take the
// SIGBUS of a file that shrinks under its window).
bool MappingAllowed();
void AllowMapping(bool allowed);

// The file's size now; -1 when it cannot be had.
off_t FileSize(int fd);

// Called by the SIGBUS handler: when `address` lies in the mapped window,
// zero pages take the place of the rest of it and true is returned.
bool ReplaceLostPages(void* address);

}  // namespace host
