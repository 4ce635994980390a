// Window drawing: a framed (or blank) rectangle with an optional shadow and
// title, written cell by cell through FastPrint. Nothing is saved; a caller
// that wants the window gone again saves the screen first.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/pc.h"

namespace window {

// Draws a window of `Height` x `Width` cells from (`Row`, `Col`) in attribute
// (Back AND 7) x 16 + Fore. `Border` 1 to 5 picks a frame style (any other a
// blank area); `Shadow` 1 to 4 a shadow (left or right, black or taken from a
// cell beside the window); `TitlePos` where `Title` goes. A window that does
// not fit on the 25 x 80 screen is not drawn. Raises 5 for a framed window
// narrower than 2 columns, and for a shadow cell read outside the screen.
void DrawWindow(machine::Pc& pc, int16_t Row, int16_t Col, int16_t Height, int16_t Width, int16_t Fore,
                int16_t Back, int16_t Border, int16_t Shadow, std::string_view Title, int16_t TitlePos);

}  // namespace window
