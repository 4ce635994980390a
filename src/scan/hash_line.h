// SPDX-License-Identifier: MIT
// The three patterns of a '#' line, found in one pass over it.
#pragma once

#include <cstddef>
#include <string_view>

namespace scan {

inline constexpr size_t kNotFound = std::string_view::npos;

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
