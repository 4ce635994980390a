// Names as a DOS program sees them: a name becomes a DOS full path (drive C:,
// the current directory, parts upper-cased and shaped to 8.3), raising the
// numbers of a malformed name, and is then found on the host part by part.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/error.h"

namespace host {

enum class Device { kNone, kStandardInput, kUnavailable };

// The device that a name opens instead of a file (KYBD:, CONS:, PIPE: read
// standard input; the other DOS device names are unavailable here).
Device DeviceOf(std::string_view name);

// One part of a full path: its DOS form, and the host entry it names when the
// lookup found one.
struct PathPart {
  std::string dos;
  std::string host;
};

struct FullPath {
  std::string dos;              // C:\DIR\NAME.EXT
  std::string host;             // the host path to open
  bool exists = false;  // every part was found; otherwise only the last is missing
};

// The current directory of drive C: as host parts (the working directory).
std::vector<std::string> HostWorkingDirectory();

// Makes the full path of `name` (not a device) and looks it up on the host,
// starting from `cwd` for a relative name. Raises 52 (empty), 64 (malformed),
// 68 (a relative name on a drive other than C:), 76 (a directory part missing
// or not a directory). A missing last part is reported through `exists`.
// Host refusals met on the way are numbered as for `access`.
FullPath ResolvePath(std::string_view name, const std::vector<std::string>& cwd, Access access);

// The 8.3 shaping of one missing part: a name of more than 8 bytes without a
// dot gets one before its 9th byte, and the extension keeps 3 bytes. Raises
// 64 for a second dot.
std::string ShapePart(std::string_view part);

}  // namespace host
