// SPDX-License-Identifier: MIT
// Finding a DOS full path on Windows: the drives are Windows' own, each with
// the current directory Windows keeps for it; a part is the entry of the same
// bytes, or else the one equal to it without regard to case, by its long name
// or the short name Windows keeps for it. Entries are compared by name, so the one found is really that name
// (Windows itself would drop trailing dots and blanks).
#include "host/find_path.h"

#include <windows.h>

#include "machine/dospath.h"
#include "machine/error.h"
#include "windows/text.h"

namespace host {

namespace {

// A working directory with no drive letter (a UNC path) makes no DOS path:
// 68, naming the working directory, which is what the sysop must change.
void NeedADrive(const std::string& cwd) {
  if (cwd.size() >= 2 && cwd[1] == ':') return;
  machine::RaiseFailure(machine::Error{
      .number = machine::kDeviceUnavailable, .rule = machine::Rule::kNetworkWorkingDirectory, .where = cwd});
}

// The current drive's letter.
char CurrentDrive() {
  const std::string cwd = CurrentDirectory();
  NeedADrive(cwd);
  return cwd[0] >= 'a' && cwd[0] <= 'z' ? static_cast<char>(cwd[0] - 'a' + 'A') : cwd[0];
}

// Whether Windows has drive `drive`, and its current directory.
bool DirectoryOf(const void*, char drive, std::vector<std::string>& parts) {
  const wchar_t root[] = {static_cast<wchar_t>(drive), L':', L'\\', L'\0'};
  const UINT type = GetDriveTypeW(root);
  if (type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR) return false;
  // The drive's own current directory, as the process environment keeps it
  // ("=E:").
  const wchar_t relative[] = {static_cast<wchar_t>(drive), L':', L'\0'};
  std::wstring buffer(kPathUnits, L'\0');
  const DWORD n = GetFullPathNameW(relative, kPathUnits, buffer.data(), nullptr);
  if (n < 2 || n >= kPathUnits) return false;
  buffer.resize(n);
  parts = machine::SplitParts(Utf8(buffer).substr(2), '\\');
  return true;
}

// Whether `name` is `part` without regard to case as the file system
// compares names (Windows' own ordinal comparison, so PÄIVÄ.LOG is
// päivä.log), not only a to z.
bool SameNameNoCase(const wchar_t* name, const std::wstring& part) {
  return name[0] != L'\0' &&
         CompareStringOrdinal(name, -1, part.c_str(), static_cast<int>(part.size()), TRUE) == CSTR_EQUAL;
}

std::string FindEntry(const std::string& dir, std::string_view part, Access access) {
  const std::wstring wide_part = Wide(part);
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
    // A name that is not valid UTF-16 cannot be typed: it names nothing here.
    if (!ValidUtf16(found.cFileName)) continue;
    const std::string name = Utf8(found.cFileName);
    if (name == "." || name == "..") continue;
    if (name == part) {
      best = name;
      break;
    }
    const bool matches =
        SameNameNoCase(found.cFileName, wide_part) || SameNameNoCase(found.cAlternateFileName, wide_part);
    if (matches && (best.empty() || name < best)) best = name;
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return best;
}

}  // namespace

std::vector<std::string> HostWorkingDirectory() {
  const std::string cwd = CurrentDirectory();
  if (cwd.empty()) RaiseHostError(static_cast<int>(GetLastError()), Access::kOpenRead);
  NeedADrive(cwd);
  return machine::SplitParts(std::string_view(cwd).substr(2), '\\');
}

FullPath ResolvePath(std::string_view name, const std::vector<std::string>& cwd, Access access) {
  machine::Drives drives;
  drives.current = CurrentDrive();
  drives.directory_of = DirectoryOf;
  char drive = drives.current;
  std::vector<machine::PathPart> parts = machine::DosParts(name, cwd, drives, &drive);
  // \\server\share\pv.log is no DOS path: never the file \SERVER\SHARE\PV.LOG
  // of the current drive that the DOS rules would make of it. The character
  // rules, which every name meets, come first.
  const auto slash = [](char c) { return c == '\\' || c == '/'; };
  if (name.size() >= 2 && slash(name[0]) && slash(name[1])) {
    machine::RaiseWhy(machine::kPathNotFound, 0, machine::Rule::kNetworkPath);
  }
  machine::EntryLookup lookup;
  lookup.self = &access;
  lookup.find = [](void* self, const std::string& dir, std::string_view part) {
    return FindEntry(dir, part, *static_cast<Access*>(self));
  };
  lookup.is_directory = [](void*, const std::string& dir) { return IsDirectoryPath(dir); };
  lookup.separator = '\\';
  const machine::FoundPath found = machine::FindParts(parts, std::string(1, drive) + ":", drive, lookup);
  return {found.dos, found.host, found.exists};
}

}  // namespace host
