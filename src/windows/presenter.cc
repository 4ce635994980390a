// SPDX-License-Identifier: MIT
// With no display on the Windows console yet, the presenter shows nothing:
// the screen is kept as data only.
#include "host/presenter.h"

#include <cstdlib>
#include <cstring>

namespace host {

Presenter MakePresenter(Terminal& terminal, bool utf8, bool colour) {
  Presenter p;
  p.terminal = &terminal;
  p.utf8 = utf8;
  p.colour = colour;
  return p;
}

machine::Display DisplayOn(Presenter&) { return {}; }

void LeaveScreen(Presenter&) {}

bool LocaleIsUtf8() { return true; }

// TERM is normally unset on Windows: unset counts as capable.
bool TermShowsAScreen() {
  const char* term = std::getenv("TERM");
  return term == nullptr || (*term != '\0' && std::strcmp(term, "dumb") != 0);
}

bool ColourWanted() {
  const char* no_colour = std::getenv("NO_COLOR");
  return no_colour == nullptr || *no_colour == '\0';
}

}  // namespace host
