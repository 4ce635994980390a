// SPDX-License-Identifier: MIT
// Which way the line split finds its bytes: the widest vectors the processor
// has (AVX-512, AVX2 or SSE2 on x86-64, NEON on aarch64), or a plain loop on
// any processor. The lines and the bulletin are the same on every path.
#pragma once

namespace scan {

enum class ScanPath { kPortable, kSse2, kAvx2, kNeon, kAvx512 };

// The best path this processor (and build) runs.
ScanPath BestScanPath();

// Whether this processor (and build) can run `path`.
bool CanRun(ScanPath path);

}  // namespace scan
