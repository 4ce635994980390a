// SPDX-License-Identifier: MIT
// The three patterns of a '#' line, found in one pass over it.
#pragma once

#include <cstddef>
#include <string_view>

namespace scan {

inline constexpr size_t kNotFound = std::string_view::npos;

// The patterns of a '#' line: "messages were tossed" and "messages were
// extracted" share their start, so one search for it finds the first of
// either; "Imported NETMAIL" is the shortest of the three.
inline constexpr std::string_view kMessagesWere = "messages were ";
inline constexpr std::string_view kTossedEnd = "tossed";
inline constexpr std::string_view kExtractedEnd = "extracted";
inline constexpr std::string_view kNetmail = "Imported NETMAIL";
inline constexpr size_t kShortestPattern = kNetmail.size();
static_assert(kShortestPattern <= kMessagesWere.size() + kTossedEnd.size());

// Where a line's first "messages were tossed" and "messages were extracted"
// begin, and whether it holds "Imported NETMAIL".
struct HashLineFinds {
  size_t tossed = kNotFound;
  size_t extracted = kNotFound;
  bool netmail = false;
};

// One pass over the line's 'm' and 'I' bytes, where the three patterns
// begin (a search per pattern would go over the line three times).
HashLineFinds FindHashLinePatterns(std::string_view line);

}  // namespace scan
