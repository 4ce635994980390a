// SPDX-License-Identifier: MIT
// A screen as text a person can read: each row's 80 glyphs (code page 437 as
// Unicode), then a blank and one letter per cell naming its attribute.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "machine/pc.h"

namespace testutil {

// Attribute -> the letter that stands for it; others show as '?'.
using Legend = std::map<uint8_t, char>;

// Rows `first` to `last` of `memory`, each ending in '\n'.
std::string ScreenText(const machine::VideoMemory& memory, const Legend& legend, int first = 1, int last = 25);

}  // namespace testutil
