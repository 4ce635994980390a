// SPDX-License-Identifier: MIT
// Window drawing: a framed (or blank) rectangle with an optional shadow and
// title, written cell by cell through FastPrint. Nothing is saved; a caller
// that wants the window gone again saves the screen first.
#pragma once

#include <cstdint>
#include <string_view>

#include "machine/pc.h"

namespace window {

// Draws a window of `height` x `width` cells from (`row`, `col`) in attribute
// (`back` AND 7) x 16 + `fore`. `border` 1 to 5 picks a frame style (any other
// a blank area); `shadow_style` 1 to 4 a shadow (left or right, black or taken
// from a cell beside the window); `title_pos` where `title` goes. A window
// that does not fit on the 25 x 80 screen is not drawn. Raises 5 for a framed
// window narrower than 2 columns, and for a shadow cell read outside the
// screen.
void DrawWindow(machine::Pc& pc, int16_t row, int16_t col, int16_t height, int16_t width, int16_t fore, int16_t back,
                int16_t border, int16_t shadow_style, std::string_view title, int16_t title_pos);

}  // namespace window
