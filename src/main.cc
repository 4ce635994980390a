// SPDX-License-Identifier: MIT
// Wiring only: the host's terminal, its presenter and signals around one run
// on a fresh PC.
#include <cstdlib>

#include "frame/frame.h"
#include "host/entry.h"
#include "host/presenter.h"
#include "host/signals.h"
#include "host/terminal.h"
#include "machine/pc.h"
#include "nadro/finish.h"
#include "nadro/memory.h"
#include "nadro/run.h"

int NadroMain(int argc, char** argv) {
  // Nothing before this allocates: from here on, running out of memory is
  // reported (7), never an abort.
  if (!nadro::KeepMemoryReserve()) return nadro::ReportOutOfMemoryAtStart();
  host::InstallSignalHandlers();
  host::Terminal terminal = host::OpenTerminal();
  host::EnterRawMode(terminal);
  machine::Pc pc = machine::MakePc();
  pc.stdout_is_console = terminal.stdout_is_console;
  pc.stdin_is_console = terminal.stdin_is_console;
  // Only a run in the terminal's foreground shows its screen, and only where
  // TERM names a terminal that can; in the background, or with no terminal,
  // the screen is kept as data only.
  const bool utf8 = host::HasTerminal(terminal) && host::LocaleIsUtf8();
  host::Presenter presenter = host::MakePresenter(terminal, utf8, frame::ColourWanted(std::getenv("NO_COLOR")));
  if (terminal.raw && host::TermShowsAScreen()) pc.display = host::DisplayOn(presenter);
  const int status = nadro::RunNadro(argc, argv, pc);
  host::LeaveScreen(presenter);
  return nadro::FinishRun(terminal, pc, utf8, status);
}
