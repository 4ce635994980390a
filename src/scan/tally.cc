// SPDX-License-Identifier: MIT
#include "scan/tally.h"

#include <cfloat>
#include <cmath>

#include "machine/error.h"

namespace scan {

float ExtendedSumSoftware(float field, double addend) {
  // The exact sum is s + t (TwoSum); |t| is at most half an ulp of s.
  const double a = field;
  const double s = a + addend;
  const double b_virtual = s - a;
  const double t = (a - (s - b_virtual)) + (addend - b_virtual);
  if (t == 0 || s == 0) return static_cast<float>(s);

  // Round s + t to 64 significant bits: s fills 53 of them, so t becomes a
  // multiple of 2^-11 ulp(s). (Where the sum falls below a power of two s the
  // last bit is finer, but a power of two is never halfway between singles, so
  // the result below does not depend on it.)
  int exponent;
  std::frexp(s, &exponent);
  const int low_bit = exponent - 64;
  const double u = std::ldexp(std::nearbyint(std::ldexp(t, -low_bit)), low_bit);

  // Round s + u to single. s and every single midpoint lie on the double
  // grid and |u| < ulp(s), so u matters only when s is a midpoint itself.
  const float nearest = static_cast<float>(s);
  if (u == 0 || static_cast<double>(nearest) == s) return nearest;
  const bool s_above = s > static_cast<double>(nearest);
  const float below = s_above ? nearest : std::nextafter(nearest, -HUGE_VALF);
  const float above = s_above ? std::nextafter(nearest, HUGE_VALF) : nearest;
  // Beyond the largest single the next "single" is 2^128, the overflow threshold's far end.
  auto value = [](float x) { return std::isinf(x) ? std::copysign(0x1p128, x) : static_cast<double>(x); };
  if (s != (value(below) + value(above)) / 2) return nearest;
  return u > 0 ? above : below;
}

float ExtendedSum(float field, double addend) {
#if LDBL_MANT_DIG == 64 && !defined(NADRO_PORTABLE)
  return static_cast<float>(static_cast<long double>(field) + static_cast<long double>(addend));
#else
  return ExtendedSumSoftware(field, addend);
#endif
}

void AddToFieldExtended(float& field, double addend) {
  const float stored = ExtendedSum(field, addend);
  if (std::isinf(stored)) machine::Raise(machine::kOverflow);
  field = stored;
}

void ResetSession(TallyRecord& record) {
  record.session_tossed = 0;
  record.session_outbound = 0;
  record.session_duplicates = 0;
  record.session_netmail = 0;
}

int32_t ToInt32(double value) {
  const double rounded = std::nearbyint(value);  // default mode: nearest, ties to even
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) machine::Raise(machine::kOverflow);
  return static_cast<int32_t>(rounded);
}

void TakeSnapshot(TallyRecord& record) {
  // Only the sign of the unrounded sum counts, and the double sum of two
  // singles has the sign of the exact one (it is never rounded to zero).
  const double test = static_cast<double>(record.session_tossed) + static_cast<double>(record.session_netmail);
  if (!(test > 0)) return;
  record.last_tossed = record.session_tossed;
  record.last_outbound = record.session_outbound;
  record.last_duplicates = record.session_duplicates;
  record.last_netmail = ToInt32(record.session_netmail);
}

}  // namespace scan
