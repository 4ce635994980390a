// SPDX-License-Identifier: MIT
// Which way the line split finds its bytes: the widest vectors the processor
// has (AVX2 or SSE2 on x86-64, NEON on aarch64), or a plain loop on any
// processor. The lines and the bulletin are the same on every path.
#pragma once

#include <string_view>

namespace scan {

enum class ScanPath { kPortable, kSse2, kAvx2, kNeon };

// Every path, best first, with its name: the one table the build, the tests
// and the benchmarks read (a path this build has no loop for never runs).
struct ScanPathEntry {
  ScanPath path;
  std::string_view name;
};
inline constexpr ScanPathEntry kScanPaths[] = {
    {ScanPath::kNeon, "Neon"},
    {ScanPath::kAvx2, "Avx2"},
    {ScanPath::kSse2, "Sse2"},
    {ScanPath::kPortable, "Portable"},
};

// The best path this processor (and build) runs.
ScanPath BestScanPath();

// Whether this processor (and build) can run `path`.
bool CanRun(ScanPath path);

// `path`'s name in the table.
std::string_view NameOf(ScanPath path);

}  // namespace scan
