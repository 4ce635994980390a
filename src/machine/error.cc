// SPDX-License-Identifier: MIT
#include "machine/error.h"

#include <cstdint>
#include <utility>

namespace machine {

// The place is the return address of this call, relative to this function,
// so that it is the same from run to run whatever the load address.
[[gnu::noinline]] void Raise(int32_t number, Module module) {
  const auto caller = reinterpret_cast<uintptr_t>(__builtin_extract_return_addr(__builtin_return_address(0)));
  const auto self = reinterpret_cast<uintptr_t>(&Raise);
  throw Error{.number = number, .module = module, .place = static_cast<uint32_t>(caller - self)};
}

[[gnu::noinline]] void RaiseWhy(int32_t number, int host_error, Rule rule, uint64_t detail) {
  const auto caller = reinterpret_cast<uintptr_t>(__builtin_extract_return_addr(__builtin_return_address(0)));
  const auto self = reinterpret_cast<uintptr_t>(&RaiseWhy);
  throw Error{.number = number,
              .place = static_cast<uint32_t>(caller - self),
              .host_error = host_error,
              .rule = rule,
              .detail = detail};
}

[[gnu::noinline]] void RaiseFailure(Error failure) {
  const auto caller = reinterpret_cast<uintptr_t>(__builtin_extract_return_addr(__builtin_return_address(0)));
  const auto self = reinterpret_cast<uintptr_t>(&RaiseFailure);
  failure.place = static_cast<uint32_t>(caller - self);
  throw std::move(failure);
}

}  // namespace machine
