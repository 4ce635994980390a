// SPDX-License-Identifier: MIT
// Names as a DOS program sees them: a name becomes a DOS full path (drive C:,
// the current directory, parts upper-cased, missing parts shaped to 8.3),
// raising the numbers of a malformed name. Finding the path on the host is
// the host's part.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

// The longest DOS full path, "C:\\..." included.
inline constexpr size_t kMaxFullPath = 129;

enum class Device { kNone, kStandardInput, kUnavailable };

// The device that a name opens instead of a file (KYBD:, CONS:, PIPE: read
// standard input; the other DOS device names are unavailable here).
Device DeviceOf(std::string_view name);

// One part of a full path: its DOS form, and the host entry it names once a
// look-up has found one (the working directory's parts have theirs already).
struct PathPart {
  std::string dos;
  std::string host;
};

// The drives a name may name: by default drive C: alone (a POSIX host, whose
// root it is); a host with drives of its own names its current one and says
// which others there are, with the current directory of each.
struct Drives {
  char current = 'C';
  // The current directory of `drive` (an upper-case letter) as host parts;
  // false when there is no such drive. Null: only the current drive exists.
  bool (*directory_of)(const void* self, char drive, std::vector<std::string>& parts) = nullptr;
  const void* self = nullptr;
};

// The parts of `name` (not a device): the working directory's host parts
// `cwd` first for a relative name on the current drive (that drive's own
// current directory for a relative name on another drive), then the name's
// own, upper-cased, with "." and ".." applied; `drive` tells the drive.
// Raises 52 (empty), 64 (a forbidden byte, dots only, ".." above the root),
// 68 (a relative name on a drive there is not), 76 (an absolute one there).
std::vector<PathPart> DosParts(std::string_view name, const std::vector<std::string>& cwd, const Drives& drives = {},
                               char* drive = nullptr);

// The full path "C:\DIR\NAME.EXT" of `parts`, the ones from `missing` on
// naming no entry: those take their 8.3 shape, and the path must then keep to
// 129 bytes (64) and miss only its last part (76, also when a directory on
// the way is no directory: `directory_missing`).
std::string DosFullPath(std::vector<PathPart>& parts, size_t missing, bool directory_missing, char drive = 'C');

// How a host looks its directories up, for FindParts.
struct EntryLookup {
  // The entry of host directory `dir` that names `part`: the same bytes, else
  // the first that equals it without regard to case; "" when there is none.
  std::string (*find)(void* self, const std::string& dir, std::string_view part) = nullptr;
  bool (*is_directory)(void* self, const std::string& dir) = nullptr;
  void* self = nullptr;
  char separator = '/';
};

// A DOS path as found on the host.
struct FoundPath {
  std::string dos;      // "C:\DIR\NAME.EXT"
  std::string host;     // `root` and the parts' host names; a missing last part by its DOS name
  bool exists = false;  // every part was found; otherwise only the last is missing
};

// Looks `parts` (from DosParts, on `drive`) up on the host from its `root`,
// part by part; a part that names nothing is tried again in its 8.3 shape.
// Stops at the first missing part, and raises what DosFullPath raises.
FoundPath FindParts(std::vector<PathPart>& parts, const std::string& root, char drive, const EntryLookup& lookup);

// The 8.3 shaping of one missing part: a name of more than 8 bytes without a
// dot gets one before its 9th byte, and the extension keeps 3 bytes. Raises
// 64 for a second dot.
std::string ShapePart(std::string_view part);

// The non-empty parts of a host path between its `separator`s.
std::vector<std::string> SplitParts(std::string_view path, char separator);

// Whether two names are the same without regard to ASCII case.
bool EqualNoCase(std::string_view a, std::string_view b);

}  // namespace machine
