// SPDX-License-Identifier: MIT
// The presenter on the Windows console: the same frames as on POSIX (the
// same code makes them) on the console's alternate screen buffer, its clock
// as the timer and its key events as the keyboard. A pause counts the
// key-downs that arrive after it began and reads none of them; a window-size
// event redraws; Ctrl+Break and Pause end a pause.
#include "host/presenter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "frame/frame.h"
#include "frame/pace.h"
#include "host/signals.h"
#include "windows/console.h"

namespace host {

namespace {

// While events sit in the console's input, a wait for input returns at once:
// it is looked at this often instead.
constexpr DWORD kQueueLookMs = 2;

TerminalState& ModesOf(const Presenter& p) { return *p.terminal->state; }

int64_t NowNs(const Presenter& p) {
  if (p.clock.now_ns != nullptr) return p.clock.now_ns(p.clock.self);
  const TerminalState& m = ModesOf(p);
  return m.calls.now_ns(m.calls.self);
}

void Measure(Presenter& p) {
  int rows = 0, cols = 0;
  if (TerminalSize(*p.terminal, &rows, &cols)) frame::FitView(p.view, rows, cols);
}

// Whether a window-size event came since the last look.
bool Resized(Presenter& p, uint32_t sizes) {
  TerminalState& m = ModesOf(p);
  if (sizes <= m.sizes_seen) return false;
  m.sizes_seen = sizes;
  return true;
}

}  // namespace

void Present(Presenter& p, const machine::Pc& pc) {
  std::string& out = p.frame;
  out.clear();
  uint32_t keys = 0, sizes = 0;
  CountInput(*p.terminal, keys, sizes);
  if (Resized(p, sizes) || std::exchange(p.redraw_owed, false)) {
    Measure(p);
    p.view.in_sync = false;
  }
  frame::AppendNextFrame(out, p.view, machine::ActiveScreen(pc));
  p.last_frame_ns = NowNs(p);
  WriteNow(*p.terminal, out);
}

bool RedrawDue(const Presenter& p) { return NowNs(p) - p.last_frame_ns >= frame::kFrameInterval; }

// Waits for the next tick or key of the current pause and hands it over.
void Wait(Presenter& p, machine::Pc& pc) {
  uint32_t keys = 0, sizes = 0;
  CountInput(*p.terminal, keys, sizes);
  if (frame::BeginPause(p.pause, pc.pause.number, NowNs(p), static_cast<int>(keys))) TakeBreak();
  for (;;) {
    CheckPendingSignal();
    CountInput(*p.terminal, keys, sizes);
    if (sizes > ModesOf(p).sizes_seen) Present(p, pc);
    const int64_t now = NowNs(p);
    // Ctrl+Break and Pause end a pause as a key does, looked for last.
    frame::PauseEvent event = frame::NextPauseEvent(p.pause, now, static_cast<int>(keys), false);
    if (event == frame::PauseEvent::kNone && TakeBreak()) event = frame::PauseEvent::kKey;
    switch (event) {
      case frame::PauseEvent::kTick: machine::TimerTick(pc); return;
      case frame::PauseEvent::kKey: machine::KeyPress(pc); return;
      case frame::PauseEvent::kNone: break;
    }
    const int64_t left_ns = frame::NextTickAt(p.pause) - now;
    DWORD ms = static_cast<DWORD>(std::max<int64_t>((left_ns + 999'999) / 1'000'000, 1));
    if (keys + sizes > 0 || p.pause.queued_at_start > 0) ms = std::min(ms, kQueueLookMs);
    const TerminalState& m = ModesOf(p);
    m.calls.wait(m.calls.self, m.in, ms);
  }
}

void LeaveScreen(Presenter& presenter) {
  if (!presenter.view.on) return;
  WriteAtTheEnd(*presenter.terminal, frame::kLeaveScreen);
  presenter.view.on = false;
}

// The frames are UTF-8 turned into UTF-16 for the console: every glyph shows.
bool LocaleIsUtf8() { return true; }

// TERM is normally unset on Windows: unset counts as capable.
bool TermShowsAScreen() {
  const char* term = std::getenv("TERM");
  return term == nullptr || (*term != '\0' && std::strcmp(term, "dumb") != 0);
}

}  // namespace host
