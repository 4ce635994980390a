// SPDX-License-Identifier: MIT
// Checks the short form of every positive single against a second form made
// independently from the value's exact decimal expansion. Negative values
// differ only in the sign place (checked in the unit tests).
//
// Within one binade the values are m x 2^e for consecutive m; their exact
// decimal digits N (value = N x 10^-k) are kept in base 10^9 and advanced by
// adding the step 2^e (or 5^-e, with k = -e) for each next value.
//
//   numform_check [--threads N] [--binades FIRST LAST]
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "numtext/numform.h"

namespace {

constexpr uint32_t kBase = 1000000000;
constexpr uint32_t kPowers[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

using Big = std::vector<uint32_t>;  // little-endian base 10^9 limbs

void MultiplySmall(Big& a, uint32_t factor) {
  uint64_t carry = 0;
  for (uint32_t& limb : a) {
    const uint64_t v = static_cast<uint64_t>(limb) * factor + carry;
    limb = static_cast<uint32_t>(v % kBase);
    carry = v / kBase;
  }
  while (carry > 0) {
    a.push_back(static_cast<uint32_t>(carry % kBase));
    carry /= kBase;
  }
}

void Add(Big& a, const Big& b) {
  if (a.size() < b.size()) a.resize(b.size(), 0);
  uint32_t carry = 0;
  size_t i = 0;
  for (; i < b.size(); ++i) {
    uint32_t v = a[i] + b[i] + carry;
    carry = v >= kBase;
    a[i] = carry ? v - kBase : v;
  }
  for (; carry && i < a.size(); ++i) {
    a[i] += 1;
    carry = a[i] == kBase;
    if (carry) a[i] = 0;
  }
  if (carry) a.push_back(1);
}

// The expected short form of N x 10^-k, from its exact digits.
std::string Expected(const Big& n, int k) {
  // The leading digits (the top limb and two more: at least 19), and whether
  // any digit below them is not 0; then round to 16 by digit 17 and the rest
  // (ties to even).
  char text[32];
  int len = 0;
  for (uint32_t top = n.back(); top > 0 && len < 10; top /= 10) text[len++] = static_cast<char>('0' + top % 10);
  for (int i = 0; i < len / 2; ++i) std::swap(text[i], text[len - 1 - i]);
  const size_t shown = n.size() >= 3 ? 3 : n.size();
  for (size_t j = 1; j < shown; ++j) {
    const uint32_t limb = n[n.size() - 1 - j];
    for (int i = 0; i < 9 && len + i < 32; ++i) text[len + i] = static_cast<char>('0' + limb / kPowers[8 - i] % 10);
    len += 9;
  }
  bool rest = false;
  for (size_t i = 0; i + shown < n.size(); ++i) rest |= n[i] != 0;
  const int all_digits = len - 9 * static_cast<int>(shown - 1) + 9 * static_cast<int>(n.size() - 1);
  int point = all_digits - k;  // digits before the decimal point (may be <= 0)
  int d[17] = {};
  for (int i = 0; i < 16 && i < len; ++i) d[i] = text[i] - '0';
  const int next = len > 16 ? text[16] - '0' : 0;
  for (int i = 17; i < len; ++i) rest |= text[i] != '0';
  auto carry_from = [&](int last) {
    int i = last;
    while (i >= 0 && d[i] == 9) d[i--] = 0;
    if (i >= 0) {
      ++d[i];
    } else {
      for (int j = last; j > 0; --j) d[j] = d[j - 1];
      d[0] = 1;
      ++point;
    }
  };
  if (next > 5 || (next == 5 && (rest || d[15] % 2 == 1))) carry_from(15);
  if (d[7] >= 5) carry_from(6);
  int n_digits = 7;
  while (n_digits > 1 && d[n_digits - 1] == 0) --n_digits;
  const int x = point - n_digits;  // value = digits x 10^x

  std::string out = " ";
  if (x > 7 || x < -7 || n_digits + x > 7) {
    out += static_cast<char>('0' + d[0]);
    if (n_digits > 1) {
      out += '.';
      for (int i = 1; i < n_digits; ++i) out += static_cast<char>('0' + d[i]);
    }
    char e[16];
    snprintf(e, sizeof e, "E%+03d", point - 1);
    out += e;
    return out;
  }
  // Plain: place each digit by its power of ten, from 10^6 down to 10^-7.
  char places[14];
  memset(places, '0', sizeof places);
  for (int i = 0; i < n_digits; ++i) places[6 - (point - 1 - i)] = static_cast<char>('0' + d[i]);
  std::string whole(places, 7), fraction(places + 7, 7);
  whole.erase(0, whole.find_first_not_of('0'));
  fraction.erase(fraction.find_last_not_of('0') + 1);
  out += whole;
  if (!fraction.empty()) out += "." + fraction;
  return out;
}

struct Shared {
  std::atomic<int> next_binade;
  int last_binade;
  std::atomic<uint64_t> checked{0};
  std::atomic<uint64_t> failures{0};
  std::mutex print;
};

void CheckBinade(int biased, Shared& shared) {
  const int e = biased == 0 ? -149 : biased - 150;
  const uint32_t first = biased == 0 ? 1 : 1u << 23;
  const uint32_t last = biased == 0 ? (1u << 23) : (1u << 24);
  Big step{1};
  for (int i = 0; i < (e >= 0 ? e : -e); ++i) MultiplySmall(step, e >= 0 ? 2 : 5);
  const int k = e >= 0 ? 0 : -e;
  Big n = step;
  MultiplySmall(n, first);
  uint64_t failures = 0;
  char buffer[numtext::kMaxShortForm];
  for (uint32_t m = first; m < last; ++m, Add(n, step)) {
    const uint32_t bits = biased == 0 ? m : (static_cast<uint32_t>(biased) << 23) | (m - (1u << 23));
    float value;
    memcpy(&value, &bits, sizeof value);
    const std::string got(buffer, numtext::FormatShort(buffer, value));
    const std::string want = Expected(n, k);
    if (got != want && failures++ < 3) {
      std::lock_guard<std::mutex> lock(shared.print);
      printf("MISMATCH bits %08X (%.9g): got '%s' want '%s'\n", bits, static_cast<double>(value), got.c_str(),
             want.c_str());
    }
  }
  shared.checked += last - first;
  shared.failures += failures;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = std::thread::hardware_concurrency();
  int first = 0, last = 254;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--threads" && i + 1 < argc) {
      threads = static_cast<unsigned>(atoi(argv[++i]));
    } else if (a == "--binades" && i + 2 < argc) {
      first = atoi(argv[++i]);
      last = atoi(argv[++i]);
    } else {
      fprintf(stderr, "usage: numform_check [--threads N] [--binades FIRST LAST]\n");
      return 2;
    }
  }
  Shared shared;
  shared.next_binade = first;
  shared.last_binade = last;
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < (threads ? threads : 1); ++t) {
    pool.emplace_back([&shared] {
      for (int b; (b = shared.next_binade++) <= shared.last_binade;) CheckBinade(b, shared);
    });
  }
  for (std::thread& t : pool) t.join();
  printf("numform_check: %llu singles checked, %llu mismatches\n",
         static_cast<unsigned long long>(shared.checked.load()),
         static_cast<unsigned long long>(shared.failures.load()));
  return shared.failures == 0 ? 0 : 1;
}
