// SPDX-License-Identifier: MIT
#include "host/presenter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace host {
namespace {

TEST(Presenter, ARedrawIsDueOnceAThirtiethOfASecondHasPassed) {
  Terminal terminal;
  Presenter p = MakePresenter(terminal, true, true);
  int64_t now = 5'000'000'000;
  // The clock is a plain function pointer, so the lambda captures nothing and reads the time
  // through `self`; changing `now` is then enough to move the presenter's clock.
  p.clock = {[](const void* self) { return *static_cast<const int64_t*>(self); }, &now};
  const machine::Display display = DisplayOn(p);
  p.last_frame_ns = now;  // a frame was just sent
  EXPECT_FALSE(display.redraw_due(display.self));
  // Integer division gives 33,333,333 ns, so this stops at 33,333,332, one short of due; the next
  // step lands exactly on the interval, which already counts because the comparison is >=.
  now += 1'000'000'000 / 30 - 1;
  EXPECT_FALSE(display.redraw_due(display.self));
  now += 1;
  EXPECT_TRUE(display.redraw_due(display.self));
}

}  // namespace
}  // namespace host

// NO_COLOR turns colour off only when set to something; TERM shows a screen
// only when it names a terminal that can.
TEST(Environment, NoColorAndTermAreReadAsTheConventionsSay) {
  struct Case {
    const char* no_colour;  // null: unset
    bool colour;
  };
  const char* saved = std::getenv("NO_COLOR");
  // Copied because setenv and unsetenv may invalidate the pointer that getenv returned; afterwards
  // `saved` only tells unset from empty.
  const std::string before = saved != nullptr ? saved : "";
  // "0" turns colour off too: only emptiness is tested, not the value.
  for (const Case& c : {Case{nullptr, true}, Case{"", true}, Case{"1", false}, Case{"0", false}}) {
    if (c.no_colour == nullptr)
      unsetenv("NO_COLOR");
    else
      setenv("NO_COLOR", c.no_colour, 1);
    EXPECT_EQ(host::ColourWanted(), c.colour)
        << "NO_COLOR " << (c.no_colour == nullptr ? "unset" : "\"" + std::string(c.no_colour) + "\"");
  }
  if (saved != nullptr)
    setenv("NO_COLOR", before.c_str(), 1);
  else
    unsetenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  const std::string term_before = term != nullptr ? term : "";
  // The first element spells out the pair type, from which the braced ones after it are deduced.
  for (const auto& [value, shows] :
       {std::pair<const char*, bool>{nullptr, false}, {"", false}, {"dumb", false}, {"xterm", true}, {"linux", true}}) {
    if (value == nullptr)
      unsetenv("TERM");
    else
      setenv("TERM", value, 1);
    EXPECT_EQ(host::TermShowsAScreen(), shows) << "TERM " << (value == nullptr ? "unset" : value);
  }
  // Put back so that later tests in this process see the environment they started with.
  if (term != nullptr)
    setenv("TERM", term_before.c_str(), 1);
  else
    unsetenv("TERM");
}
