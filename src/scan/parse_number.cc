// SPDX-License-Identifier: MIT
#include "scan/parse_number.h"

#include <cfloat>
#include <charconv>
#include <cstdint>
#include <optional>

#include "machine/error.h"

namespace scan {

namespace {

constexpr size_t kCharsTakingPart = 255;
constexpr int kSignificantDigits = 18;
constexpr int64_t kExponentCap = 1'000'000;  // far past any double; keeps the sum from overflowing

bool IsLeadingSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsSkippedInDecimal(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int DigitValue(char c, int base) {
  int d;
  if (c >= '0' && c <= '9') {
    d = c - '0';
  } else if (c >= 'A' && c <= 'F') {
    d = c - 'A' + 10;
  } else if (c >= 'a' && c <= 'f') {
    d = c - 'a' + 10;
  } else {
    return -1;
  }
  return d < base ? d : -1;
}

// Raises 13 when a type mark follows a number that is not a plain whole number
// within the mark's range.
void CheckTypeMark(char mark, bool plain_whole, double value) {
  if (mark == '%' && !(plain_whole && value >= -32768.0 && value <= 32767.0)) {
    machine::Raise(machine::kTypeMismatch);
  }
  if (mark == '&' && !(plain_whole && value >= -2147483648.0 && value <= 2147483647.0)) {
    machine::Raise(machine::kTypeMismatch);
  }
}

// A whole number in base 16 or 8; `text` starts behind the "&".
double ParseBased(std::string_view text) {
  int base = 8;
  if (!text.empty() && (text[0] == 'H' || text[0] == 'h')) {
    base = 16;
    text.remove_prefix(1);
  } else if (!text.empty() && (text[0] == 'O' || text[0] == 'o')) {
    text.remove_prefix(1);
  }
  text = text.substr(0, kCharsTakingPart);
  size_t k = 0;
  bool negative = false;
  if (k < text.size() && (text[k] == '+' || text[k] == '-')) negative = text[k++] == '-';
  uint32_t bits = 0;  // more digits than 32 bits hold simply wrap
  for (int d; k < text.size() && (d = DigitValue(text[k], base)) >= 0; ++k) {
    bits = bits * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
  }
  if (negative) bits = 0u - bits;
  const char mark = k < text.size() ? text[k] : '\0';
  const int32_t wide = static_cast<int32_t>(bits);
  CheckTypeMark(mark, true, wide);
  if ((bits >> 16) == 0 && mark != '&') return static_cast<int16_t>(bits);
  return wide;
}

// The value of `count` significant digits x 10^`scale`, correctly rounded;
// 6 when it reaches the largest double, 0 below the smallest. `digits` has
// room behind the digits for "e" and the exponent.
double DigitsTimesTenTo(char* digits, int count, int64_t scale, bool negative) {
  if (count == 0) return 0;
  double value = 0;
  if (count <= 15 && scale >= -22 && scale <= 22) {
    // Both operands exact: one correctly rounded operation (the usual fast path).
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    int64_t whole = 0;
    for (int i = 0; i < count; ++i) whole = whole * 10 + (digits[i] - '0');
    const double m = static_cast<double>(whole);
    value = scale >= 0 ? m * kPowers[scale] : m / kPowers[-scale];
    return negative ? -value : value;
  }
  digits[count] = 'e';
  const auto [end, ec] = std::to_chars(digits + count + 1, digits + kSignificantDigits + 24, scale);
  (void)ec;  // the buffer holds any int64
  const auto parsed = std::from_chars(digits, end, value);
  if (parsed.ec == std::errc::result_out_of_range) {
    if (scale > 0) machine::Raise(machine::kOverflow);
    value = 0;  // below the smallest subnormal
  } else if (value >= DBL_MAX) {
    machine::Raise(machine::kOverflow);
  }
  return negative && value != 0 ? -value : value;
}

double ParseDecimal(std::string_view text) {
  size_t k = 0;
  const size_t n = text.size();
  auto skip = [&] {
    while (k < n && IsSkippedInDecimal(text[k])) ++k;
  };

  skip();
  bool negative = false;
  if (k < n && (text[k] == '+' || text[k] == '-')) negative = text[k++] == '-';

  char digits[kSignificantDigits + 24];  // the significant digits, then "e" and the exponent
  int count = 0;
  int64_t scale = 0;  // the value is digits x 10^scale
  bool point = false;
  for (;; ++k) {
    skip();
    if (k >= n) break;
    const char c = text[k];
    if (c >= '0' && c <= '9') {
      if (count == 0 && c == '0') {
        if (point) --scale;
      } else if (count < kSignificantDigits) {
        digits[count++] = c;
        if (point) --scale;
      } else if (!point) {
        ++scale;
      }
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }

  bool exponent = false;
  if (k < n && (text[k] == 'E' || text[k] == 'e' || text[k] == 'D' || text[k] == 'd')) {
    exponent = true;
    ++k;
    skip();
    bool exponent_negative = false;
    if (k < n && (text[k] == '+' || text[k] == '-')) exponent_negative = text[k++] == '-';
    int64_t e = 0;
    for (;; ++k) {
      skip();
      if (k >= n || text[k] < '0' || text[k] > '9') break;
      if (e < kExponentCap) e = e * 10 + (text[k] - '0');
    }
    scale += exponent_negative ? -e : e;
  }
  skip();
  const char mark = k < n ? text[k] : '\0';

  const double value = DigitsTimesTenTo(digits, count, scale, negative);
  CheckTypeMark(mark, !point && !exponent, value);
  return value;
}

}  // namespace

// Up to 15 digits are exact in a double, so the value is the digits.
double CommonFigure(std::string_view text) {
  size_t k = 0;
  int64_t value = 0;
  while (k < text.size() && k < 15 && text[k] >= '0' && text[k] <= '9') value = value * 10 + (text[k++] - '0');
  if (k == 0 || (k < text.size() && text[k] >= '0' && text[k] <= '9')) return kNotCommon;
  while (k < text.size() && text[k] == ' ') ++k;
  if (k == text.size()) return static_cast<double>(value);
  const char c = text[k];
  const bool exponent = c == 'E' || c == 'e' || c == 'D' || c == 'd';
  if (exponent ? k + 1 != text.size()
               : ((c >= '0' && c <= '9') || c == '.' || c == '%' || c == '&' || c == '\t' || c == '\r' || c == '\n')) {
    return kNotCommon;  // more digits, an exponent with more to it, a point, a type mark, a skipped byte
  }
  return static_cast<double>(value);
}

double ParseNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsLeadingSpace(text[i])) ++i;
  if (const double common = CommonFigure(text.substr(i, kCharsTakingPart)); common != kNotCommon) return common;
  if (i < text.size() && text[i] == '&') return ParseBased(text.substr(i + 1));
  return ParseDecimal(text.substr(i, kCharsTakingPart));
}

}  // namespace scan
