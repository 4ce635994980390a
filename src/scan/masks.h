// SPDX-License-Identifier: MIT
// Internal to scan: the vector intrinsics are compiled only by the scan's own
// sources; other rooms see scan/path.h and scan/bytes.h.
//
// The bytes the line split looks for, found 64 at a time: CR, and the rare
// NUL and 1Ah; where lines are short, also the CRs after an LF and the rule
// markers that begin a line. One routine per vector width: the widest the
// processor has (AVX2 with BMI or SSE2 on x86-64, NEON on aarch64), or a
// plain loop on any processor.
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

#include "scan/bytes.h"
#include "scan/path.h"

namespace scan {

inline constexpr size_t kChunk = 64;  // bytes looked at per step of the fast line search

// Which of a chunk's 64 bytes are CRs, and which are NUL or 1Ah.
struct Masks {
  uint64_t cr;
  uint64_t rare;
};

inline Masks PortableMasks(const char* p) {
  Masks m{0, 0};
  for (size_t i = 0; i < kChunk; ++i) {
    m.cr |= static_cast<uint64_t>(p[i] == '\r') << i;
    m.rare |= static_cast<uint64_t>(IsRare(p[i])) << i;
  }
  return m;
}

// A chunk taken whole: its CRs, and whether it holds anything else the line
// split must look at (`notable`): a NUL or 1Ah, a CR right after an LF, or a
// rule's marker right after a CR or a CR LF. Reads the two bytes before the
// chunk too.
struct WholeMasks {
  uint64_t cr;
  bool notable;
};

// Which of a notable chunk's bytes are NUL or 1Ah, CRs right after an LF, and
// markers right after a CR or a CR LF.
struct NotableMasks {
  uint64_t rare;
  uint64_t cr_after_lf;
  uint64_t candidates;
};

// The plain loop's one pass over a chunk: its CRs and its notable bytes.
inline NotableMasks PortableNotableBytes(const char* p, uint64_t& cr) {
  NotableMasks n{0, 0, 0};
  cr = 0;
  for (ptrdiff_t i = 0; i < static_cast<ptrdiff_t>(kChunk); ++i) {
    const bool after_end = p[i - 1] == '\r' || (p[i - 2] == '\r' && p[i - 1] == '\n');
    cr |= static_cast<uint64_t>(p[i] == '\r') << i;
    n.rare |= static_cast<uint64_t>(IsRare(p[i])) << i;
    n.cr_after_lf |= static_cast<uint64_t>(p[i] == '\r' && p[i - 1] == '\n') << i;
    n.candidates |= static_cast<uint64_t>(IsMarker(p[i]) && after_end) << i;
  }
  return n;
}

inline NotableMasks PortableNotable(const char* p) {
  uint64_t cr;
  return PortableNotableBytes(p, cr);
}

inline WholeMasks PortableWhole(const char* p) {
  uint64_t cr;
  const NotableMasks n = PortableNotableBytes(p, cr);
  return {cr, (n.rare | n.cr_after_lf | n.candidates) != 0};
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

// The notable bytes of the 16 at `p`, one compare result per byte.
[[gnu::always_inline]] inline void Sse2NotableBytes(const char* p, __m128i& cr, __m128i& rare, __m128i& cr_after_lf,
                                                    __m128i& candidates) {
  auto load = [](const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
  auto eq = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  const __m128i v = load(p), q = load(p - 1), r = load(p - 2);
  const __m128i q_lf = eq(q, '\n');
  cr = eq(v, '\r');
  rare = _mm_or_si128(eq(v, '\0'), eq(v, kCtrlZ));
  cr_after_lf = _mm_and_si128(cr, q_lf);
  // '!' and '#' differ in one bit.
  const __m128i marker =
      _mm_or_si128(_mm_or_si128(eq(v, '-'), eq(v, 'S')), eq(_mm_and_si128(v, _mm_set1_epi8('\xFD')), '!'));
  candidates = _mm_and_si128(marker, _mm_or_si128(eq(q, '\r'), _mm_and_si128(eq(r, '\r'), q_lf)));
}

[[gnu::always_inline]] inline uint64_t Sse2Bits(__m128i v) { return static_cast<uint16_t>(_mm_movemask_epi8(v)); }

[[gnu::always_inline]] inline WholeMasks Sse2Whole(const char* p) {
  WholeMasks w{0, false};
  __m128i any = _mm_setzero_si128();
  for (int i = 0; i < 4; ++i) {
    __m128i cr, rare, cr_after_lf, candidates;
    Sse2NotableBytes(p + 16 * i, cr, rare, cr_after_lf, candidates);
    w.cr |= Sse2Bits(cr) << (16 * i);
    any = _mm_or_si128(any, _mm_or_si128(_mm_or_si128(rare, cr_after_lf), candidates));
  }
  w.notable = _mm_movemask_epi8(any) != 0;
  return w;
}

[[gnu::always_inline]] inline NotableMasks Sse2Notable(const char* p) {
  NotableMasks n{0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    __m128i cr, rare, cr_after_lf, candidates;
    Sse2NotableBytes(p + 16 * i, cr, rare, cr_after_lf, candidates);
    n.rare |= Sse2Bits(rare) << (16 * i);
    n.cr_after_lf |= Sse2Bits(cr_after_lf) << (16 * i);
    n.candidates |= Sse2Bits(candidates) << (16 * i);
  }
  return n;
}

[[gnu::always_inline, gnu::target("avx2")]] inline __m256i Avx2Load(const char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

[[gnu::always_inline, gnu::target("avx2")]] inline __m256i Avx2Eq(__m256i v, char c) {
  return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c));
}

// The notable bytes of the 32 at `p`, one compare result per byte.
[[gnu::always_inline, gnu::target("avx2")]] inline void Avx2NotableBytes(const char* p, __m256i& cr, __m256i& rare,
                                                                         __m256i& cr_after_lf, __m256i& candidates) {
  const __m256i v = Avx2Load(p), q = Avx2Load(p - 1), r = Avx2Load(p - 2);
  const __m256i q_lf = Avx2Eq(q, '\n');
  cr = Avx2Eq(v, '\r');
  rare = _mm256_or_si256(Avx2Eq(v, '\0'), Avx2Eq(v, kCtrlZ));
  cr_after_lf = _mm256_and_si256(cr, q_lf);
  // '!' and '#' differ in one bit.
  const __m256i marker = _mm256_or_si256(_mm256_or_si256(Avx2Eq(v, '-'), Avx2Eq(v, 'S')),
                                         Avx2Eq(_mm256_and_si256(v, _mm256_set1_epi8('\xFD')), '!'));
  candidates = _mm256_and_si256(marker, _mm256_or_si256(Avx2Eq(q, '\r'), _mm256_and_si256(Avx2Eq(r, '\r'), q_lf)));
}

[[gnu::always_inline, gnu::target("avx2")]] inline WholeMasks Avx2Whole(const char* p) {
  __m256i cr_a, rare_a, cross_a, cand_a, cr_b, rare_b, cross_b, cand_b;
  Avx2NotableBytes(p, cr_a, rare_a, cross_a, cand_a);
  Avx2NotableBytes(p + 32, cr_b, rare_b, cross_b, cand_b);
  const __m256i any = _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(rare_a, cross_a), cand_a),
                                      _mm256_or_si256(_mm256_or_si256(rare_b, cross_b), cand_b));
  return {Avx2Bits(cr_a) | Avx2Bits(cr_b) << 32, !_mm256_testz_si256(any, any)};
}

[[gnu::always_inline, gnu::target("avx2")]] inline NotableMasks Avx2Notable(const char* p) {
  __m256i cr_a, rare_a, cross_a, cand_a, cr_b, rare_b, cross_b, cand_b;
  Avx2NotableBytes(p, cr_a, rare_a, cross_a, cand_a);
  Avx2NotableBytes(p + 32, cr_b, rare_b, cross_b, cand_b);
  return {Avx2Bits(rare_a) | Avx2Bits(rare_b) << 32, Avx2Bits(cross_a) | Avx2Bits(cross_b) << 32,
          Avx2Bits(cand_a) | Avx2Bits(cand_b) << 32};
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

inline void NeonNotableBytes(const uint8_t* p, uint8x16_t& cr, uint8x16_t& rare, uint8x16_t& cr_after_lf,
                             uint8x16_t& candidates) {
  const uint8x16_t v = vld1q_u8(p), q = vld1q_u8(p - 1), r = vld1q_u8(p - 2);
  const uint8x16_t q_lf = vceqq_u8(q, vdupq_n_u8('\n'));
  cr = vceqq_u8(v, vdupq_n_u8('\r'));
  rare = vorrq_u8(vceqzq_u8(v), vceqq_u8(v, vdupq_n_u8(static_cast<uint8_t>(kCtrlZ))));
  cr_after_lf = vandq_u8(cr, q_lf);
  // '!' and '#' differ in one bit.
  const uint8x16_t marker = vorrq_u8(vorrq_u8(vceqq_u8(v, vdupq_n_u8('-')), vceqq_u8(v, vdupq_n_u8('S'))),
                                     vceqq_u8(vandq_u8(v, vdupq_n_u8(0xFD)), vdupq_n_u8('!')));
  const uint8x16_t after_end = vorrq_u8(vceqq_u8(q, vdupq_n_u8('\r')), vandq_u8(vceqq_u8(r, vdupq_n_u8('\r')), q_lf));
  candidates = vandq_u8(marker, after_end);
}

inline WholeMasks NeonWhole(const char* p) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(p);
  uint8x16_t cr[4], rare, cross, cand;
  uint8x16_t any = vdupq_n_u8(0);
  for (int i = 0; i < 4; ++i) {
    NeonNotableBytes(bytes + 16 * i, cr[i], rare, cross, cand);
    any = vorrq_u8(any, vorrq_u8(vorrq_u8(rare, cross), cand));
  }
  return {NeonBits(cr[0], cr[1], cr[2], cr[3]), vmaxvq_u8(any) != 0};
}

inline NotableMasks NeonNotable(const char* p) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(p);
  uint8x16_t cr, rare[4], cross[4], cand[4];
  for (int i = 0; i < 4; ++i) NeonNotableBytes(bytes + 16 * i, cr, rare[i], cross[i], cand[i]);
  return {NeonBits(rare[0], rare[1], rare[2], rare[3]), NeonBits(cross[0], cross[1], cross[2], cross[3]),
          NeonBits(cand[0], cand[1], cand[2], cand[3])};
}
#endif

}  // namespace scan
