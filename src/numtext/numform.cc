// SPDX-License-Identifier: MIT
#include "numtext/numform.h"

#include <charconv>
#include <cstring>

namespace numtext {

namespace {

size_t FormatInteger(char* out, int64_t value) {
  out[0] = value < 0 ? '-' : ' ';
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  const auto result = std::to_chars(out + 1, out + kMaxShortForm, magnitude);
  return static_cast<size_t>(result.ptr - out);
}

template <typename T>
std::string Short(T value) {
  char buffer[kMaxShortForm];
  return std::string(buffer, FormatShort(buffer, value));
}

template <typename T>
std::string Print(T value) {
  char buffer[kMaxShortForm + 1];
  const size_t n = FormatShort(buffer, value);
  buffer[n] = ' ';
  return std::string(buffer, n + 1);
}

// A magnitude to seven significant digits: digits x 10^scale, trailing
// zeros dropped.
struct SevenDigits {
  char digits[8];
  int count;  // 1 to 7
  int scale;
};

// Seven digits of `magnitude` (above 0), rounded by the eighth digit of its
// exact value alone.
SevenDigits RoundToSevenDigits(double magnitude) {
  // The exact value to 16 significant digits: "d.ddddddddddddddde[+-]xx".
  char sixteen[32];
  const auto printed = std::to_chars(sixteen, sixteen + sizeof sixteen, magnitude, std::chars_format::scientific, 15);
  int exponent = 0;                                      // of the first digit
  std::from_chars(sixteen + 19, printed.ptr, exponent);  // behind the 'e' and its sign
  if (sixteen[18] == '-') exponent = -exponent;

  SevenDigits seven;
  seven.digits[0] = sixteen[0];
  std::memcpy(seven.digits + 1, sixteen + 2, 6);
  int n = 7;
  if (sixteen[8] >= '5') {
    int i = 6;
    while (i >= 0 && seven.digits[i] == '9') seven.digits[i--] = '0';
    if (i >= 0) {
      ++seven.digits[i];
    } else {
      seven.digits[0] = '1';
      n = 1;
      ++exponent;
    }
  }
  while (n > 1 && seven.digits[n - 1] == '0') --n;
  seven.count = n;
  seven.scale = exponent - (n - 1);
  return seven;
}

// Writes the digits in the layout their size calls for: exponent form
// beyond seven places either way, a leading point below 1, else plain.
size_t LayOut(char* out, const SevenDigits& seven) {
  const char* digits = seven.digits;
  const int n = seven.count, x = seven.scale;
  char* p = out;
  if (x > 7 || x < -7 || n + x > 7) {
    *p++ = digits[0];
    if (n > 1) {
      *p++ = '.';
      std::memcpy(p, digits + 1, static_cast<size_t>(n - 1));
      p += n - 1;
    }
    const int e = x + n - 1;
    *p++ = 'E';
    *p++ = e < 0 ? '-' : '+';
    const int a = e < 0 ? -e : e;
    *p++ = static_cast<char>('0' + a / 10);
    *p++ = static_cast<char>('0' + a % 10);
  } else if (n + x <= 0) {
    *p++ = '.';
    for (int i = 0; i < -(n + x); ++i) *p++ = '0';
    std::memcpy(p, digits, static_cast<size_t>(n));
    p += n;
  } else if (x >= 0) {
    std::memcpy(p, digits, static_cast<size_t>(n));
    p += n;
    for (int i = 0; i < x; ++i) *p++ = '0';
  } else {
    std::memcpy(p, digits, static_cast<size_t>(n + x));
    p += n + x;
    *p++ = '.';
    std::memcpy(p, digits + n + x, static_cast<size_t>(-x));
    p += -x;
  }
  return static_cast<size_t>(p - out);
}

}  // namespace

size_t FormatShort(char* out, int16_t value) { return FormatInteger(out, value); }
size_t FormatShort(char* out, int32_t value) { return FormatInteger(out, value); }

size_t FormatShort(char* out, float value) {
  if (value == 0) {
    out[0] = ' ';
    out[1] = '0';
    return 2;
  }
  out[0] = value < 0 ? '-' : ' ';
  const SevenDigits seven = RoundToSevenDigits(value < 0 ? -static_cast<double>(value) : static_cast<double>(value));
  return 1 + LayOut(out + 1, seven);
}

std::string ShortForm(int16_t value) { return Short(value); }
std::string ShortForm(int32_t value) { return Short(value); }
std::string ShortForm(float value) { return Short(value); }
std::string PrintForm(int16_t value) { return Print(value); }
std::string PrintForm(int32_t value) { return Print(value); }
std::string PrintForm(float value) { return Print(value); }

}  // namespace numtext
