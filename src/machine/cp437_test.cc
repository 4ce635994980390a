// SPDX-License-Identifier: MIT
#include "machine/cp437.h"

#include <gtest/gtest.h>

namespace machine {
namespace {

TEST(Glyphs, EveryCodeHasAPrintableAsciiFallback) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int code = 0; code < 256; ++code) {
    const AsciiGlyph g = AsciiGlyphOf(static_cast<uint8_t>(code));
    EXPECT_TRUE(g.ch >= 0x20 && g.ch < 0x7F) << code;
    if (code >= 0x20 && code < 0x7F) {
      EXPECT_EQ(g.ch, code);
    }
  }
}

}  // namespace
}  // namespace machine
