// SPDX-License-Identifier: MIT
// Finding a DOS full path on Windows: drive C: of the model is the current
// drive; a part is the entry of the same bytes, or else the one equal to it
// without regard to case, by its long name or the short name Windows keeps
// for it. Entries are compared by name, so the one found is really that name
// (Windows itself would drop trailing dots and blanks).
#include "host/find_path.h"

#include <windows.h>

#include "machine/dospath.h"
#include "machine/error.h"
#include "windows/text.h"

namespace host {

namespace {

// The current drive ("C:"), the root of the model's drive C:.
std::string CurrentDrive() {
  wchar_t buffer[MAX_PATH];
  const DWORD n = GetCurrentDirectoryW(MAX_PATH, buffer);
  if (n < 2 || n >= MAX_PATH || buffer[1] != L':') machine::Raise(machine::kDeviceUnavailable);  // UNC: no drive
  return Utf8(std::wstring_view(buffer, 2));
}

std::string FindEntry(const std::string& dir, std::string_view part, Access access) {
  WIN32_FIND_DATAW found;
  HANDLE find =
      FindFirstFileExW(LongPath(dir + "\\*").c_str(), FindExInfoStandard, &found, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_NO_MORE_FILES) return {};
    if (e == ERROR_PATH_NOT_FOUND || e == ERROR_DIRECTORY)
      machine::RaiseWhy(machine::kPathNotFound, static_cast<int>(e));
    RaiseHostError(static_cast<int>(e), access);
  }
  std::string best;
  do {
    const std::string name = Utf8(found.cFileName);
    if (name == "." || name == "..") continue;
    if (name == part) {
      best = name;
      break;
    }
    const std::string short_name = Utf8(found.cAlternateFileName);
    const bool matches =
        machine::EqualNoCase(name, part) || (!short_name.empty() && machine::EqualNoCase(short_name, part));
    if (matches && (best.empty() || name < best)) best = name;
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return best;
}

bool IsDirectory(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(LongPath(path + "\\").c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

std::vector<std::string> HostWorkingDirectory() {
  wchar_t buffer[32768];
  const DWORD n = GetCurrentDirectoryW(32768, buffer);
  if (n == 0 || n >= 32768) RaiseHostError(static_cast<int>(GetLastError()), Access::kOpenRead);
  const std::string cwd = Utf8(std::wstring_view(buffer, n));
  if (cwd.size() < 2 || cwd[1] != ':') machine::Raise(machine::kDeviceUnavailable);  // UNC: map a drive letter
  std::vector<std::string> parts;
  size_t at = 2;
  while (at < cwd.size()) {
    const size_t next = cwd.find('\\', at);
    const size_t stop = next == std::string::npos ? cwd.size() : next;
    if (stop > at) parts.push_back(cwd.substr(at, stop - at));
    at = stop + 1;
  }
  return parts;
}

FullPath ResolvePath(std::string_view name, const std::vector<std::string>& cwd, Access access) {
  std::vector<machine::PathPart> parts = machine::DosParts(name, cwd);
  std::string host_path = CurrentDrive();
  size_t missing = parts.size();
  bool directory_missing = false;
  for (size_t i = 0; i < parts.size(); ++i) {
    machine::PathPart& part = parts[i];
    if (part.host.empty()) {
      if (!IsDirectory(host_path)) {
        missing = i;
        directory_missing = true;
        break;
      }
      part.host = FindEntry(host_path, part.dos, access);
      if (part.host.empty()) {
        part.dos = machine::ShapePart(part.dos);
        part.host = FindEntry(host_path, part.dos, access);
      }
      if (part.host.empty()) {
        missing = i;
        break;
      }
    }
    host_path += "\\" + part.host;
  }
  FullPath path;
  path.dos = machine::DosFullPath(parts, missing, directory_missing);
  path.exists = missing == parts.size();
  if (!path.exists) host_path += "\\" + parts.back().dos;
  path.host = host_path;
  return path;
}

}  // namespace host
