// SPDX-License-Identifier: MIT
// Number text forms. The short form is a sign place ("-" or a blank) and the
// digits; the print form adds one trailing blank. Singles show at most 7
// significant digits, in the exponent layout from ten million up and for
// fractions that reach past the 7th decimal place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace numtext {

// Room for the longest short form ("-2147483648", "-1.234568E-07").
inline constexpr size_t kMaxShortForm = 16;

// Write the short form into `out` (at least kMaxShortForm bytes); return its length.
size_t FormatShort(char* out, int16_t value);
size_t FormatShort(char* out, int32_t value);
size_t FormatShort(char* out, float value);

std::string ShortForm(int16_t value);
std::string ShortForm(int32_t value);
std::string ShortForm(float value);

std::string PrintForm(int16_t value);
std::string PrintForm(int32_t value);
std::string PrintForm(float value);

}  // namespace numtext
