// Failure handling: the messages that end a run that failed.
#pragma once

#include <cstdint>

#include "pc/error.h"
#include "pc/pc.h"

namespace nadro {

enum class HandlerState { kNotInstalled, kInstalled, kRunning };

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

// The exit status of a run that ended in the fatal report for `number`.
int FatalExitStatus(int32_t number);

}  // namespace nadro
