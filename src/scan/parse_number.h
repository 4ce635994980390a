// SPDX-License-Identifier: MIT
// How the log's figures become numbers: a text is read as far as it forms a
// number; what follows is ignored, except that a type mark (% or &) right
// after it demands a whole number of that width.
#pragma once

#include <string_view>

namespace scan {

// Text to double as the log's figures are read. Raises 6 for a figure of at
// least the largest double, 13 for a type mark on a figure it does not fit.
double ParseNumber(std::string_view text);

// The figure as the log nearly always writes it (up to 15 digits, blanks,
// and the pattern's letter or nothing), read as ParseNumber reads it; for
// any other text kNotCommon (a double, not an optional, so that the figure
// comes back in a register). A value it gives is ParseNumber's also for the
// text with blanks added at its end, and for any text that follows the
// letter (unless the letter begins an exponent).
inline constexpr double kNotCommon = -1;  // no common figure is negative
double CommonFigure(std::string_view text);

}  // namespace scan
