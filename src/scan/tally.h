// SPDX-License-Identifier: MIT
// The tally record: every counter and stamp that one run learns from the log.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace scan {

// A stamp from the log: a start or stop line's characters 13 to 30, trimmed,
// so never more than 18. Held in the record itself: every session sets one,
// and that is then a copy of a few bytes.
struct Stamp {
  static constexpr size_t kMaxSize = 18;

  Stamp() = default;
  Stamp(std::string_view text) { Set(text); }
  // Becomes `text` (its first kMaxSize bytes), in place.
  void Set(std::string_view text) {
    const size_t n = std::min(text.size(), kMaxSize);
    size = static_cast<uint8_t>(n);
    if (n != 0) std::memcpy(bytes, text.data(), n);  // an empty text may have no data at all
  }
  operator std::string_view() const { return {bytes, size}; }
  friend bool operator==(const Stamp& a, std::string_view b) { return std::string_view(a) == b; }
  friend bool operator==(const Stamp& a, const Stamp& b) { return std::string_view(a) == std::string_view(b); }

  char bytes[kMaxSize] = {};
  uint8_t size = 0;  // the first `size` bytes are the stamp
};

struct TallyRecord {
  float total_tossed = 0;
  float total_outbound = 0;
  float total_duplicates = 0;
  float total_netmail = 0;
  float session_tossed = 0;
  float session_outbound = 0;
  float session_duplicates = 0;
  float session_netmail = 0;
  float last_tossed = 0;
  float last_outbound = 0;
  float last_duplicates = 0;
  int32_t last_netmail = 0;
  float first_seen = 0;
  float line_count = 0;
  float separator_count = 0;
  Stamp start_stamp;
  Stamp since_stamp;
  Stamp stop_stamp;

  bool operator==(const TallyRecord&) const = default;
};

// AddToField through the extended sum, for every case.
void AddToFieldExtended(float& field, double addend);

// Adds `addend` to `field`: the sum is formed with a 64-bit significand and
// stored rounded once to single, ties to even. A result beyond the largest
// finite single raises 6 and leaves the field unchanged.
inline void AddToField(float& field, double addend) {
  // Whole numbers below 2^52 sum exactly in double, and that exact sum is
  // rounded once, as the extended sum would be: the common case, inline.
  // (A single of 2^23 or more is whole.)
  const float magnitude = std::fabs(field);
  if (std::fabs(addend) < 0x1p52 && addend == static_cast<double>(static_cast<int64_t>(addend)) &&
      magnitude < 0x1p52f && (magnitude >= 0x1p23f || field == static_cast<float>(static_cast<int32_t>(field)))) {
    field = static_cast<float>(static_cast<double>(field) + addend);
    return;
  }
  AddToFieldExtended(field, addend);
}

// `field` + `addend` rounded first to a 64-bit significand, then to single,
// ties to even at both steps (infinite when it lies beyond the largest single).
// Uses x86's extended format where there is one, else ExtendedSumSoftware.
float ExtendedSum(float field, double addend);

// The same bits by exact software means, for hosts without the extended format.
float ExtendedSumSoftware(float field, double addend);

// Where a count kept in single precision stops growing by 1: 2^24.
inline constexpr uint32_t kSingleCountLimit = 16777216;

// Adds 1 to a counter that only ever grows by 1 (whole, 0 to 2^24): the same
// result as AddToField(field, 1), which stops growing at kSingleCountLimit.
inline void AddOne(float& field) {
  if (field < static_cast<float>(kSingleCountLimit)) field += 1.0f;
}

// Sets the four Session fields to 0.
void ResetSession(TallyRecord& record);

// When session_tossed + session_netmail (extended, unrounded) is above 0, copies
// the Session fields into the Last fields, session_netmail rounded to int32.
void TakeSnapshot(TallyRecord& record);

// Converts to the nearest int32, ties to even; out of range raises 6.
int32_t ToInt32(double value);

}  // namespace scan
