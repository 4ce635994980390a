// SPDX-License-Identifier: MIT
// The bulletin "nadro.bbs": 18 lines of code page 437 text with the BBS's
// display codes, written through a 512-byte buffer to wherever its blocks go.
#pragma once

#include <cstddef>
#include <string_view>

#include "scan/tally.h"

namespace bulletin {

inline constexpr std::string_view kBulletinName = "nadro.bbs";
inline constexpr size_t kBlockSize = 512;

// Where the bulletin's blocks go: the file, or a test's memory. A write that
// fails raises its number.
struct BlockSink {
  void* self = nullptr;
  void (*write)(void* self, const char* bytes, size_t size) = nullptr;
};

// The bulletin being written: its buffer in front of the sink.
struct Bulletin {
  BlockSink sink;
  char buffer[kBlockSize];
  size_t used = 0;
};

// Writes the 18 lines from `record` into the buffer, whole blocks to the sink.
void WriteBulletin(Bulletin& bulletin, const scan::TallyRecord& record);

// Hands what is still buffered to the sink: a bulletin that nothing was
// written to sends nothing (and one whose blocks all went out, nothing more).
void FlushBulletin(Bulletin& bulletin);

}  // namespace bulletin
