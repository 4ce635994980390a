// SPDX-License-Identifier: MIT
// The terminal presenter: the PC's cells on the controlling terminal's
// alternate screen, its clock as the timer and its input queue as the
// keyboard. Frames are built from the cells that changed and written at once.
#pragma once

#include <cstdint>
#include <string>

#include "frame/frame.h"
#include "frame/pace.h"
#include "host/terminal.h"
#include "machine/display.h"
#include "machine/pc.h"

namespace host {

// A clock in nanoseconds: the host's monotonic clock, or a test's own.
struct Clock {
  int64_t (*now_ns)(const void* self) = nullptr;  // null: the monotonic clock
  const void* self = nullptr;
};

struct Presenter {
  Clock clock;  // the timer's and the frame rate's
  Terminal* terminal = nullptr;
  frame::View view;  // what the terminal shows, and how
  int64_t last_frame_ns = 0;
  frame::PauseClock pause;  // the timer's ticks and the keys of the current pause
  std::string frame;
  // What the terminal has not yet taken of the last frame: sent before any
  // new frame is made, so that a terminal that reads slowly still comes to
  // show what the view says, and one that does not read never holds up the run.
  std::string pending;
  bool redraw_owed = false;  // asked for while a frame was still pending
};

// A presenter for `terminal`, which must outlive it, showing what fits.
inline Presenter MakePresenter(Terminal& terminal, bool utf8, bool colour) {
  Presenter p;
  p.terminal = &terminal;
  p.view.utf8 = utf8;
  p.view.colour = colour;
  int rows = 0, cols = 0;
  if (TerminalSize(terminal, &rows, &cols)) frame::FitView(p.view, rows, cols);
  return p;
}

// What the display does, as this host does it: shows the cells that changed
// (and, after a stop, a size change or a lost frame, all of them); tells
// whether a frame is due; waits for the next tick or key of the pause.
void Present(Presenter& presenter, const machine::Pc& pc);
bool RedrawDue(const Presenter& presenter);
void Wait(Presenter& presenter, machine::Pc& pc);

// The display table that a run is given.
inline machine::Display DisplayOn(Presenter& presenter) {
  machine::Display display;
  display.self = &presenter;
  display.present = [](void* self, const machine::Pc& pc) { Present(*static_cast<Presenter*>(self), pc); };
  display.redraw_due = [](void* self) { return RedrawDue(*static_cast<Presenter*>(self)); };
  display.wait = [](void* self, machine::Pc& pc) { Wait(*static_cast<Presenter*>(self), pc); };
  return display;
}

// Leaves the alternate screen, if it came up, with the cursor shown again.
void LeaveScreen(Presenter& presenter);

// Whether the terminal shows UTF-8 (on POSIX, the locale's character set
// from the environment).
bool LocaleIsUtf8();

// Whether TERM lets the terminal show the screen: not empty or "dumb", and
// set where the host's terminals set it.
bool TermShowsAScreen();

}  // namespace host
