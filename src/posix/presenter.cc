// SPDX-License-Identifier: MIT
#include "host/presenter.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "frame/frame.h"
#include "frame/pace.h"
#include "host/signals.h"
#include "machine/cp437.h"
#include "posix/signal_wait.h"
#include "posix/terminal_state.h"

namespace host {

namespace {

using frame::kFrameInterval;
using frame::kSecond;

// While typed-ahead keys sit in the queue, poll() cannot tell a new one from
// them, so the queue is looked at this often instead.
constexpr int kQueueLookMs = 2;

int64_t NowNs(const Presenter& p) {
  if (p.clock.now_ns != nullptr) return p.clock.now_ns(p.clock.self);
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * kSecond + t.tv_nsec;
}

int QueuedBytes(const Terminal& terminal) {
  int n = 0;
  return ioctl(TerminalFd(terminal), FIONREAD, &n) == 0 ? n : 0;
}

void MeasureTerminal(Presenter& p) {
  int rows = 0, cols = 0;
  if (TerminalSize(*p.terminal, &rows, &cols)) frame::FitView(p.view, rows, cols);
}

}  // namespace

void Present(Presenter& p, const machine::Pc& pc) {
  const Terminal& terminal = *p.terminal;
  if (!InForeground(terminal)) {
    // The shell owns the screen now: nothing to redraw until the run is
    // back in the foreground, and then all of it.
    TakeRedrawRequest();
    p.view.in_sync = false;
    return;
  }
  if (TakeScreenLeft()) {
    // A stop took the screen down: what remained of a frame belongs to the
    // alternate screen, never to the shell's; up again, all of it.
    p.view.on = false;
    p.pending.clear();
  }
  if (!p.pending.empty()) {
    // The terminal has not taken the last frame yet: this one is dropped and
    // drawn later, from what the terminal will then show.
    p.pending.erase(0, WriteNow(terminal, p.pending));
    if (!p.pending.empty()) {
      // A redraw asked for meanwhile is owed, not spun on.
      p.redraw_owed = TakeRedrawRequest() || p.redraw_owed;
      return;
    }
  }
  std::string& out = p.frame;
  out.clear();
  if (TakeRedrawRequest() || std::exchange(p.redraw_owed, false)) {
    // A new size, or back from a stop: the shell may have changed both the
    // screen and the terminal's settings.
    ReapplyRawMode(*p.terminal);
    MeasureTerminal(p);
    p.view.in_sync = false;
  }
  if (!p.view.on) SetEmergencyScreen(TerminalFd(terminal), true);  // the screen comes up with this frame
  frame::AppendNextFrame(out, p.view, machine::ActiveScreen(pc));
  p.last_frame_ns = NowNs(p);
  const size_t taken = WriteNow(terminal, out);
  if (taken < out.size()) p.pending.assign(out, taken);
}

bool RedrawDue(const Presenter& p) { return RedrawRequested() || NowNs(p) - p.last_frame_ns >= kFrameInterval; }

// Waits for the next tick or key of the current pause and hands it over.
void Wait(Presenter& p, machine::Pc& pc) {
  const Terminal& terminal = *p.terminal;
  if (!InForeground(terminal)) {
    pc.pause.waiting = false;  // in the background no key can be had, and nothing is seen
    return;
  }
  frame::BeginPause(p.pause, pc.pause.number, NowNs(p), QueuedBytes(terminal));
  for (;;) {
    CheckPendingSignal();
    if (RedrawRequested()) Present(p, pc);
    const int64_t now = NowNs(p);
    const int queued = QueuedBytes(terminal);
    switch (frame::NextPauseEvent(p.pause, now, queued, false)) {
      case frame::PauseEvent::kTick: machine::TimerTick(pc); return;
      case frame::PauseEvent::kKey: machine::KeyPress(pc); return;
      case frame::PauseEvent::kNone: break;
    }
    int64_t timeout_ns = frame::NextTickAt(p.pause) - now;
    if (queued > 0) timeout_ns = std::min<int64_t>(timeout_ns, kQueueLookMs * 1'000'000);
    const timespec timeout{static_cast<time_t>(timeout_ns / kSecond), static_cast<long>(timeout_ns % kSecond)};
    // A frame the terminal has not taken yet goes on as soon as it can.
    const bool sending = !p.pending.empty();
    pollfd key{TerminalFd(terminal), static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
    if (PollUnlessWoken(&key, queued > 0 && !sending ? 0 : 1, &timeout, true) > 0 && (key.revents & POLLOUT) != 0) {
      Present(p, pc);
    }
  }
}

void LeaveScreen(Presenter& presenter) {
  if (TakeScreenLeft()) presenter.view.on = false;
  if (!presenter.view.on) return;
  // In the background the screen is another program's: left alone.
  if (InForeground(*presenter.terminal)) {
    // What the terminal takes of the last frame now, then the way back; what
    // it cannot take is dropped (its escape sequence ends at the next ESC).
    presenter.pending.erase(0, WriteNow(*presenter.terminal, presenter.pending));
    presenter.pending.clear();
    WriteToTerminal(*presenter.terminal, frame::kLeaveScreen, kEndWaitMs);
  }
  presenter.view.on = false;
  SetEmergencyScreen(TerminalFd(*presenter.terminal), false);
}

bool TermShowsAScreen() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

bool LocaleIsUtf8() {
  if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
  const char* codeset = nl_langinfo(CODESET);
  const bool utf8 = std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0;
  std::setlocale(LC_CTYPE, "C");  // nothing else of the program follows the locale
  return utf8;
}

}  // namespace host
