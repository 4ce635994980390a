// SPDX-License-Identifier: MIT
// A host's refusals of a file beyond what its error code says, raised with
// the failure type that carries them typed (machine::Refusal); the sysop's
// line says them in words.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "machine/error.h"

namespace host {

// The refusals, as the failure type carries them.
using Refusal = machine::Refusal;

// Raises `number` for refusal `why`, with the host's error code where there
// is one, what the refusal names (a uid, a count) with its user's name, and
// where when that is not the file in hand.
[[noreturn]] inline void RaiseRefusal(int32_t number, int host_error, Refusal why, uint64_t detail = 0,
                                      std::string where = {}, std::string owner = {}) {
  machine::RaiseFailure(machine::Error{.number = number,
                                       .host_error = host_error,
                                       .refusal = why,
                                       .detail = detail,
                                       .owner = std::move(owner),
                                       .where = std::move(where)});
}

// The refusal `failure` carries (kNone for none).
inline Refusal RefusalOf(const machine::Error& failure) { return failure.refusal; }

}  // namespace host
