// SPDX-License-Identifier: MIT
// The console adapter on a fake of the Win32 calls it makes: what wine
// cannot show (raw key events as a real console sends them, a console that
// refuses virtual-terminal output).
#include "windows/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/frame.h"
#include "frame/pace.h"
#include "host/presenter.h"
#include "machine/pc.h"
#include "windows/text.h"

namespace host {
namespace {

constexpr int64_t kMs = 1'000'000;
HANDLE const kIn = reinterpret_cast<HANDLE>(1);
HANDLE const kOut = reinterpret_cast<HANDLE>(2);

// A console of the test's: modes, scripted input events that arrive at their
// times, a clock that only the waits move, and what was written.
struct FakeConsole {
  DWORD in_mode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_INSERT_MODE |
                  ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS | ENABLE_MOUSE_INPUT;
  DWORD out_mode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
  bool refuses_vt = false;
  int rows = 25, cols = 80;
  int64_t now = 0;
  struct Arriving {
    int64_t at;
    INPUT_RECORD event;
  };
  std::vector<Arriving> script;
  std::wstring written;

  ConsoleCalls Calls() {
    ConsoleCalls c;
    c.self = this;
    c.get_mode = [](void* s, HANDLE h, DWORD* mode) {
      auto& f = *static_cast<FakeConsole*>(s);
      *mode = h == kIn ? f.in_mode : f.out_mode;
      return true;
    };
    c.set_mode = [](void* s, HANDLE h, DWORD mode) {
      auto& f = *static_cast<FakeConsole*>(s);
      if (h == kOut && f.refuses_vt && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return false;
      (h == kIn ? f.in_mode : f.out_mode) = mode;
      return true;
    };
    c.write = [](void* s, HANDLE, const wchar_t* text, DWORD n) {
      static_cast<FakeConsole*>(s)->written.append(text, n);
      return true;
    };
    c.peek = [](void* s, HANDLE, INPUT_RECORD* events, DWORD capacity) {
      auto& f = *static_cast<FakeConsole*>(s);
      DWORD n = 0;
      for (const Arriving& a : f.script) {
        if (a.at <= f.now && n < capacity) events[n++] = a.event;
      }
      return n;
    };
    c.wait = [](void* s, HANDLE, DWORD ms) {
      auto& f = *static_cast<FakeConsole*>(s);
      int64_t until = f.now + static_cast<int64_t>(ms) * kMs;
      for (const Arriving& a : f.script) {
        if (a.at > f.now && a.at < until) until = a.at;
      }
      f.now = until;
    };
    c.now_ns = [](void* s) { return static_cast<FakeConsole*>(s)->now; };
    c.size = [](void* s, HANDLE, int* r, int* k) {
      auto& f = *static_cast<FakeConsole*>(s);
      *r = f.rows;
      *k = f.cols;
      return true;
    };
    return c;
  }
  size_t Count(const std::string& text) const {
    const std::wstring wide = Wide(text);
    size_t n = 0;
    for (size_t at = 0; (at = written.find(wide, at)) != std::wstring::npos; at += wide.size()) ++n;
    return n;
  }
};

INPUT_RECORD Key(WORD key, bool down) {
  INPUT_RECORD r{};
  r.EventType = KEY_EVENT;
  r.Event.KeyEvent.bKeyDown = down;
  r.Event.KeyEvent.wVirtualKeyCode = key;
  r.Event.KeyEvent.wRepeatCount = 1;
  return r;
}

INPUT_RECORD Other(WORD type) {
  INPUT_RECORD r{};
  r.EventType = type;
  return r;
}

TEST(Console, RawModeAndItsModesPutBackExactly) {
  FakeConsole fake;
  const DWORD in_before = fake.in_mode, out_before = fake.out_mode;
  Terminal terminal = ConsoleTerminal(fake.Calls(), kIn, kOut);
  EnterRawMode(terminal);
  ASSERT_TRUE(terminal.raw);
  EXPECT_EQ(fake.in_mode, static_cast<DWORD>(ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS | ENABLE_QUICK_EDIT_MODE))
      << "no line input, no echo, no processed input: Ctrl+C is a key";
  EXPECT_NE(fake.out_mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u);
  LeaveRawMode(terminal);
  EXPECT_EQ(fake.in_mode, in_before);
  EXPECT_EQ(fake.out_mode, out_before);
}

TEST(Console, AConsoleThatRefusesVirtualTerminalOutputIsNoDisplay) {
  FakeConsole fake;
  fake.refuses_vt = true;
  const DWORD in_before = fake.in_mode, out_before = fake.out_mode;
  Terminal terminal = ConsoleTerminal(fake.Calls(), kIn, kOut);
  EnterRawMode(terminal);
  EXPECT_FALSE(terminal.raw);
  EXPECT_EQ(fake.in_mode, in_before);
  EXPECT_EQ(fake.out_mode, out_before);
}

// A pause on the fake console until a key ends it or its 18 ticks pass.
struct Pausing {
  FakeConsole fake;
  Terminal terminal;
  Presenter presenter;
  machine::Pc pc = machine::MakePc();
  machine::Display display;
  explicit Pausing(std::vector<FakeConsole::Arriving> script) {
    fake.script = std::move(script);
    terminal = ConsoleTerminal(fake.Calls(), kIn, kOut);
    EnterRawMode(terminal);
    presenter = MakePresenter(terminal, true, true);
    display = DisplayOn(presenter);
    pc.display = display;
    display.present(display.self, pc);
  }
  void Pause() {
    pc.pause.waiting = true;
    pc.pause.ticks_left = 18;
    ++pc.pause.number;
    while (pc.pause.waiting) display.wait(display.self, pc);
  }
};

TEST(Console, APauseEndsAtANewKeyDownALoneShiftToo) {
  Pausing run({{0, Key('X', true)},  // typed before the pause: it does not count
               {0, Key('X', false)},
               {100 * kMs, Other(MOUSE_EVENT)},  // no keys
               {120 * kMs, Other(FOCUS_EVENT)},
               {140 * kMs, Other(MENU_EVENT)},
               {200 * kMs, Key(VK_SHIFT, true)}});
  run.Pause();
  EXPECT_EQ(run.pc.keys_waiting, 1u);
  EXPECT_EQ(run.fake.now, 200 * kMs) << "ended by the Shift, not before";
  EXPECT_EQ(run.pc.ticks, 3u) << "200 ms of ticks of 1/18.2 s";
}

TEST(Console, APauseWithNoKeyLastsItsEighteenTicks) {
  Pausing run({{50 * kMs, Key(VK_SHIFT, false)}});  // a key-up is no key press
  run.Pause();
  EXPECT_EQ(run.pc.keys_waiting, 0u);
  EXPECT_EQ(run.pc.ticks, 18u);
  EXPECT_GE(run.fake.now, frame::TickAt(0, 18));
  EXPECT_LT(run.fake.now, frame::TickAt(0, 18) + 2 * kMs) << "about 989 ms, waited in whole milliseconds";
}

TEST(Console, AWindowSizeEventRedrawsEverythingToTheNewSize) {
  Pausing run({{100 * kMs, Other(WINDOW_BUFFER_SIZE_EVENT)}});
  EXPECT_EQ(run.fake.Count(frame::kWholeFrame), 1u);
  run.fake.rows = 20;
  run.Pause();
  EXPECT_EQ(run.fake.Count(frame::kWholeFrame), 2u) << "redrawn whole after the size event";
  EXPECT_EQ(run.presenter.view.rows, 20);
  EXPECT_EQ(run.pc.keys_waiting, 0u) << "a size event is no key";
}

// Frames at the frame rate send the cells that changed, never the whole
// screen again while its size stays.
TEST(Console, FramesSendOnlyWhatChanged) {
  Pausing run({});
  ASSERT_EQ(run.fake.Count(frame::kWholeFrame), 1u);
  const size_t first = run.fake.written.size();
  for (int frame = 0; frame < 30; ++frame) {
    run.fake.now += frame::kFrameInterval;
    run.pc.colour[machine::CellAt(15, 40 + frame % 10)] = static_cast<uint8_t>('0' + frame % 10);
    run.display.present(run.display.self, run.pc);
  }
  EXPECT_EQ(run.fake.Count(frame::kWholeFrame), 1u) << "no size event: no whole frame";
  EXPECT_LT(run.fake.written.size() - first, first) << "30 frames of one changed cell each, less than one whole";
}

// The way out of the alternate screen is written only when the screen came
// up: a console that refuses escapes would show it as text.
TEST(Console, TheScreenIsLeftOnlyWhenItCameUp) {
  for (const bool refuses_vt : {false, true}) {
    FakeConsole fake;
    fake.refuses_vt = refuses_vt;
    Terminal terminal = ConsoleTerminal(fake.Calls(), kIn, kOut);
    EnterRawMode(terminal);
    Presenter presenter = MakePresenter(terminal, true, true);
    LeaveScreen(presenter);
    EXPECT_EQ(fake.written, L"") << refuses_vt;
  }
}

}  // namespace
}  // namespace host
