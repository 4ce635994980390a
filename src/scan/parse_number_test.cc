// SPDX-License-Identifier: MIT
#include "scan/parse_number.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kit/testutil.h"
#include "machine/error.h"

namespace scan {
namespace {

struct Case {
  std::string text;
  double value;
  int error = 0;
};

void Check(const Case& c) {
  double v = 0;
  const int error = testutil::RaisedNumber([&] { v = ParseNumber(c.text); });
  EXPECT_EQ(error, c.error) << "'" << c.text << "' gave " << v;
  if (error != 0) return;
  EXPECT_EQ(v, c.value) << "'" << c.text << "'";
  if (v == 0) {
    EXPECT_FALSE(std::signbit(v)) << "'" << c.text << "' gave minus 0";
  }
}

TEST(ParseNumber, Decimals) {
  const Case cases[] = {
      {"", 0},
      {"   ", 0},
      {"12", 12},
      {" \t\n12 ", 12},
      {"1 234", 1234},  // blanks are skipped between digits
      {"1\t2\r3\n4", 1234},
      {"-5", -5},
      {"+5", 5},
      {"- 5", -5},
      {"-", 0},
      {"+", 0},
      {".", 0},
      {"abc", 0},
      {"E5", 0},
      {"-E5", 0},
      {"1.5", 1.5},
      {".5", 0.5},
      {"1.2.3", 1.2},  // a second point ends the number
      {"12 messages", 12},
      {"007", 7},
      {"-0", 0},
      {"0.000", 0},
  };
  for (const Case& c : cases) Check(c);
}

TEST(ParseNumber, Exponents) {
  const Case cases[] = {
      {"1E3", 1000},
      {"1e3", 1000},
      {"1D3", 1000},
      {"1d-2", 0.01},
      {"1 E 3", 1000},
      {"1E+3", 1000},
      {"3 d", 3},  // an exponent letter without digits counts 0
      {"1E", 1},
      {"1E-", 1},
      {"1.5e1", 15},
      {"2.5E-1x", 0.25},
      {"1E99999999999999999999", 0, machine::kOverflow},  // exponents have any number of digits
      {"1E-99999999999999999999", 0},
      {"0E999999", 0},
      {"0.0001E4", 1},
  };
  for (const Case& c : cases) Check(c);
}

TEST(ParseNumber, EighteenSignificantDigitsAndTheDoubleRange) {
  const Case cases[] = {
      {"123456789012345", 123456789012345.0},  // up to 15 digits exactly
      // Digits past the 18th before the point count for the size only.
      {"1234567890123456789012", 1.23456789012345678e21},
      // ...and after it are dropped: the 19th digit would round this up.
      {"1.0000000000000001110224", 1.0},
      {"0.000123456789012345678999", 1.23456789012345678e-4},
      {"1.7976931348623156e308", std::nextafter(DBL_MAX, 0.0)},  // below the maximum
      {"1.7976931348623157e308", 0, machine::kOverflow},         // reaches it
      {"1E308", 1e308},
      {"1E309", 0, machine::kOverflow},
      {"-1E400", 0, machine::kOverflow},
      {"1E-400", 0},
      {"4.9406564584124654E-324", 4.9406564584124654e-324},
      {"1E-320", 1e-320},
  };
  for (const Case& c : cases) Check(c);
}

TEST(ParseNumber, OnlyTheFirst255CharactersTakePart) {
  const std::string gap(253, ' ');
  Check({"1" + gap + "23", 12});
  Check({"  \t1" + gap + "23", 12});  // counted from the first non-blank
  Check({"1" + gap + "2%", 12});      // the % is the 256th character
}

TEST(ParseNumber, TypeMarksDemandAWholeNumberInRange) {
  const Case cases[] = {
      {"5%", 5},
      {"5 %", 5},
      {"32767%", 32767},
      {"-32768%", -32768},
      {"32768%", 0, machine::kTypeMismatch},
      {"-32769%", 0, machine::kTypeMismatch},
      {"1.5%", 0, machine::kTypeMismatch},
      {"1.0%", 0, machine::kTypeMismatch},
      {"1E3%", 0, machine::kTypeMismatch},
      {"1D%", 0, machine::kTypeMismatch},
      {"40000&", 40000},
      {"2147483647&", 2147483647},
      {"-2147483648&", -2147483648.0},
      {"2147483648&", 0, machine::kTypeMismatch},
      {"1.5&", 0, machine::kTypeMismatch},
      {"5#", 5},
      {"5!", 5},
      {"1E400%", 0, machine::kOverflow},  // the overflow comes first
      {"%", 0},
  };
  for (const Case& c : cases) Check(c);
}

TEST(ParseNumber, BasePrefixes) {
  const Case cases[] = {
      {"&H1F", 31},        {"&h1f", 31},
      {"  &H10", 16},      {"&HFFFF", -1},  // upper 16 bits 0: a signed 16-bit value
      {"&H8000", -32768},  {"&H10000", 65536},
      {"&HFFFF&", 65535},  // ... unless & follows
      {"&HFFFFFFFF", -1},  {"&H80000000", -2147483648.0},
      {"&H-1", -1},        {"&H-FFFF", -65535},
      {"&O17", 15},        {"&o17", 15},
      {"&17", 15},  // any other character is the first octal digit
      {"&8", 0},           {"&H", 0},
      {"&HG1", 0},         {"& H10", 0},
      {"&H1 2", 1},                                                 // nothing is skipped inside
      {"&H7FFF%", 32767},  {"&HFFFF%", 0, machine::kTypeMismatch},  // the 32-bit value 65535 is no 16-bit value
      {"&HFFFFFFFF%", -1}, {"&H1.5", 1},
  };
  for (const Case& c : cases) Check(c);
}

TEST(ParseNumber, UpTo18DigitsMatchesACorrectlyRoundedConversion) {
  testutil::Random random{0x2545F4914F6CDD1Dull};
  auto next = [&] { return random.Next(); };
  for (int i = 0; i < 50000; ++i) {
    std::string digits;
    const size_t count = 1 + random.Below(18);
    for (size_t k = 0; k < count; ++k) digits += static_cast<char>('0' + next() % 10);
    if (next() % 2) digits.insert(random.Below(digits.size() + 1), ".");
    std::string text = (next() % 3 == 0 ? "-" : "") + digits;
    if (next() % 2) text += "E" + std::to_string(static_cast<int>(next() % 640) - 320);
    const double want = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(want) || std::fabs(want) >= DBL_MAX) continue;  // the overflow cases are above
    const double got = ParseNumber(text);
    if (want == 0) {
      EXPECT_EQ(got, 0) << text;
    } else {
      ASSERT_EQ(got, want) << text;
    }
  }
}

}  // namespace
}  // namespace scan
