// SPDX-License-Identifier: MIT
// Failure handling: the messages that end a run that failed.
#pragma once

#include <cstdint>

#include "pc/error.h"
#include "pc/pc.h"

namespace nadro {

// Installed from the first step of the run; running once a failure has been
// handed over, and never back.
enum class HandlerState { kInstalled, kRunning };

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

// The exit status of a run that ended by `failure`: 128 + the signal for an
// ending signal, else its number when it is 1 to 255, else 255. The one
// place that turns a failure into a status.
int ExitStatusOf(const machine::Error& failure);

}  // namespace nadro
