// SPDX-License-Identifier: MIT
// Console output: the usage text and the failure messages. On the screen it
// writes at the console cursor in attribute 07h and scrolls rows 1 to 24; when
// standard output is not the console, text goes there with CR LF line ends.
#pragma once

#include <string_view>

#include "machine/pc.h"

namespace console {

// Writes `text` at the console cursor, then a line end.
void ConsoleLine(machine::Pc& pc, std::string_view text);

// Writes `text` at the console cursor; the cursor stays behind it.
void ConsoleText(machine::Pc& pc, std::string_view text);

// Clears all 25 rows to blanks in 07h and puts the cursor at (1, 1). Always
// works on the screen, also when standard output is not the console.
void ConsoleClear(machine::Pc& pc);

}  // namespace console
