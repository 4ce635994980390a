// SPDX-License-Identifier: MIT
// Internal to scan: the split's own tests take every line here instead of
// handing it to the rules.
#pragma once

#include <string_view>

namespace scan {

struct LineHook {
  void (*call)(void* self, std::string_view line) = nullptr;
  void* self = nullptr;
};

}  // namespace scan
