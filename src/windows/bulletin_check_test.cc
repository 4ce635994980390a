// SPDX-License-Identifier: MIT
// The bulletin's handle check on what a handle can say: a reparse point,
// which wine cannot make, among them.
#include "windows/bulletin_check.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// Feeds made-up handle facts to BulletinRefusal and compares the refusal each row gets. No file is
// opened, so the rule is tested purely on attributes, handle type, link count and the created
// flag.
TEST(BulletinCheck, TheHandleOfTheBulletinMustBeAPlainFileOfItsOwn) {
  struct Case {
    const char* what;
    DWORD attributes, type, links;
    bool created;
    Refusal refusal;
  };
  // The row with both the reparse-point and directory bits fixes the order of the checks: testing
  // for a directory first would fail it. The two read-only rows differ only in `created`, which
  // turns kReadOnlyAttribute into kNone.
  const Case cases[] = {
      {"a plain file", FILE_ATTRIBUTE_ARCHIVE, FILE_TYPE_DISK, 1, false, Refusal::kNone},
      {"a symbolic link or junction", FILE_ATTRIBUTE_REPARSE_POINT, FILE_TYPE_DISK, 1, false, Refusal::kReparsePoint},
      {"a reparse point that is a directory", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, FILE_TYPE_DISK,
       1, false, Refusal::kReparsePoint},
      {"a directory", FILE_ATTRIBUTE_DIRECTORY, FILE_TYPE_DISK, 1, false, Refusal::kDirectory},
      {"a device", FILE_ATTRIBUTE_NORMAL, FILE_TYPE_CHAR, 1, false, Refusal::kDevice},
      {"a pipe", FILE_ATTRIBUTE_NORMAL, FILE_TYPE_PIPE, 1, false, Refusal::kDevice},
      {"a second hard link", FILE_ATTRIBUTE_ARCHIVE, FILE_TYPE_DISK, 2, false, Refusal::kHardLinks},
      {"read-only", FILE_ATTRIBUTE_READONLY, FILE_TYPE_DISK, 1, false, Refusal::kReadOnlyAttribute},
      {"read-only, made by this run", FILE_ATTRIBUTE_READONLY, FILE_TYPE_DISK, 1, true, Refusal::kNone},
  };
  for (const Case& c : cases) {
    // Zeroed, so the fields no row sets hold no stray values.
    BY_HANDLE_FILE_INFORMATION info{};
    info.dwFileAttributes = c.attributes;
    info.nNumberOfLinks = c.links;
    EXPECT_EQ(BulletinRefusal(info, c.type, c.created), c.refusal) << c.what;
  }
}

}  // namespace
}  // namespace host
