// SPDX-License-Identifier: MIT
// Failure handling: the handler that every failure and ending signal takes to
// the end of the run (declared with the run's state, in run_state.h), and the
// messages and report lines it writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "machine/error.h"
#include "machine/pc.h"

namespace nadro {

// The numbers that a missing or malformed path gives.
bool IsCommandLineError(int32_t number);

// The handler's message for `number`: the command-line message on a cleared
// screen, or "Error", the number's print form and the rest at the cursor.
void WriteFailureMessage(machine::Pc& pc, int32_t number);

// The message text of `number` in the numbering ("Unprintable error" for a
// number without a text of its own).
const char* MessageText(int32_t number);

// The report for a failure that the handler cannot take. When `interactive`
// (neither standard input nor output redirected) it asks for a key, which the
// host waits for at the end of the run.
void WriteFatalReport(machine::Pc& pc, const machine::Error& failure, bool interactive);

// Where a failure met the run, for the sysop's line on standard error.
struct FailurePlace {
  std::string_view subject;  // the host path (or the name given) of the file in hand
  bool scanning = false;     // within the log's lines
  uint64_t line = 0;         // the line in hand while scanning, exactly
};

// What became of the bulletin by the end of a run: never opened (left as it
// was), yesterday's kept, none where there was none, one written in place
// and cut short, or today's written.
enum class BulletinFate { kUntouched, kKept, kNoneWritten, kPartlyWritten, kWritten };

// The sysop's line for `failure`: "nadro: error 75: PATH: why", the why in
// words (the host's error text, or the rule or the host's refusal that
// refused, with what to do and whose it was);
// PATH is what the sysop must look at (the failure's own `where`, else the
// file in hand); `fatal` for a fatal report. No control byte reaches it.
std::string ReasonLine(const machine::Error& failure, const FailurePlace& place, bool fatal);

// The sysop's line for a run ended by `signal_name`.
std::string SignalLine(std::string_view signal_name, BulletinFate fate);
std::string SignalLine(std::string_view signal_name, std::string_view fate_words);

// `fate` in the words of a signal's line ("yesterday's bulletin kept").
std::string FateWords(BulletinFate fate);

// The exit status of a run that ended by `failure`: 128 + the signal for an
// ending signal, else its number when it is 1 to 255, else 255. The one
// place that turns a failure into a status.
int ExitStatusOf(const machine::Error& failure);

}  // namespace nadro
