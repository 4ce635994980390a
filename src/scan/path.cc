// SPDX-License-Identifier: MIT
#include "scan/path.h"

#include "scan/masks.h"

namespace scan {

bool CanRun(ScanPath path) {
  switch (path) {
    case ScanPath::kPortable: return true;
#if defined(NADRO_X86)
    case ScanPath::kSse2: return true;
    case ScanPath::kAvx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
    // Every processor with AVX-512BW has LZCNT too (not every compiler can ask).
    case ScanPath::kAvx512:
      return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
             __builtin_cpu_supports("popcnt");
#endif
#if defined(NADRO_NEON)
    case ScanPath::kNeon: return true;
#endif
    default: return false;
  }
}

ScanPath BestScanPath() {
  if (CanRun(ScanPath::kNeon)) return ScanPath::kNeon;
  if (CanRun(ScanPath::kAvx512)) return ScanPath::kAvx512;
  if (CanRun(ScanPath::kAvx2)) return ScanPath::kAvx2;
  if (CanRun(ScanPath::kSse2)) return ScanPath::kSse2;
  return ScanPath::kPortable;
}

}  // namespace scan
