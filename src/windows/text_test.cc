// SPDX-License-Identifier: MIT
#include "windows/text.h"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

// A name is valid UTF-16 when no surrogate stands alone: a pair is one
// character, either half alone (first, last, or out of order) is none.
TEST(ValidUtf16, OnlyPairedSurrogates) {
  const struct {
    std::wstring text;
    bool valid;
  } cases[] = {
      {L"", true},
      {L"pv.log", true},
      {L"p\u00e4iv\u00e4.log", true},
      {std::wstring{L'a', 0xD83D, 0xDE00, L'b'}, true},  // a pair
      {std::wstring{L'a', 0xD800}, false},               // a high one last
      {std::wstring{0xD800, L'a'}, false},               // a high one before no low one
      {std::wstring{0xDC00, L'a'}, false},               // a low one first
      {std::wstring{0xDE00, 0xD83D}, false},             // out of order
      {std::wstring{0xD83D, 0xDE00, 0xDE00}, false},     // a pair and a low one alone
      {std::wstring{0xD7FF, 0xE000}, true},              // just outside the surrogates
  };
  for (const auto& c : cases) EXPECT_EQ(ValidUtf16(c.text), c.valid) << c.text.size();
}

// An argument's lone surrogate becomes '?', which no DOS name may hold,
// never U+FFFD, which another file could be named with.
TEST(ArgumentText, ALoneSurrogateIsAQuestionMark) {
  EXPECT_EQ(ArgumentText(std::wstring{L'p', 0xD800, L'v'}), "p?v");
  EXPECT_EQ(ArgumentText(std::wstring{L'p', 0xD83D, 0xDE00}), "p\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace host
