// SPDX-License-Identifier: MIT
#include "windows/text.h"

namespace host {

namespace {

// Converts text between UTF-8 and the UTF-16 of Windows calls, and builds and queries paths with
// it. Wide and Utf8 do the conversion; ArgumentText first replaces lone surrogates, and
// IsDirectoryPath goes through LongPath, which calls Wide.
bool IsHigh(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::wstring Wide(std::string_view utf8) {
  // The API treats a source length of 0 as an error, so empty text never reaches it.
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
  return utf8;
}

bool ValidUtf16(std::wstring_view wide) {
  for (size_t i = 0; i < wide.size(); ++i) {
    if (IsHigh(wide[i]) && i + 1 < wide.size() && IsLow(wide[i + 1])) {
      // Skips the low half, which the next round would otherwise reject as lone.
      ++i;
    } else if (IsHigh(wide[i]) || IsLow(wide[i])) {
      return false;
    }
  }
  return true;
}

std::string ArgumentText(std::wstring_view wide) {
  std::string text;
  size_t from = 0;
  for (size_t i = 0; i < wide.size(); ++i) {
    if (IsHigh(wide[i]) && i + 1 < wide.size() && IsLow(wide[i + 1])) {
      ++i;
    } else if (IsHigh(wide[i]) || IsLow(wide[i])) {
      // With p, D800, v, the surrogate at 1 appends "p?" and moves `from` to 2, leaving "v" for
      // the last line.
      text += Utf8(wide.substr(from, i - from)) + '?';
      from = i + 1;
    }
  }
  return text + Utf8(wide.substr(from));
}

std::wstring LongPath(std::string_view path) {
  std::wstring wide = L"\\\\?\\" + Wide(path);
  if (path.size() == 2 && path[1] == ':') wide += L'\\';
  return wide;
}

std::string CurrentDirectory() {
  std::wstring buffer(kPathUnits, L'\0');
  const DWORD n = GetCurrentDirectoryW(kPathUnits, buffer.data());
  // A result of kPathUnits or more is the size needed, not a length written.
  if (n == 0 || n >= kPathUnits) return {};
  buffer.resize(n);
  return Utf8(buffer);
}

bool IsDirectoryPath(const std::string& path) {
  // "C:" becomes "C:\" here, three bytes, so LongPath adds no second backslash.
  const DWORD attributes = GetFileAttributesW(LongPath(path.ends_with('\\') ? path : path + '\\').c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace host
