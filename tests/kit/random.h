// SPDX-License-Identifier: MIT
// A small fixed-seed generator (xorshift): random cases that are the same in
// every run, so a failure can be replayed; the benchmark's logs too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace testutil {

struct Random {
  uint64_t state;
  uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  // A number from 0 to `n` - 1, of the width sizes have here.
  size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }
};

}  // namespace testutil
