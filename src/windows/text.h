// SPDX-License-Identifier: MIT
// Internal to the Windows host: the program's UTF-8 and Windows' UTF-16, and
// the paths Windows hands over.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace host {

// The longest path any path call takes or gives, in UTF-16 units: a larger
// buffer is not asked for (some give back garbage then).
inline constexpr DWORD kPathUnits = 32767;

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// Whether `wide` is valid UTF-16: no surrogate stands alone.
bool ValidUtf16(std::wstring_view wide);

// An argument as the program's text: a surrogate that stands alone has no
// UTF-8 and names no file, so it becomes '?', which no DOS name may hold
// (never U+FFFD, which another file could be named with).
std::string ArgumentText(std::wstring_view wide);

// `path` (a full path "C:\...") as Windows opens it without reading any part
// of it as a device or dropping its trailing dots: "\\?\C:\..."; a drive with
// nothing after it is its root directory, never the volume.
std::wstring LongPath(std::string_view path);

// The process's current directory, "" when it cannot be had.
std::string CurrentDirectory();

// Whether `path` (a full path) names a directory.
bool IsDirectoryPath(const std::string& path);

}  // namespace host
