// SPDX-License-Identifier: MIT
// DrawWindow and the screen primitives on arbitrary arguments, on a PC model
// in an arbitrary state: no write outside the model (AddressSanitizer sees
// it), no crash, and no failure but 5.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "check.h"
#include "kit/testutil.h"
#include "machine/error.h"
#include "machine/pc.h"
#include "screen/screen.h"
#include "window/window.h"

// Turns one fuzz input into a PC state and then a run of screen calls on it. The same `pc` and
// `image` serve the whole run, so each call meets what earlier ones left behind. A raised number
// ends only its own call, and the loop goes on until the input is used up.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  machine::Pc pc = machine::MakePc();
  pc.video_mode = in.ConsumeIntegral<uint8_t>();
  pc.equipment = in.ConsumeIntegral<uint16_t>();
  pc.columns = in.ConsumeIntegral<uint16_t>();
  pc.cursor_row = in.ConsumeIntegralInRange<int16_t>(1, 25);
  pc.cursor_col = in.ConsumeIntegralInRange<int16_t>(1, 81);
  // Zeroed, so a restore drawn before any save still reads defined cells.
  screen::ScreenImage image{};
  auto i16 = [&] { return in.ConsumeIntegral<int16_t>(); };
  // Choosing a case takes input, so the loop ends; a call that runs out midway gets -32768 for its
  // remaining numbers.
  while (in.remaining_bytes() > 0) {
    const int raised = testutil::RaisedNumber([&] {
      switch (in.ConsumeIntegralInRange<int>(0, 4)) {
        case 0: {
          // Declarators are evaluated left to right, while the order of arguments in a call is
          // unspecified. Drawing the numbers here lets one input mean the same call under any
          // compiler.
          const int16_t row = i16(), col = i16(), height = i16(), width = i16(), fore = i16(), back = i16(),
                        border = i16(), shadow = i16();
          const std::string title = in.ConsumeRandomLengthString(100);
          window::DrawWindow(pc, row, col, height, width, fore, back, border, shadow, title, i16());
          break;
        }
        case 1: {
          const std::string text = in.ConsumeRandomLengthString(5000);
          const int16_t row = i16(), col = i16();
          screen::FastPrint(pc, text, row, col, i16());
          break;
        }
        case 2: {
          const int16_t row = i16();
          (void)screen::ReadCellAttribute(pc, row, i16());
          break;
        }
        case 3: screen::SaveScreen(pc, image); break;
        default: screen::RestoreScreen(pc, image); break;
      }
    });
    FUZZ_CHECK(raised == 0 || raised == machine::kIllegalFunctionCall);
  }
  return 0;
}
