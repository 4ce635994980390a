// SPDX-License-Identifier: MIT
#include "scan/path.h"

#include "scan/masks.h"

namespace scan {

// A path counts as runnable only if this build has its loop and the processor its instructions.
bool CanRun(ScanPath path) {
  switch (path) {
    case ScanPath::kPortable: return true;
#if defined(NADRO_X86)
    case ScanPath::kSse2: return true;
    // A processor with AVX2 but no BMI falls back to SSE2.
    case ScanPath::kAvx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
#endif
#if defined(NADRO_NEON)
    case ScanPath::kNeon: return true;
#endif
    default: return false;
  }
}

ScanPath BestScanPath() {
  // The table stands best first, so the first runnable entry wins.
  for (const ScanPathEntry& entry : kScanPaths) {
    if (CanRun(entry.path)) return entry.path;
  }
  return ScanPath::kPortable;
}

std::string_view NameOf(ScanPath path) {
  for (const ScanPathEntry& entry : kScanPaths) {
    if (entry.path == path) return entry.name;
  }
  return "Portable";
}

}  // namespace scan
