/*
 * Feeds a hand-made console record to ConsoleReplay and expects one string: escape sequences for
 * the clear, UTF-8 glyphs for text, CR LF for the line end.
 */
#include "host/terminal.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(ConsoleReplay, TextAsGlyphsThenLineEndsAndClears) {
  const std::vector<machine::ConsoleWrite> record = {
      {machine::ConsoleMark::kClear, {}},
      {machine::ConsoleMark::kText, "Caf\x82 \x01"},
      {machine::ConsoleMark::kLineEnd, {}},
      {machine::ConsoleMark::kText, "\xC4"},
  };
  EXPECT_EQ(ConsoleReplay(record), "\x1b[H\x1b[2J" "Caf\u00e9 \u263a\r\n\u2500");
}

}  // namespace
}  // namespace host
