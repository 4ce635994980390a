// SPDX-License-Identifier: MIT
// The end of the run on the host.
#pragma once

#include "host/terminal.h"
#include "machine/pc.h"

namespace nadro {

// Standard output receives its bytes, the terminal (standard output being
// it, the run in its foreground) the console's lines, standard error the
// sysop's line of why, and the terminal is closed. The alternate screen, if
// it came up, has been left before. Returns the run's exit status, `status`
// or, when an ending signal came meanwhile, 128 + it.
int FinishRun(host::Terminal& terminal, machine::Pc& pc, bool utf8, int status);

}  // namespace nadro
