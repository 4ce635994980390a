// SPDX-License-Identifier: MIT
// The view's pace: at most 30 frames a second, and the timer's ticks of
// 1/18.2 s counted from the start of a pause. Pure: the host's clock feeds it.
#pragma once

#include <cstdint>

namespace frame {

inline constexpr int64_t kSecond = 1'000'000'000;
inline constexpr int64_t kFrameInterval = kSecond / 30;

// The tick count, 18.2 a second, `now` after `since` (nanoseconds).
constexpr uint32_t TicksSince(int64_t since, int64_t now) {
  return static_cast<uint32_t>((now - since) * 182 / (10 * kSecond));
}

// When tick `tick` after `since` comes.
constexpr int64_t TickAt(int64_t since, uint32_t tick) {
  return since + (static_cast<int64_t>(tick) * 10 * kSecond + 181) / 182;
}

}  // namespace frame
