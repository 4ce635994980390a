// SPDX-License-Identifier: MIT
#include "scan/tally.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "kit/testutil.h"
#include "machine/error.h"

namespace scan {
namespace {

int ErrorOf(void (*f)(float&, double), float& field, double addend) {
  return testutil::RaisedNumber([&] { f(field, addend); });
}

TEST(AddToField, SumsAreFormedWith64BitsAndStoredRoundedToSingle) {
  struct Case {
    float field;
    double addend;
    float stored;
  };
  const Case cases[] = {
      {0, 16777219, 16777220},  // halfway: ties to even
      {16777216, 1, 16777216},  // a counter stops growing at 2^24
      {16777216, 3, 16777220},
      {0, 2.5, 2.5f},  // fractions are added as they are
      {1, -3, -2},
      {5, -5, 0},
      // Exact sum just above a single halfway point; the 64-bit sum keeps the
      // 2^-60 that a double would lose, so it rounds up.
      {1, 0x1p-24 + 0x1p-60, 1 + 0x1p-23f},
      // Beyond the 64-bit significand the sum is the halfway point itself.
      {1, 0x1p-24 + 0x1p-70, 1},
      {FLT_MAX, 1e31, FLT_MAX},  // under half an ulp: still finite
  };
  for (const Case& c : cases) {
    float field = c.field;
    AddToField(field, c.addend);
    EXPECT_EQ(field, c.stored) << c.field << " + " << c.addend;
  }
}

// Whole numbers take a shortcut; it must store what the extended sum stores,
// also where a double sum would no longer be exact (beyond 2^53).
TEST(AddToField, WholeNumbersStoreTheExtendedSum) {
  std::vector<std::pair<float, double>> cases = {
      {16777216, 1},
      {16777216, 3},
      {0x1p30f, 65},
      {0x1p30f, 64},
      {0x1p52f, 1},
      {0x1p52f, 0x1p52 - 1},
      {0x1p51f, 0x1p52 - 1},
      {-0x1p51f, -0x1p52 + 1},
      {0x1p53f, 1},
      {0x1p60f, 3},
      {0x1p51f, 0x1p53 + 2},
      {-16777216, -16777219},
      {2147483648.0f, 1},
      {0, 4503599627370497.0},
      // A double sum lands on a single halfway point that the exact sum passes.
      {0x1p60f, 0x1p36 + 1},
      {0.25f, 0x1p51 + 0x1p27},
      {8388607.5f, 0x1p51 + 0x1p27}};
  testutil::Random random{0x13198A2E03707344ull};
  for (int i = 0; i < 20000; ++i) {
    const int field_bits = static_cast<int>(random.Next() % 62), addend_bits = static_cast<int>(random.Next() % 62);
    auto whole = [&](int bits) {
      const double magnitude = static_cast<double>(random.Next() >> (63 - bits));
      return random.Next() % 2 ? -magnitude : magnitude;
    };
    cases.emplace_back(static_cast<float>(whole(field_bits)), whole(addend_bits));
  }
  for (const auto& [start, addend] : cases) {
    float field = start;
    AddToField(field, addend);
    EXPECT_EQ(field, ExtendedSum(start, addend)) << start << " + " << addend;
  }
}

// Whole addends from 2^52 on take the extended sum: in double their sum with
// the field may be rounded once before it is rounded to single. Here the
// exact sum 2^53 + 2^29 + 1 lies just past a single's halfway point, which the
// double sum would round down onto.
TEST(AddToField, AWholeAddendFrom2To52OnIsNotRoundedTwice) {
  float field = 536870976;
  AddToField(field, 9007199254740929.0);
  EXPECT_EQ(field, 0x1p53f + 0x1p30f);  // 9.0072E+15, not 9.007199E+15
}

TEST(AddToField, AStoreBeyondTheLargestSingleRaises6AndKeepsTheField) {
  const double addends[] = {1e39, -1e39, 1e38};
  for (double addend : addends) {
    float field = addend == 1e38 ? 3e38f : 0;
    const float before = field;
    EXPECT_EQ(ErrorOf(AddToField, field, addend), machine::kOverflow) << addend;
    EXPECT_EQ(field, before);
  }
  float field = -3e38f;
  EXPECT_EQ(ErrorOf(AddToField, field, -1e38), machine::kOverflow);
}

TEST(AddOne, MatchesAddingOneUpTo2To24) {
  for (float start : {0.0f, 1.0f, 16777215.0f, 16777216.0f}) {
    float a = start, b = start;
    AddOne(a);
    AddToField(b, 1);
    EXPECT_EQ(a, b) << start;
  }
}

TEST(ToInt32, RoundsToNearestEvenAndRaises6OutOfRange) {
  EXPECT_EQ(ToInt32(2.5), 2);
  EXPECT_EQ(ToInt32(3.5), 4);
  EXPECT_EQ(ToInt32(-2.5), -2);
  EXPECT_EQ(ToInt32(2147483647.0), 2147483647);
  EXPECT_EQ(ToInt32(-2147483648.0), INT32_MIN);
  for (double v : {2147483648.0, -2147483649.0, 1e300}) {
    EXPECT_EQ(testutil::RaisedNumber([&] { ToInt32(v); }), machine::kOverflow) << v;
  }
}

TEST(TakeSnapshot, TakenOnlyWhenTossedPlusNetmailIsAboveZero) {
  struct Case {
    float tossed, netmail, outbound, duplicates;
    bool taken;
  };
  const Case cases[] = {
      {5, 0, 2, 4, true},         {0, 1, 0, 0, true},   {0, 0, 7, 3, false},  // outbound and duplicates alone take none
      {-3, 2, 1, 1, false},                                                   // the sum is -1
      {0, 0, 0, 0, false},        {-2, 2, 9, 9, false},                       // exactly 0 is not above it
      {0x1p-149f, 0, 1, 1, true},                                             // the smallest single is
  };
  for (const Case& c : cases) {
    TallyRecord r;
    r.last_tossed = 11;
    r.last_outbound = 12;
    r.last_duplicates = 13;
    r.last_netmail = 14;
    r.session_tossed = c.tossed;
    r.session_netmail = c.netmail;
    r.session_outbound = c.outbound;
    r.session_duplicates = c.duplicates;
    TakeSnapshot(r);
    if (c.taken) {
      EXPECT_EQ(r.last_tossed, c.tossed);
      EXPECT_EQ(r.last_outbound, c.outbound);
      EXPECT_EQ(r.last_duplicates, c.duplicates);
      EXPECT_EQ(r.last_netmail, static_cast<int32_t>(c.netmail));
    } else {
      EXPECT_EQ(r.last_tossed, 11);
      EXPECT_EQ(r.last_outbound, 12);
      EXPECT_EQ(r.last_duplicates, 13);
      EXPECT_EQ(r.last_netmail, 14);
    }
    EXPECT_EQ(r.session_tossed, c.tossed) << "the snapshot never changes the Session fields";
  }
}

}  // namespace
}  // namespace scan

namespace scan {
namespace {

// The software sum must give the extended format's bits; on x86 both are here.
TEST(ExtendedSumSoftware, GivesTheBitsOfTheExtendedFormat) {
#if LDBL_MANT_DIG != 64
  GTEST_SKIP() << "the reference is x87's extended format, which this processor does not have";
#endif
  std::vector<std::pair<float, double>> cases = {
      {1, 0x1p-24 + 0x1p-60},
      {1, 0x1p-24 + 0x1p-70},
      {1, 0x1p-24},
      {1, -0x1p-25},
      {1, -0x1p-25 - 0x1p-70},
      {1, -0x1p-25 - 0x1p-62},
      {16777216, 1},
      {16777216, 3},
      {FLT_MAX, 1e31},
      {FLT_MAX, 1.0141204801825835e31},
      {FLT_MAX, 1.0141204801825836e31},
      {-FLT_MAX, -1.0141204801825836e31},
      {0, 1e39},
      {0, 1e-50},
      {0x1p-149f, 0x1p-150},
      {0x1p-149f, -0x1p-150},
      {3, 0x1p-29 + 0x1p-82},
      {0, 0.1},
      {-0.0f, 0},
      {5, -5},
      // Around the overflow threshold, halfway from the largest single to 2^128.
      {FLT_MAX, 0x1p103},
      {FLT_MAX, 0x1p103 - 0x1p60},
      {FLT_MAX, 0x1p103 - 0x1p64},
      {-FLT_MAX, -0x1p103 + 0x1p64},
      {-FLT_MAX, -0x1p103 + 0x1p60},
      {FLT_MAX, 0x1p103 + 0x1p64},
      // Halfway between two singles, pushed off by a remainder the double sum loses.
      {1, 0x1p-24 + 0x1p-80},
      {1, 0x1p-24 - 0x1p-80},
      {1, -0x1p-25 + 0x1p-90},
      {-1, -0x1p-24 - 0x1p-70},
  };
  testutil::Random random{0x243F6A8885A308D3ull};
  auto next = [&] { return random.Next(); };
  for (int i = 0; i < 400000; ++i) {
    const uint64_t r = next();
    float f;
    uint32_t fbits = static_cast<uint32_t>(r);
    std::memcpy(&f, &fbits, sizeof f);
    if (!std::isfinite(f)) continue;
    int exponent;
    std::frexp(static_cast<double>(f), &exponent);
    // An addend near the field (where the roundings meet) or anywhere.
    const double scale = std::ldexp(1.0, exponent - static_cast<int>(next() % 90));
    const double d = (i % 3 == 0) ? std::ldexp(static_cast<double>(next() >> 11), static_cast<int>(next() % 300) - 200)
                                  : scale * (static_cast<double>(next() >> 11) * 0x1p-53) * ((r >> 40) & 1 ? -1 : 1);
    cases.emplace_back(f, d);
  }
  for (const auto& [f, d] : cases) {
    const float want = static_cast<float>(static_cast<long double>(f) + static_cast<long double>(d));
    const float got = ExtendedSumSoftware(f, d);
    uint32_t want_bits, got_bits;
    std::memcpy(&want_bits, &want, 4);
    std::memcpy(&got_bits, &got, 4);
    ASSERT_EQ(got_bits, want_bits) << std::hexfloat << f << " + " << d;
  }
}

}  // namespace
}  // namespace scan
