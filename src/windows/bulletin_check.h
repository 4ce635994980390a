// SPDX-License-Identifier: MIT
// Internal to the Windows host: what the bulletin's handle must not be.
#pragma once

#include <windows.h>

#include "host/refusal.h"

namespace host {

// The rule that refuses a bulletin whose handle says `info` and `file_type`
// (kNone when it may be written): a reparse point, a directory, a device, a
// second hard link, or read-only (unless the run just `created` it).
Refusal BulletinRefusal(const BY_HANDLE_FILE_INFORMATION& info, DWORD file_type, bool created);

}  // namespace host
