// SPDX-License-Identifier: MIT
// ParseNumber on arbitrary text, against a second reading of the same rules
// written as plainly as they are stated: same value (bit for bit), or the
// same error number. And NumberBefore, which reads common figures by itself,
// against that reading of the text after the marker, trimmed of blanks.
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "check.h"
#include "kit/testutil.h"
#include "machine/error.h"
#include "scan/parse_number.h"
#include "scan/rules.h"

namespace {

struct Result {
  double value = 0;
  int error = 0;
};

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// A whole number after "&": base, sign, digits wrapping in 32 bits, and the
// 16-bit reading unless an "&" follows.
Result Based(std::string_view t) {
  int base = 8;
  size_t k = 0;
  if (k < t.size() && (t[k] == 'H' || t[k] == 'h')) {
    base = 16;
    ++k;
  } else if (k < t.size() && (t[k] == 'O' || t[k] == 'o')) {
    ++k;
  }
  t = t.substr(k).substr(0, 255);  // 255 characters from behind the prefix
  k = 0;
  bool minus = false;
  if (k < t.size() && (t[k] == '+' || t[k] == '-')) minus = t[k++] == '-';
  uint32_t v = 0;
  for (; k < t.size(); ++k) {
    const char c = t[k];
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0 || d >= base) break;
    v = v * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
  }
  if (minus) v = ~v + 1;
  const char after = k < t.size() ? t[k] : 0;
  const int32_t wide = static_cast<int32_t>(v);
  if (after == '%' && (wide < -32768 || wide > 32767)) return {0, 13};
  if (after == '&') return {static_cast<double>(wide), 0};
  if ((v >> 16) == 0) return {static_cast<double>(static_cast<int16_t>(v)), 0};
  return {static_cast<double>(wide), 0};
}

// A decimal number: the skipped characters taken out first, then sign,
// digits and one point, exponent; the first 18 significant digits converted
// by strtod.
Result Decimal(std::string_view raw) {
  std::string t;
  for (char c : raw) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') t += c;
  }
  size_t k = 0;
  bool minus = false;
  if (k < t.size() && (t[k] == '+' || t[k] == '-')) minus = t[k++] == '-';
  std::string significant;
  long long scale = 0;
  bool point = false, any_digit = false;
  for (; k < t.size(); ++k) {
    const char c = t[k];
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      any_digit = true;
      if (significant.empty() && c == '0') {
        if (point) --scale;
      } else if (significant.size() < 18) {
        significant += c;
        if (point) --scale;
      } else if (!point) {
        ++scale;
      }
    } else {
      break;
    }
  }
  bool exponent = false;
  if (k < t.size() && (t[k] == 'E' || t[k] == 'e' || t[k] == 'D' || t[k] == 'd')) {
    exponent = true;
    ++k;
    bool eminus = false;
    if (k < t.size() && (t[k] == '+' || t[k] == '-')) eminus = t[k++] == '-';
    long long e = 0;
    for (; k < t.size() && t[k] >= '0' && t[k] <= '9'; ++k) e = std::min(e * 10 + (t[k] - '0'), 10'000'000LL);
    scale += eminus ? -e : e;
  }
  const char after = k < t.size() ? t[k] : 0;
  double value = 0;
  if (!significant.empty()) {
    const std::string text = significant + "e" + std::to_string(scale);
    value = std::strtod(text.c_str(), nullptr);
    if (value >= DBL_MAX) return {0, 6};
    if (minus && value != 0) value = -value;  // an underflow gives 0, never minus 0
  }
  (void)any_digit;
  const bool whole = !point && !exponent;
  if (after == '%' && !(whole && value >= -32768 && value <= 32767)) return {0, 13};
  if (after == '&' && !(whole && value >= -2147483648.0 && value <= 2147483647.0)) return {0, 13};
  return {value, 0};
}

Result Plain(std::string_view t) {
  size_t i = 0;
  while (i < t.size() && Blank(t[i])) ++i;
  t.remove_prefix(i);
  if (!t.empty() && t[0] == '&') return Based(t.substr(1));
  return Decimal(t.substr(0, 255));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Result got;
  got.error = testutil::RaisedNumber([&] { got.value = scan::ParseNumber(text); });
  const Result want = Plain(text);
  FUZZ_CHECK(got.error == want.error);
  FUZZ_CHECK(got.error != 0 || std::memcmp(&got.value, &want.value, sizeof got.value) == 0);

  // The same text as a line, with p anywhere in it from 2 on.
  if (size >= 2) {
    const size_t p = 2 + data[0] % (size - 1);
    std::string_view figure = text.substr(1, p - 1);
    while (!figure.empty() && figure.front() == ' ') figure.remove_prefix(1);
    while (!figure.empty() && figure.back() == ' ') figure.remove_suffix(1);
    Result before;
    before.error = testutil::RaisedNumber([&] { before.value = scan::NumberBefore(text, p); });
    const Result plain = Plain(figure);
    FUZZ_CHECK(before.error == plain.error);
    FUZZ_CHECK(before.error != 0 || std::memcmp(&before.value, &plain.value, sizeof before.value) == 0);
  }
  return 0;
}
