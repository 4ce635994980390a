// The bulletin "nadro.bbs": 18 lines of code page 437 text with the BBS's
// display codes, written through a 512-byte buffer.
#pragma once

#include <cstddef>
#include <string_view>

#include "host/files.h"
#include "scan/tally.h"

namespace bulletin {

inline constexpr std::string_view kBulletinName = "nadro.bbs";
inline constexpr size_t kBlockSize = 512;

// The bulletin open for writing (file number 7).
struct Bulletin {
  host::OpenFile file;
  char buffer[kBlockSize];
  size_t used = 0;
  bool cut = false;  // the former contents have been cut away
};

// Opens "nadro.bbs" in the working directory without truncating it, or
// creates it. Raises 55 when it is `log` itself, 75, 70 or 67 when refused.
void OpenBulletin(Bulletin& bulletin, const host::OpenFile& log);

// Writes the 18 lines from `record` into the buffer, whole blocks to the file.
void WriteBulletin(Bulletin& bulletin, const scan::TallyRecord& record);

// Writes the rest of the buffer (cutting the former contents if no block has
// done so yet) and closes the file. A bulletin that nothing was written to is
// closed as it was. Does nothing when it is not open. A failed write closes
// the file before it raises.
void CloseBulletin(Bulletin& bulletin);

}  // namespace bulletin
