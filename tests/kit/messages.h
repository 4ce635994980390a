// SPDX-License-Identifier: MIT
// The test kit: the program's messages, and the numbers it raises.
#pragma once

#include <string>
#include <vector>

#include "machine/error.h"

namespace testutil {

// What the program writes to a redirected standard output: the usage text,
// the message for a missing or malformed log path, and the one for any other
// failure `number`.
extern const std::vector<std::string> kUsageLines;  // as written, without line ends
extern const std::string kUsage;
extern const std::string kCommandLineMessage;
std::string Numbered(int number);
// The same message as the screen shows it: the text of its row, no line end.
std::string NumberedText(int number);

// The error number that `action` raises, 0 when it raises none.
template <typename Action>
int RaisedNumber(Action&& action) {
  try {
    action();
  } catch (const machine::Error& e) {
    return e.number;
  }
  return 0;
}

}  // namespace testutil
