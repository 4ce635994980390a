// SPDX-License-Identifier: MIT
// The bytes the line split looks for, found 64 at a time: CR, and the rare
// NUL and 1Ah. One routine per vector width: the widest the processor has
// (AVX2 with BMI or SSE2 on x86-64, NEON on aarch64), or a plain loop on any
// processor.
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
// NEON is always there on aarch64 (in little-endian order, as the masks are
// built).
#if defined(__aarch64__) && defined(__ARM_NEON) && defined(__ORDER_LITTLE_ENDIAN__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && !defined(NADRO_PORTABLE)
#define NADRO_NEON 1
#include <arm_neon.h>
#endif

namespace scan {

enum class ScanPath { kPortable, kSse2, kAvx2, kNeon };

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

// The first bytes of the lines that can match a rule.
constexpr bool IsMarker(char c) { return c == '-' || c == 'S' || c == '#' || c == '!'; }

inline Masks PortableMasks(const char* p) {
  Masks m{0, 0};
  for (size_t i = 0; i < kChunk; ++i) {
    m.cr |= static_cast<uint64_t>(p[i] == '\r') << i;
    m.rare |= static_cast<uint64_t>(IsRare(p[i])) << i;
  }
  return m;
}

// Which of a chunk's bytes are LFs.
inline uint64_t PortableLfs(const char* p) {
  uint64_t lf = 0;
  for (size_t i = 0; i < kChunk; ++i) lf |= static_cast<uint64_t>(p[i] == '\n') << i;
  return lf;
}

// Which of a chunk's bytes are rule markers ('-', 'S', '#', '!').
inline uint64_t PortableMarkers(const char* p) {
  uint64_t marker = 0;
  for (size_t i = 0; i < kChunk; ++i) marker |= static_cast<uint64_t>(IsMarker(p[i])) << i;
  return marker;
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

[[gnu::always_inline]] inline uint64_t Sse2Lfs(const char* p) {
  uint64_t lf = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    lf |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))))) << (16 * i);
  }
  return lf;
}

[[gnu::always_inline]] inline uint64_t Sse2Markers(const char* p) {
  uint64_t marker = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const __m128i any = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('-')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('S'))),
                                     _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('#')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('!'))));
    marker |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(any))) << (16 * i);
  }
  return marker;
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

[[gnu::always_inline, gnu::target("avx2")]] inline uint64_t Avx2Lfs(const char* p) {
  const __m256i lf = _mm256_set1_epi8('\n');
  return Avx2Bits(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), lf)) |
         Avx2Bits(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)), lf)) << 32;
}

[[gnu::always_inline, gnu::target("avx2")]] inline uint64_t Avx2MarkerBits(const char* p) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i any = _mm256_or_si256(
      _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('-')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('S'))),
      _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('#')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('!'))));
  return Avx2Bits(any);
}

[[gnu::always_inline, gnu::target("avx2")]] inline uint64_t Avx2Markers(const char* p) {
  return Avx2MarkerBits(p) | Avx2MarkerBits(p + 32) << 32;
}
#endif

#if defined(NADRO_NEON)
// The 64 compare results of four vectors (each byte 0 or FFh) as one bit each,
// byte i of the chunk in bit i: each byte keeps its bit within its group of
// eight, and three pairwise additions gather the groups.
inline uint64_t NeonBits(uint8x16_t a, uint8x16_t b, uint8x16_t c, uint8x16_t d) {
  const uint8x16_t weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t ab = vpaddq_u8(vandq_u8(a, weights), vandq_u8(b, weights));
  const uint8x16_t cd = vpaddq_u8(vandq_u8(c, weights), vandq_u8(d, weights));
  const uint8x16_t abcd = vpaddq_u8(ab, cd);
  return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(abcd, abcd)), 0);
}

// NUL and 1Ah are rare: one OR-ed compare tells whether the chunk has any.
inline Masks NeonMasks(const char* p) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(p);
  const uint8x16_t v0 = vld1q_u8(bytes), v1 = vld1q_u8(bytes + 16), v2 = vld1q_u8(bytes + 32),
                   v3 = vld1q_u8(bytes + 48);
  const uint8x16_t cr = vdupq_n_u8('\r'), eof = vdupq_n_u8(static_cast<uint8_t>(kCtrlZ));
  Masks m{NeonBits(vceqq_u8(v0, cr), vceqq_u8(v1, cr), vceqq_u8(v2, cr), vceqq_u8(v3, cr)), 0};
  const uint8x16_t r0 = vorrq_u8(vceqzq_u8(v0), vceqq_u8(v0, eof)), r1 = vorrq_u8(vceqzq_u8(v1), vceqq_u8(v1, eof)),
                   r2 = vorrq_u8(vceqzq_u8(v2), vceqq_u8(v2, eof)), r3 = vorrq_u8(vceqzq_u8(v3), vceqq_u8(v3, eof));
  if (vmaxvq_u8(vorrq_u8(vorrq_u8(r0, r1), vorrq_u8(r2, r3))) != 0) m.rare = NeonBits(r0, r1, r2, r3);
  return m;
}

inline uint64_t NeonLfs(const char* p) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(p);
  const uint8x16_t lf = vdupq_n_u8('\n');
  return NeonBits(vceqq_u8(vld1q_u8(bytes), lf), vceqq_u8(vld1q_u8(bytes + 16), lf), vceqq_u8(vld1q_u8(bytes + 32), lf),
                  vceqq_u8(vld1q_u8(bytes + 48), lf));
}

inline uint64_t NeonMarkers(const char* p) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(p);
  auto markers = [](uint8x16_t v) {
    return vorrq_u8(vorrq_u8(vceqq_u8(v, vdupq_n_u8('-')), vceqq_u8(v, vdupq_n_u8('S'))),
                    vorrq_u8(vceqq_u8(v, vdupq_n_u8('#')), vceqq_u8(v, vdupq_n_u8('!'))));
  };
  return NeonBits(markers(vld1q_u8(bytes)), markers(vld1q_u8(bytes + 16)), markers(vld1q_u8(bytes + 32)),
                  markers(vld1q_u8(bytes + 48)));
}
#endif

}  // namespace scan
