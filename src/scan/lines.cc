// SPDX-License-Identifier: MIT
#include "scan/lines.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "machine/error.h"
#include "scan/lines_helpers.h"
#include "scan/masks.h"
#include "scan/rules.h"

namespace scan {

namespace {

namespace portable {
#define SCAN_TARGET
// The same loop is included once per namespace, each time with that path's mask types and bit
// count, so ScanWholeLines can choose among separate ScanLines functions.
#define SCAN_MASKS PortableMasks
#define SCAN_CHUNK PortableChunk
#define SCAN_CRS PortableCrs
#define SCAN_BITS BitsInRegister
#include "scan/lines_loop.inc"
}  // namespace portable

#if defined(NADRO_X86)
namespace sse2 {
#define SCAN_TARGET
#define SCAN_MASKS Sse2Masks
#define SCAN_CHUNK Sse2Chunk
#define SCAN_CRS Sse2Crs
#define SCAN_BITS BitsInRegister
#include "scan/lines_loop.inc"
}  // namespace sse2

namespace avx2 {
// Only this path is built for AVX2 and BMI, so it may run only where the processor has them;
// MakeLineScan checks that with CanRun.
#define SCAN_TARGET [[gnu::target("avx2,bmi")]]
#define SCAN_MASKS Avx2Masks
#define SCAN_CHUNK Avx2Chunk
#define SCAN_CRS Avx2Crs
#define SCAN_BITS(x) static_cast<unsigned>(std::popcount(x))  // the target has POPCNT
#include "scan/lines_loop.inc"
}  // namespace avx2

#endif

#if defined(NADRO_NEON)
namespace neon {
#define SCAN_TARGET
#define SCAN_MASKS NeonMasks
#define SCAN_CHUNK NeonChunk
#define SCAN_CRS NeonCrs
#define SCAN_BITS(x) static_cast<unsigned>(std::popcount(x))
#include "scan/lines_loop.inc"
}  // namespace neon
#endif

template <bool kEveryLine>
void ScanWholeLines(LineScan& s, TallyRecord& record) {
  switch (s.path) {
#if defined(NADRO_X86)
    case ScanPath::kAvx2: return avx2::ScanLines<kEveryLine>(s, record);
    case ScanPath::kSse2: return sse2::ScanLines<kEveryLine>(s, record);
#endif
#if defined(NADRO_NEON)
    case ScanPath::kNeon: return neon::ScanLines<kEveryLine>(s, record);
#endif
    // Takes kPortable, and also a path whose loop is not built for this platform.
    default: return portable::ScanLines<kEveryLine>(s, record);
  }
}

// The block's lines, one after the other.
bool SplitBlock(LineScan& s, TallyRecord& record, std::string_view block) {
  if (s.ended) return false;
  s.data = block.data();
  s.pos = 0;
  s.end = block.size();
  // A block of nothing but NULs leaves s.end at 0 and skip_lf set, so the LF is still looked for
  // at the start of the next block.
  if (s.skip_lf) {
    // The LF that pairs with the last block's CR may stand behind NULs.
    if (s.end > 0 && IsRare(s.data[0])) CleanFrom(s, 0, 0);
    if (s.end > 0) {
      s.skip_lf = false;
      if (s.data[0] == '\n') s.pos = 1;
    }
  }
  // The unfinished line comes before all else in the block. It must not be empty here, because
  // ContinueLine reads its last byte.
  if (!s.line.empty() && !ContinueLine(s, record)) return !s.ended;
  for (;;) {
    if (s.hook != nullptr) {
      ScanWholeLines<true>(s, record);
    } else {
      ScanWholeLines<false>(s, record);
    }
    // The fast loop can stop before a last line. TakeTailLine either completes it, and the loop
    // goes round again, or stores it in s.line for the next block and returns false.
    if (s.pos >= s.end || !TakeTailLine(s, record)) return !s.ended;
  }
}

}  // namespace

LineScan MakeLineScan(TallyRecord& record, ScanPath path) {
  record.first_seen = 0;
  LineScan s;
  s.path = CanRun(path) ? path : BestScanPath();
  s.line.reserve(256);
  return s;
}

bool ScanBlock(LineScan& s, TallyRecord& record, std::string_view block) {
  // The record's count is brought up to the split's whenever it returns, and
  // when a line fails: the lines that fail are counted.
  try {
    const bool more = SplitBlock(s, record, block);
    StoreLines(s, record);
    return more;
  } catch (...) {
    StoreLines(s, record);
    throw;
  }
}

// The line was counted when it began, so the count stays as it is. A log that ends on a line's CR
// leaves nothing here and gains no extra empty line.
void FinishScan(LineScan& s, TallyRecord& record) {
  if (s.line.empty()) return;
  TakeLine(s, record, s.line);
  s.line.clear();
}

void ScanBytes(TallyRecord& record, std::string_view bytes, size_t block_size, ScanPath path) {
  LineScan s = MakeLineScan(record, path);
  ScanBytes(s, record, bytes, block_size);
}

void ScanBytes(LineScan& s, TallyRecord& record, std::string_view bytes, size_t block_size) {
  // block_size must be above zero, or bytes would never shrink. Ten bytes in blocks of 4 go over
  // as 4, 4 and 2. After a 1Ah the rest is skipped, but FinishScan still takes the line begun
  // before it.
  while (!bytes.empty()) {
    const std::string_view block = bytes.substr(0, block_size);
    bytes.remove_prefix(block.size());
    if (!ScanBlock(s, record, block)) break;
  }
  FinishScan(s, record);
}

}  // namespace scan
