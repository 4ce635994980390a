// SPDX-License-Identifier: MIT
// The bytes of the log that the line split and the rules look at.
#pragma once

namespace scan {

inline constexpr char kCtrlZ = 0x1A;

// NUL (dropped wherever it stands) and 1Ah (the end of the log).
constexpr bool IsRare(char c) { return c == '\0' || c == kCtrlZ; }

// The first bytes of the lines that can match a rule.
constexpr bool IsMarker(char c) { return c == '-' || c == 'S' || c == '#' || c == '!'; }

}  // namespace scan
