// SPDX-License-Identifier: MIT
// Internal to the POSIX host: the bulletin's checks that both of its ways of
// writing make, and the in-place writing, the fallback for a bulletin whose
// directory takes no new file beside it.
#pragma once

#include <sys/stat.h>

#include <string>

#include "host/files.h"

namespace host {

// The refusal of an entry that is not a regular file.
[[noreturn]] void RefuseNotRegular(mode_t mode);

// The refusals of yesterday's bulletin as it stands (`st`, found at `where`):
// only a regular file of one name that is not the log and not read-only.
void JudgeStanding(const struct stat& st, const OpenFile& open_log, const std::string& where);

// One attempt at opening yesterday's bulletin `entry` of the working
// directory for writing in place: the descriptor, or -1 when the entry
// changed meanwhile and must be looked up again. Raises the refusals; a lock
// another process holds is waited out, `waiting` looked at meanwhile.
int OpenInPlace(const std::string& entry, const OpenFile& open_log, std::string& where, WhileWaiting waiting);

// Closes the bulletin written in place as `fd`: once anything was written
// (`written`), first making sure it reached the disk. A failure of either
// raises its number; the file is closed all the same.
void FinishInPlace(int fd, bool written);

}  // namespace host
