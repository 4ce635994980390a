// SPDX-License-Identifier: MIT
#include "windows/bulletin_check.h"

namespace host {

Refusal BulletinRefusal(const BY_HANDLE_FILE_INFORMATION& info, DWORD file_type, bool created) {
  // A reparse point of any kind, whoever made it: the handle is the point's
  // own, opened with FILE_FLAG_OPEN_REPARSE_POINT, so nothing was followed.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return Refusal::kReparsePoint;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Refusal::kDirectory;
  if (file_type != FILE_TYPE_DISK) return Refusal::kDevice;
  // Another name of the file may be someone else's way to have it written.
  if (info.nNumberOfLinks > 1) return Refusal::kHardLinks;
  // Read-only for everyone, as the attribute says (an administrator's open
  // may have been let through).
  if (!created && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) return Refusal::kReadOnlyAttribute;
  return Refusal::kNone;
}

}  // namespace host
