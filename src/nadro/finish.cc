// SPDX-License-Identifier: MIT
#include "nadro/finish.h"

#include "console/replay.h"
#include "host/files.h"
#include "host/signals.h"
#include "host/terminal.h"
#include "nadro/failure.h"

namespace nadro {

int FinishRun(host::Terminal& terminal, machine::Pc& pc, bool utf8, int status) {
  host::LeaveRawMode(terminal);
  host::WriteToStream(host::Stream::kOutput, pc.stdout_bytes);
  pc.stdout_bytes.clear();
  // The console's lines on the normal screen when standard output is the
  // terminal, and only while the run is in its foreground.
  if (pc.stdout_is_console && host::InForeground(terminal)) {
    host::WriteAtTheEnd(terminal, console::ConsoleReplay(pc.console_record, utf8));
  }
  pc.console_record.clear();
  if (pc.wait_for_key_at_end) host::WaitForKey(terminal);
  // Why the run failed, once the terminal is the shell's again: an ending
  // signal that came while the lines above were written ends the run, and
  // the line names it, as the status does.
  if (const int signal = host::PendingSignal(); signal != 0) {
    pc.stderr_bytes = SignalLine(host::SignalName(signal), pc.bulletin_fate);
  }
  host::WriteError(terminal, pc.stderr_bytes);
  pc.stderr_bytes.clear();
  host::CloseTerminal(terminal);
  // An ending signal that came meanwhile (a pipe nobody empties held a
  // write) ends the run as it would have ended it before.
  const int signal = host::PendingSignal();
  return signal != 0 ? 128 + signal : status;
}

}  // namespace nadro
