// SPDX-License-Identifier: MIT
// Internal to scan: the helpers of the line split that its fast loop
// (lines_loop.inc, once per scan path) and lines.cc share. Included by
// lines.cc only, at namespace scope before the loop; their internal linkage
// keeps them as inlinable as they were within lines.cc.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "machine/error.h"
#include "scan/line_hook.h"
#include "scan/lines.h"
#include "scan/masks.h"
#include "scan/rules.h"
#include "scan/tally.h"

namespace scan {

namespace {

// The record's line count from the split's exact one: it stops growing at
// 16777216, as a single does.
inline void StoreLines(const LineScan& s, TallyRecord& record) {
  record.line_count =
      s.lines >= kSingleCountLimit ? static_cast<float>(kSingleCountLimit) : static_cast<float>(s.lines);
}

// Drops the NUL bytes of a block in place (they are as if not in the file);
// `first_nul` is the first of them. Returns the new length.
// Runs of NULs (a sparse or zero-filled stretch) go eight bytes at a step.
size_t RemoveNuls(char* block, char* first_nul, size_t length) {
  char* out = first_nul;
  const char* in = first_nul;
  const char* const end = block + length;
  while (in != end) {
    uint64_t word;
    if (end - in >= 8 && (std::memcpy(&word, in, 8), word == 0)) {
      in += 8;
      continue;
    }
    if (*in != '\0') *out++ = *in;
    ++in;
  }
  return static_cast<size_t>(out - block);
}

// Whether the `size` bytes at `p` are all NUL.
bool AllNul(const char* p, size_t size) {
  for (; size >= 8; p += 8, size -= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if (word != 0) return false;
  }
  for (; size > 0; ++p, --size) {
    if (*p != '\0') return false;
  }
  return true;
}

// Makes the current block the scan's own copy, from `from` (where what is
// still to be read begins) on, at the same offsets, so that its bytes may
// change.
void OwnTheBlock(LineScan& s, size_t from) {
  if (s.copy && s.data == s.copy.get()) return;
  if (s.copy_size < s.end) {
    s.copy.reset(new char[s.end]());
    s.copy_size = s.end;
  }
  std::memcpy(s.copy.get() + from, s.data + from, s.end - from);
  s.data = s.copy.get();
}

// Deals with the NUL and 1Ah bytes of the current block from `at` on, where
// the first of them stands: NULs are taken out (the rest moves up), and a 1Ah
// ends the log. Everything from `at` to the block's end is clean afterwards.
// The bytes from `keep` on are still to be read.
void CleanFrom(LineScan& s, size_t at, size_t keep) {
  // The rest of the block NULs alone (a hole a crash left): dropped, with no
  // copy to clean.
  if (AllNul(s.data + at, s.end - at)) {
    s.end = at;
    return;
  }
  OwnTheBlock(s, keep);
  char* block = s.copy.get();
  size_t n = s.end;
  if (auto* nul = static_cast<char*>(std::memchr(block + at, '\0', n - at))) n = RemoveNuls(block, nul, n);
  if (auto* eof = static_cast<char*>(std::memchr(block + at, kCtrlZ, n - at))) {
    n = static_cast<size_t>(eof - block);
    s.ended = true;
  }
  s.end = n;
}

// Cleans what a line read from `from` can use: its longest length, its CR
// and the byte after that.
void CleanAhead(LineScan& s, size_t from) {
  const size_t to = std::min(s.end, from + kMaxLineLength + 2);
  const void* nul = std::memchr(s.data + from, '\0', to - from);
  const void* eof = std::memchr(s.data + from, kCtrlZ, to - from);
  if (nul == nullptr && eof == nullptr) return;
  const char* first = static_cast<const char*>(nul == nullptr ? eof : eof == nullptr ? nul : std::min(nul, eof));
  CleanFrom(s, static_cast<size_t>(first - s.data), from);
}

// The bits set in `x`, counted in the register: for the paths whose target
// has no count instruction (SSE2 alone, the plain loop), where the
// compiler's own count is a call into its runtime for every chunk.
constexpr unsigned BitsInRegister(uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555u);
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<unsigned>((x * 0x0101010101010101u) >> 56);
}

// The CRs in [from, to), for the line number of a line that failed. Kept out
// of the fast loop's paths: it runs once.
[[gnu::noinline]] size_t CountCrs(const char* from, const char* to) {
  return static_cast<size_t>(std::count(from, to, '\r'));
}

// The chunk at `at`; the last one of a block is copied into `tail` and filled
// with bytes that are none of those the scan looks for, so nothing is read
// beyond the block.
inline const char* ChunkAt(const char* data, size_t at, size_t end, char* tail) {
  if (end - at >= kChunk) return data + at;
  std::memcpy(tail, data + at, end - at);
  std::memset(tail + (end - at), 'x', kChunk - (end - at));
  return tail;
}

// The CR in [start, stop) that ends a line: the first that does not follow a
// line feed stored in the line (`before` is the line's byte before `start`).
const char* FindLineEnd(const char* start, const char* stop, char before) {
  for (const char* cr = start;; ++cr) {
    cr = static_cast<const char*>(std::memchr(cr, '\r', static_cast<size_t>(stop - cr)));
    if (cr == nullptr || (cr > start ? cr[-1] : before) != '\n') return cr;
  }
}

void AppendToLine(LineScan& s, const char* from, size_t length) {
  if (s.line.size() + length > kMaxLineLength) machine::Raise(machine::kIllegalFunctionCall);
  s.line.append(from, length);
}

// A whole line, to the rules (or to a test).
void TakeLine(LineScan& s, TallyRecord& record, std::string_view line) {
  if (s.hook != nullptr) {
    s.hook->call(s.hook->self, line);
  } else if (!line.empty() && kRuleMarker[static_cast<uint8_t>(line.front())]) {
    ApplyLineRules(record, line);
  }
}

// After a line's CR at `cr`: the LF that pairs with it, here or at the start
// of the next block.
void PastLineEnd(LineScan& s, const char* cr) {
  s.pos = static_cast<size_t>(cr - s.data) + 1;
  if (s.pos >= s.end) {
    s.skip_lf = true;
  } else if (s.data[s.pos] == '\n') {
    ++s.pos;
  }
}

// Goes on with the line the last block left unfinished; false when this
// block ends it neither.
bool ContinueLine(LineScan& s, TallyRecord& record) {
  if (s.pos >= s.end) return false;
  CleanAhead(s, s.pos);
  const char* start = s.data + s.pos;
  const char* stop = s.data + std::min(s.end, s.pos + kMaxLineLength + 2);
  const char* cr = FindLineEnd(start, stop, s.line.back());
  AppendToLine(s, start, static_cast<size_t>((cr == nullptr ? stop : cr) - start));
  if (cr == nullptr) {
    s.pos = static_cast<size_t>(stop - s.data);  // the block's end: a longer line has raised
    return false;
  }
  TakeLine(s, record, s.line);
  s.line.clear();
  PastLineEnd(s, cr);
  return true;
}

// The line at the current place, which the fast loop left: it ends on the
// block's last byte, or goes on in the next block (false). Its bytes are clean.
bool TakeTailLine(LineScan& s, TallyRecord& record) {
  ++s.lines;  // counted when it begins, so also while it waits
  const char* start = s.data + s.pos;
  const char* stop = s.data + s.end;
  const char* cr = FindLineEnd(start, stop, '\0');
  if (cr == nullptr) {
    AppendToLine(s, start, static_cast<size_t>(stop - start));
    s.pos = s.end;
    return false;
  }
  if (static_cast<size_t>(cr - start) > kMaxLineLength) machine::Raise(machine::kIllegalFunctionCall);
  TakeLine(s, record, {start, static_cast<size_t>(cr - start)});
  PastLineEnd(s, cr);
  return true;
}

}  // namespace

}  // namespace scan
