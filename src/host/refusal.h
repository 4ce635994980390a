// SPDX-License-Identifier: MIT
// Why a host refused a file beyond what its error code says: the rules that
// keep the run from writing through what someone else planted, or from
// reading what it must not. The host raises them; the sysop's line says them
// in words.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "machine/error.h"

namespace host {

enum class Refusal : uint8_t {
  kNone,
  kForeignLink,        // a symbolic link to the bulletin owned by someone the run may not trust (its uid)
  kForeignLogLink,     // the same on the way to the log
  kForeignFifo,        // a FIFO as the log, owned by such a user (its uid)
  kFifo,               // a FIFO where a regular file must be
  kDevice,             // a device or socket where a regular file must be
  kDirectory,          // a directory where a file must be
  kHardLinks,          // a bulletin with more than one hard link (the count)
  kForeignHardLink,    // a log with a second name someone the run may not trust may have made (the count)
  kReadOnly,           // a bulletin with no write permission bit for anyone
  kReadOnlyAttribute,  // a bulletin with the read-only attribute
  kSameFile,           // the log and the bulletin are one file
  kLocked,             // another process holds the file, still after 5 s of tries
  kKeptChanging,       // the entry kept changing while it was opened
  kReparsePoint,       // a reparse point (link, junction, mount point) where a file must be
  kOthersBulletin,     // a bulletin of another user's that the run's user may not write (its uid)
};

// Raises `number` for refusal `why`, with the host's error code where there
// is one, what the refusal names (a uid, a count) with its user's name, and
// where when that is not the file in hand.
[[noreturn]] inline void RaiseRefusal(int32_t number, int host_error, Refusal why, uint64_t detail = 0,
                                      std::string where = {}, std::string owner = {}) {
  machine::RaiseFailure(machine::Error{.number = number,
                                       .host_error = host_error,
                                       .refusal = static_cast<uint8_t>(why),
                                       .detail = detail,
                                       .owner = std::move(owner),
                                       .where = std::move(where)});
}

// The refusal `failure` carries (kNone for none).
inline Refusal RefusalOf(const machine::Error& failure) { return static_cast<Refusal>(failure.refusal); }

}  // namespace host
