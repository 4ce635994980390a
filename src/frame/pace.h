// SPDX-License-Identifier: MIT
// The view's pace: at most 30 frames a second, and the timer's ticks of
// 1/18.2 s counted from the start of a pause, beside the keys that end it.
// Pure: the host's clock and keyboard feed it.
#pragma once

#include <algorithm>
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

// A pause as the host's clock and keyboard see it: its ticks counted from its
// start, its keys from those already waiting when it began (keys typed
// before the pause do not shorten it).
struct PauseClock {
  uint16_t number = 0;  // the PC's pause being counted
  int64_t start_ns = 0;
  uint32_t ticks = 0;
  int queued_at_start = 0;  // keys waiting; fewer once someone else read some
};

enum class PauseEvent { kNone, kTick, kKey };

// Begins counting pause `number` at `now`, with `queued` keys waiting, unless
// it is the pause counted already; returns whether it began.
constexpr bool BeginPause(PauseClock& pause, uint16_t number, int64_t now, int queued) {
  if (pause.number == number) return false;
  pause = PauseClock{.number = number, .start_ns = now, .ticks = 0, .queued_at_start = queued};
  return true;
}

// What the pause gets now, with `queued` keys waiting and `other_key` a key
// the host saw another way: a tick once one is due, else a key when more are
// waiting than before, else nothing until NextTickAt.
constexpr PauseEvent NextPauseEvent(PauseClock& pause, int64_t now, int queued, bool other_key) {
  if (TicksSince(pause.start_ns, now) > pause.ticks) {
    ++pause.ticks;
    return PauseEvent::kTick;
  }
  if (queued > pause.queued_at_start || other_key) {
    pause.queued_at_start = queued;
    return PauseEvent::kKey;
  }
  pause.queued_at_start = std::min(pause.queued_at_start, queued);
  return PauseEvent::kNone;
}

constexpr int64_t NextTickAt(const PauseClock& pause) { return TickAt(pause.start_ns, pause.ticks + 1); }

}  // namespace frame
