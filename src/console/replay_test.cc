// SPDX-License-Identifier: MIT
#include "console/replay.h"

#include <gtest/gtest.h>

namespace console {
namespace {

// Replays a record with a clear, a finished line and a text left open. The clear must add nothing,
// and the open text must still get its CR LF, in both character sets.
TEST(ConsoleReplay, LinesAtTheShellsCursorEachOnALineOfItsOwnNothingCleared) {
  const std::vector<machine::ConsoleWrite> record = {
      {machine::ConsoleMark::kClear, {}},
      {machine::ConsoleMark::kText, "Caf\x82 \x01"},
      {machine::ConsoleMark::kLineEnd, {}},
      {machine::ConsoleMark::kText, "\xC4"},
  };
  EXPECT_EQ(ConsoleReplay(record, true), "Caf\u00e9 \u263a\r\n\u2500\r\n");
  EXPECT_EQ(ConsoleReplay(record, false), "Cafe o\r\n-\r\n") << "without UTF-8, ASCII";
}

}  // namespace
}  // namespace console
