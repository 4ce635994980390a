// SPDX-License-Identifier: MIT
// The line rules: what a line of the log adds to the tally record. Only
// separator, start, stop, '#' and '!' lines count.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "scan/bytes.h"
#include "scan/tally.h"

namespace scan {

// Only lines that begin with a marker (IsMarker) can match a rule: as a
// table, for the walk's one look at a line's first byte.
inline constexpr auto kRuleMarker = [] {
  std::array<bool, 256> marker{};
  for (int c = 0; c < 256; ++c) marker[static_cast<size_t>(c)] = IsMarker(static_cast<char>(c));
  return marker;
}();

// Whether a line whose first two bytes are `first` and `second` can match a
// rule: a '#' or '!' line, or one that begins "--" or "St".
constexpr bool MayBeRuleLine(char first, char second) {
  return first == '#' || first == '!' || (first == '-' && second == '-') || (first == 'S' && second == 't');
}

// Applies the rules to one line: a separator counts, a start line takes its
// stamp and ends the session, a stop line takes its stamp, and the result
// lines add their figures. The result lines as the tosser writes them
// ("# 12 messages were tossed") take a shortcut with no search.
void ApplyLineRules(TallyRecord& record, std::string_view line);

// The same rules with no shortcut: the tests hold ApplyLineRules to it.
void ApplyLineRulesInFull(TallyRecord& record, std::string_view line);

// Characters 13 to 30 of a start or stop line, trimmed of blanks.
std::string_view StampOf(std::string_view line);

// The number that stands after the line's marker, up to and with the byte at
// position `p` (counted from 1).
double NumberBefore(std::string_view line, size_t p);

}  // namespace scan
