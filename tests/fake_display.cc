/*
 * Fills a PC's display hooks with captureless functions that find the fake again through `self`:
 * presented frames are recorded and each wait is answered from the script, so the fake must
 * outlive the hooks' use.
 */
#include "fake_display.h"

namespace testutil {

void Attach(host::Pc& pc, FakeDisplay& fake) {
  pc.display.self = &fake;
  pc.display.present = [](void* self, const host::Pc& shown) {
    static_cast<FakeDisplay*>(self)->frames.push_back(
        {host::ActiveScreen(shown), shown.ticks, shown.pause.number});
  };
  pc.display.redraw_due = [](void* self) { return static_cast<FakeDisplay*>(self)->redraw_due; };
  pc.display.wait = [](void* self, host::Pc& waiting) {
    FakeDisplay& f = *static_cast<FakeDisplay*>(self);
    const char event = f.played < f.script.size() ? f.script[f.played++] : 't';
    if (event == 'k') {
      host::KeyPress(waiting);
    } else {
      host::TimerTick(waiting);
    }
  };
}

}  // namespace testutil
