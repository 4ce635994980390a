// SPDX-License-Identifier: MIT
// A small fixed-seed generator (xorshift): random cases that are the same in
// every run, so a failure can be replayed; the benchmark's logs too.
#pragma once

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
};

}  // namespace testutil
