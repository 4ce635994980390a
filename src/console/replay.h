// SPDX-License-Identifier: MIT
// The console's lines as terminal text, for the host to write on the
// terminal's own screen at the shell's cursor at the end of the run.
#pragma once

#include <string>
#include <vector>

#include "machine/pc.h"

namespace console {

// The console's text as glyphs (UTF-8, or with `utf8` false their nearest
// ASCII), each line ended with CR LF. Its clears are left out: the normal
// screen belongs to the shell.
std::string ConsoleReplay(const std::vector<machine::ConsoleWrite>& record, bool utf8);

}  // namespace console
