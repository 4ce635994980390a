// SPDX-License-Identifier: MIT
#include "scan/hash_line.h"

#include <bit>
#include <cstdint>

#include "scan/masks.h"

namespace scan {

// Candidate starts are tried from left to right and each offset is set only while it is still
// kNotFound, so tossed and extracted hold the first match of each. The pass stops as soon as all
// three patterns are found.
HashLineFinds FindHashLinePatterns(std::string_view line) {
  HashLineFinds finds;
  // True when everything is found.
  auto look_at = [&](size_t at) {
    const std::string_view rest = line.substr(at);
    if (rest[0] == 'm') {
      if ((finds.tossed == kNotFound || finds.extracted == kNotFound) && rest.starts_with(kMessagesWere)) {
        const std::string_view end = rest.substr(kMessagesWere.size());
        if (finds.tossed == kNotFound && end.starts_with(kTossedEnd)) finds.tossed = at;
        if (finds.extracted == kNotFound && end.starts_with(kExtractedEnd)) finds.extracted = at;
      }
    } else if (!finds.netmail && rest.starts_with(kNetmail)) {
      finds.netmail = true;
    }
    return finds.tossed != kNotFound && finds.extracted != kNotFound && finds.netmail;
  };
  // No pattern begins later than this.
  if (line.size() < kShortestPattern) return finds;
  // A 40-byte line gives last = 24, since the shortest pattern takes 16 bytes. This also keeps
  // each 16-byte load below within the line.
  const size_t last = line.size() - kShortestPattern;
  const char* text = line.data();
#if defined(NADRO_X86)
  const __m128i m = _mm_set1_epi8('m'), capital_i = _mm_set1_epi8('I');
  for (size_t at = 0; at <= last; at += 16) {  // the 16 bytes loaded lie in the line
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    uint32_t starts = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, m), _mm_cmpeq_epi8(bytes, capital_i))));
    // Drops candidates beyond last: with last = 24 and at = 16 the mask is (2 << 8) - 1 = 0x1FF,
    // which keeps offsets 16 to 24.
    if (last - at < 15) starts &= (2u << (last - at)) - 1;
    // Clearing the lowest set bit each time visits the candidates in rising order.
    for (; starts != 0; starts &= starts - 1) {
      if (look_at(at + static_cast<unsigned>(std::countr_zero(starts)))) return finds;
    }
  }
#else
  for (size_t at = 0; at <= last; ++at) {
    if ((text[at] == 'm' || text[at] == 'I') && look_at(at)) return finds;
  }
#endif
  return finds;
}

}  // namespace scan
