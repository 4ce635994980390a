// SPDX-License-Identifier: MIT
#include "kit/fake_display.h"

namespace testutil {

void Attach(machine::Pc& pc, FakeDisplay& fake) {
  // The hooks get only this pointer back, so `fake` must stay alive and in place while they can be
  // called.
  pc.display.self = &fake;
  pc.display.present = [](void* self, const machine::Pc& shown) {
    static_cast<FakeDisplay*>(self)->frames.push_back({machine::ActiveScreen(shown), shown.ticks, shown.pause.number});
  };
  pc.display.redraw_due = [](void* self) { return static_cast<FakeDisplay*>(self)->redraw_due; };
  pc.display.wait = [](void* self, machine::Pc& waiting) {
    FakeDisplay& f = *static_cast<FakeDisplay*>(self);
    // With the script "k" the first wait presses a key and later ones tick, `played` staying at 1.
    const char event = f.played < f.script.size() ? f.script[f.played++] : 't';
    if (event == 'k') {
      machine::KeyPress(waiting);
    } else {
      machine::TimerTick(waiting);
    }
  };
}

}  // namespace testutil
