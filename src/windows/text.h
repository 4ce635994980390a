// SPDX-License-Identifier: MIT
// Internal to the Windows host: the program's UTF-8 and Windows' UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace host {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// `path` (a full path "C:\...") as Windows opens it without reading any part
// of it as a device or dropping its trailing dots: "\\?\C:\...".
std::wstring LongPath(std::string_view path);

}  // namespace host
