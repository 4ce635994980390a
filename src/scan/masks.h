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

// A chunk as the fast loop sees it, one bit a byte: its CRs, and the lines
// that begin in it with a byte that can begin a rule's line.
struct ChunkBits {
  uint64_t cr;
  uint64_t candidates;
  uint64_t unusual;  // not 0 when it holds anything but lines that end in CR LF
};

// The LFs that are not right after a CR, and the CRs not followed by their
// LF, of a chunk whose CRs and LFs are `cr` and `lf`; `before` is the CRs of
// the chunk before it. (The last CR's LF is the next chunk's first byte,
// tested there.)
constexpr uint64_t Unpaired(uint64_t cr, uint64_t lf, uint64_t before) { return lf ^ (cr << 1 | before >> 63); }

// A chunk's bits from its CRs, LFs, markers and whether it holds a NUL or a
// 1Ah, `before` as above: a line begins two bytes after a CR (its LF
// between), or at the chunk's first byte when the bit 62 of `before` says
// so.
constexpr ChunkBits BitsOf(uint64_t cr, uint64_t lf, uint64_t marker, uint64_t rare, uint64_t before) {
  return {cr, marker & (cr << 2 | before >> 62), rare | Unpaired(cr, lf, before)};
}

// Which of the 64 bytes at `p` are CRs.
inline uint64_t PortableCrs(const char* p) {
  uint64_t cr = 0;
  for (size_t i = 0; i < kChunk; ++i) cr |= static_cast<uint64_t>(p[i] == '\r') << i;
  return cr;
}

// The chunks taken at once, found by a function object that keeps the
// constants its vectors need, made once before the loop: First for the first
// chunk, whose edge `before` tells, and Next for each after it, whose edge the
// chunk before has told (`before` its CRs).
struct PortableChunk {
  ChunkBits First(const char* p, uint64_t before) const { return Next(p, before); }
  ChunkBits Next(const char* p, uint64_t before) const;
};

inline ChunkBits PortableChunk::Next(const char* p, uint64_t before) const {
  uint64_t cr = 0, lf = 0, marker = 0, rare = 0;
  for (size_t i = 0; i < kChunk; ++i) {
    cr |= static_cast<uint64_t>(p[i] == '\r') << i;
    lf |= static_cast<uint64_t>(p[i] == '\n') << i;
    marker |= static_cast<uint64_t>(IsMarker(p[i])) << i;
    rare |= static_cast<uint64_t>(IsRare(p[i]));
  }
  return BitsOf(cr, lf, marker, rare, before);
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

[[gnu::always_inline]] inline uint64_t Sse2Bits(__m128i v) { return static_cast<uint16_t>(_mm_movemask_epi8(v)); }

// '-', 'S', and '!' or '#', which differ in one bit.
[[gnu::always_inline]] inline __m128i Sse2Marker(__m128i v) {
  return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('-')), _mm_cmpeq_epi8(v, _mm_set1_epi8('S'))),
                      _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8('\xFD')), _mm_set1_epi8('!')));
}

[[gnu::always_inline]] inline uint64_t Sse2Crs(const char* p) {
  uint64_t cr = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    cr |= Sse2Bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))) << (16 * i);
  }
  return cr;
}

// As the AVX2 path, in four 16-byte vectors: the first chunk taken from its
// masks and the edge before it, each after it from the bytes one further on
// and one before (its neighbours' bytes are there to be read).
struct Sse2Chunk {
  [[gnu::always_inline]] static __m128i Load(const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  [[gnu::always_inline]] static __m128i Rare(__m128i v) {
    return _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()), _mm_cmpeq_epi8(v, _mm_set1_epi8(kCtrlZ)));
  }
  // As the other paths, and the LF of the last CR, the next chunk's first
  // byte, too: Next does not look at it again.
  [[gnu::always_inline]] ChunkBits First(const char* p, uint64_t before) const {
    uint64_t cr = 0, lf = 0, marker = 0;
    __m128i rare = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) {
      const __m128i v = Load(p + 16 * i);
      cr |= Sse2Bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))) << (16 * i);
      lf |= Sse2Bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))) << (16 * i);
      marker |= Sse2Bits(Sse2Marker(v)) << (16 * i);
      rare = _mm_or_si128(rare, Rare(v));
    }
    ChunkBits bits = BitsOf(cr, lf, marker, static_cast<uint64_t>(_mm_movemask_epi8(rare) != 0), before);
    bits.unusual |= static_cast<uint64_t>((cr >> 63 != 0) != (p[kChunk] == '\n'));
    return bits;
  }
  // A chunk after one taken: the byte after each CR must be an LF, and the
  // byte before each LF a CR (the chunk before tested its first byte); a line
  // begins after each LF.
  [[gnu::always_inline]] ChunkBits Next(const char* p, uint64_t) const {
    uint64_t cr = 0, starts = 0;
    __m128i odd = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) {
      const __m128i v = Load(p + 16 * i);
      const __m128i crs = _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'));
      cr |= Sse2Bits(crs) << (16 * i);
      const __m128i lf_after = _mm_cmpeq_epi8(Load(p + 16 * i + 1), _mm_set1_epi8('\n'));
      odd = _mm_or_si128(odd, _mm_or_si128(_mm_xor_si128(crs, lf_after), Rare(v)));
      const __m128i lf_before = _mm_cmpeq_epi8(Load(p + 16 * i - 1), _mm_set1_epi8('\n'));
      starts |= Sse2Bits(_mm_and_si128(Sse2Marker(v), lf_before)) << (16 * i);
    }
    return {cr, starts, static_cast<uint64_t>(_mm_movemask_epi8(odd) != 0)};
  }
};

[[gnu::always_inline, gnu::target("avx2")]] inline __m256i Avx2Load(const char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

[[gnu::always_inline, gnu::target("avx2")]] inline __m256i Avx2Eq(__m256i v, char c) {
  return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c));
}

[[gnu::always_inline, gnu::target("avx2")]] inline uint64_t Avx2Crs(const char* p) {
  return Avx2Bits(Avx2Eq(Avx2Load(p), '\r')) | Avx2Bits(Avx2Eq(Avx2Load(p + 32), '\r')) << 32;
}

struct Avx2Chunk {
  [[gnu::target("avx2")]] Avx2Chunk()
      : cr(_mm256_set1_epi8('\r')),
        lf(_mm256_set1_epi8('\n')),
        eof(_mm256_set1_epi8(kCtrlZ)),
        dash(_mm256_set1_epi8('-')),
        s(_mm256_set1_epi8('S')),
        bang(_mm256_set1_epi8('!')),
        fd(_mm256_set1_epi8('\xFD')) {
    // Held in registers for the loop: not made again in it.
    asm("" : "+x"(cr), "+x"(lf), "+x"(eof), "+x"(dash), "+x"(s), "+x"(bang), "+x"(fd));
  }
  // '-', 'S', and '!' or '#', which differ in one bit.
  [[gnu::always_inline, gnu::target("avx2")]] __m256i Marker(__m256i v) const {
    return _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, dash), _mm256_cmpeq_epi8(v, s)),
                           _mm256_cmpeq_epi8(_mm256_and_si256(v, fd), bang));
  }
  [[gnu::always_inline, gnu::target("avx2")]] __m256i Rare(__m256i v) const {
    return _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_setzero_si256()), _mm256_cmpeq_epi8(v, eof));
  }
  // As the other paths, and the LF of the last CR, the next chunk's first
  // byte, too: Next does not look at it again.
  [[gnu::always_inline, gnu::target("avx2")]] ChunkBits First(const char* p, uint64_t before) const {
    const __m256i a = Avx2Load(p), b = Avx2Load(p + 32);
    const __m256i rare = _mm256_or_si256(Rare(a), Rare(b));
    const uint64_t crs = Avx2Bits(_mm256_cmpeq_epi8(a, cr)) | Avx2Bits(_mm256_cmpeq_epi8(b, cr)) << 32;
    const uint64_t lfs = Avx2Bits(_mm256_cmpeq_epi8(a, lf)) | Avx2Bits(_mm256_cmpeq_epi8(b, lf)) << 32;
    ChunkBits bits = BitsOf(crs, lfs, Avx2Bits(Marker(a)) | Avx2Bits(Marker(b)) << 32,
                            static_cast<uint64_t>(!_mm256_testz_si256(rare, rare)), before);
    bits.unusual |= static_cast<uint64_t>((crs >> 63 != 0) != (p[kChunk] == '\n'));
    return bits;
  }
  // A chunk after one taken, so its neighbours' bytes are there to be read:
  // the byte after each CR must be an LF, and the byte before each LF a CR
  // (the chunk before tested its first byte); a line begins after each LF.
  [[gnu::always_inline, gnu::target("avx2")]] ChunkBits Next(const char* p, uint64_t) const {
    const __m256i a = Avx2Load(p), b = Avx2Load(p + 32);
    const __m256i cr_a = _mm256_cmpeq_epi8(a, cr), cr_b = _mm256_cmpeq_epi8(b, cr);
    const __m256i unpaired = _mm256_or_si256(_mm256_xor_si256(cr_a, _mm256_cmpeq_epi8(Avx2Load(p + 1), lf)),
                                             _mm256_xor_si256(cr_b, _mm256_cmpeq_epi8(Avx2Load(p + 33), lf)));
    const __m256i odd = _mm256_or_si256(unpaired, _mm256_or_si256(Rare(a), Rare(b)));
    const __m256i starts_a = _mm256_and_si256(Marker(a), _mm256_cmpeq_epi8(Avx2Load(p - 1), lf));
    const __m256i starts_b = _mm256_and_si256(Marker(b), _mm256_cmpeq_epi8(Avx2Load(p + 31), lf));
    return {Avx2Bits(cr_a) | Avx2Bits(cr_b) << 32, Avx2Bits(starts_a) | Avx2Bits(starts_b) << 32,
            static_cast<uint64_t>(!_mm256_testz_si256(odd, odd))};
  }
  __m256i cr, lf, eof, dash, s, bang, fd;
};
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

inline uint64_t NeonCrs(const char* p) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(p);
  const uint8x16_t cr = vdupq_n_u8('\r');
  return NeonBits(vceqq_u8(vld1q_u8(bytes), cr), vceqq_u8(vld1q_u8(bytes + 16), cr), vceqq_u8(vld1q_u8(bytes + 32), cr),
                  vceqq_u8(vld1q_u8(bytes + 48), cr));
}

struct NeonChunk {
  ChunkBits First(const char* p, uint64_t before) const { return Next(p, before); }
  ChunkBits Next(const char* p, uint64_t before) const;
};

inline ChunkBits NeonChunk::Next(const char* p, uint64_t before) const {
  const auto* bytes = reinterpret_cast<const uint8_t*>(p);
  uint8x16_t v[4], cr[4], lf[4], marker[4];
  uint8x16_t rare = vdupq_n_u8(0);
  for (int i = 0; i < 4; ++i) {
    v[i] = vld1q_u8(bytes + 16 * i);
    cr[i] = vceqq_u8(v[i], vdupq_n_u8('\r'));
    lf[i] = vceqq_u8(v[i], vdupq_n_u8('\n'));
    // '-', 'S', and '!' or '#', which differ in one bit.
    marker[i] = vorrq_u8(vorrq_u8(vceqq_u8(v[i], vdupq_n_u8('-')), vceqq_u8(v[i], vdupq_n_u8('S'))),
                         vceqq_u8(vandq_u8(v[i], vdupq_n_u8(0xFD)), vdupq_n_u8('!')));
    rare = vorrq_u8(rare, vorrq_u8(vceqzq_u8(v[i]), vceqq_u8(v[i], vdupq_n_u8(static_cast<uint8_t>(kCtrlZ)))));
  }
  const uint64_t crs = NeonBits(cr[0], cr[1], cr[2], cr[3]);
  return BitsOf(crs, NeonBits(lf[0], lf[1], lf[2], lf[3]), NeonBits(marker[0], marker[1], marker[2], marker[3]),
                vmaxvq_u8(rare), before);
}
#endif

}  // namespace scan
