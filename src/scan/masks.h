// SPDX-License-Identifier: MIT
// The bytes the line split looks for, found 64 at a time: CR, and the rare
// NUL and 1Ah. One routine per vector width: the widest the processor has
// (AVX2 with BMI, SSE2), or a plain loop on any processor.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// NADRO_PORTABLE builds the plain loop and the software sum on any host, so
// that the paths other processors take are compiled and tested here too.
#if defined(__x86_64__) && defined(__SSE2__) && !defined(NADRO_PORTABLE)
#define NADRO_X86 1
#include <immintrin.h>
#endif

namespace scan {

enum class ScanPath { kPortable, kSse2, kAvx2 };

// The best path this processor (and build) runs.
ScanPath BestScanPath();

// Whether this processor (and build) can run `path`.
bool CanRun(ScanPath path);

inline constexpr char kCtrlZ = 0x1A;
inline constexpr size_t kChunk = 64;  // bytes looked at per step of the fast line search

// Which of a chunk's 64 bytes are CRs, and which are NUL or 1Ah.
struct Masks {
  uint64_t cr;
  uint64_t rare;
};

constexpr bool IsRare(char c) { return c == '\0' || c == kCtrlZ; }

inline Masks PortableMasks(const char* p) {
  Masks m{0, 0};
  for (size_t i = 0; i < kChunk; ++i) {
    m.cr |= static_cast<uint64_t>(p[i] == '\r') << i;
    m.rare |= static_cast<uint64_t>(IsRare(p[i])) << i;
  }
  return m;
}

#if defined(NADRO_X86)
// NUL and 1Ah are rare: one OR-ed compare tells whether the chunk has any.
[[gnu::always_inline]] inline Masks Sse2Masks(const char* p) {
  const __m128i cr = _mm_set1_epi8('\r'), nul = _mm_setzero_si128(), eof = _mm_set1_epi8(kCtrlZ);
  Masks m{0, 0};
  for (int i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    m.cr |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)))) << (16 * i);
    const __m128i rare = _mm_or_si128(_mm_cmpeq_epi8(bytes, nul), _mm_cmpeq_epi8(bytes, eof));
    m.rare |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(rare))) << (16 * i);
  }
  return m;
}

[[gnu::always_inline, gnu::target("avx2")]] inline uint64_t Avx2Bits(__m256i v) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(v)));
}

[[gnu::always_inline, gnu::target("avx2")]] inline Masks Avx2Masks(const char* p) {
  const __m256i cr = _mm256_set1_epi8('\r'), nul = _mm256_setzero_si256(), eof = _mm256_set1_epi8(kCtrlZ);
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  Masks m{Avx2Bits(_mm256_cmpeq_epi8(a, cr)) | Avx2Bits(_mm256_cmpeq_epi8(b, cr)) << 32, 0};
  const __m256i rare_a = _mm256_or_si256(_mm256_cmpeq_epi8(a, nul), _mm256_cmpeq_epi8(a, eof));
  const __m256i rare_b = _mm256_or_si256(_mm256_cmpeq_epi8(b, nul), _mm256_cmpeq_epi8(b, eof));
  const __m256i rare = _mm256_or_si256(rare_a, rare_b);
  if (!_mm256_testz_si256(rare, rare)) m.rare = Avx2Bits(rare_a) | Avx2Bits(rare_b) << 32;
  return m;
}
#endif

}  // namespace scan
