// SPDX-License-Identifier: MIT
#include "numtext/numform.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <string>

namespace numtext {
namespace {

// "_" stands for a blank in the expected texts.
std::string Blanks(std::string text) {
  for (char& c : text) {
    if (c == '_') c = ' ';
  }
  return text;
}

// Each row is checked twice, through PrintForm and through ShortForm, and the streamed value names
// the row that failed.
TEST(PrintForm, Singles) {
  struct Case {
    float value;
    const char* print;
  };
  // The rows circle the switch between plain and exponent form. Up to seven significant digits are
  // kept: 9999999 stays plain, 10000000 becomes 1E+07, and 12345678 is rounded to 1.234568E+07.
  // Below one, a value stays plain while seven decimal places hold it: 1e-7 does, 1.5e-7 would
  // need eight.
  const Case cases[] = {
      {0, "_0_"},
      {-0.0f, "_0_"},
      {1, "_1_"},
      {25, "_25_"},
      {-3, "-3_"},
      {1200, "_1200_"},
      {1234567, "_1234567_"},
      {1234567.5f, "_1234568_"},  // the 8th digit 5 rounds up
      {9999999, "_9999999_"},
      {10000000, "_1E+07_"},
      {9999999.5f, "_1E+07_"},  // held as ten million
      {12345678, "_1.234568E+07_"},
      {16777217.0f, "_1.677722E+07_"},    // held as 16777216
      {2147483647.0f, "_2.147484E+09_"},  // held as 2147483648
      {0.5f, "_.5_"},
      {-0.5f, "-.5_"},
      {-0.25f, "-.25_"},
      {0.1f, "_.1_"},
      {1.0f / 3, "_.3333333_"},
      {2.0f / 3, "_.6666667_"},
      {123.456f, "_123.456_"},
      {0.0001f, "_.0001_"},
      {0.01f, "_.01_"},
      {0.012345678f, "_1.234568E-02_"},
      {1e-7f, "_.0000001_"},
      {1.5e-7f, "_1.5E-07_"},
      {-1.5e-7f, "-1.5E-07_"},
      {1e-8f, "_1E-08_"},
      {1e38f, "_1E+38_"},
      {FLT_MAX, "_3.402823E+38_"},
      {-FLT_MAX, "-3.402823E+38_"},
      {0x1p-149f, "_1.401298E-45_"},  // the smallest subnormal
      {99999.99f, "_99999.99_"},
      {0.9999999f, "_.9999999_"},
      {0.009999999776482582f, "_.01_"},  // 9999999 and an 8th digit of 7 carry to .01
      {99999997952.0f, "_1E+11_"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrintForm(c.value), Blanks(c.print)) << c.value;
    const std::string print = Blanks(c.print);
    // The short form is the print form without its final blank, while the sign position stays:
    // "_25_" gives " 25". Every row must therefore end in a blank.
    EXPECT_EQ(ShortForm(c.value), print.substr(0, print.size() - 1)) << c.value;
  }
}

TEST(PrintForm, Integers) {
  EXPECT_EQ(PrintForm(int16_t{52}), " 52 ");
  EXPECT_EQ(PrintForm(int16_t{0}), " 0 ");
  // The magnitude 32768 does not fit int16_t, so this row catches a sign change made in the narrow
  // type.
  EXPECT_EQ(PrintForm(int16_t{-32768}), "-32768 ");
  EXPECT_EQ(PrintForm(int16_t{32767}), " 32767 ");
  EXPECT_EQ(PrintForm(int32_t{2147483647}), " 2147483647 ");
  EXPECT_EQ(PrintForm(int32_t{INT32_MIN}), "-2147483648 ");
  EXPECT_EQ(PrintForm(int32_t{-7}), "-7 ");
  // Integers keep all their digits: the same value held as a float prints as 1.677722E+07.
  EXPECT_EQ(ShortForm(int32_t{16777216}), " 16777216");
  EXPECT_EQ(ShortForm(int16_t{-1}), "-1");
}

}  // namespace
}  // namespace numtext
