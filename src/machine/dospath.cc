// SPDX-License-Identifier: MIT
#include "machine/dospath.h"

#include "machine/error.h"

namespace machine {

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Takes the byte unsigned: as a negative char, a byte from 80h up would pass for a control
// character in the last test.
bool IsForbidden(unsigned char c) {
  switch (c) {
    case '*':
    case '?':
    case '"':
    case '+':
    case ',':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
    case '|': return true;
    default: return c < 0x20;
  }
}

bool DotsOnly(std::string_view part) { return part.find_first_not_of('.') == std::string_view::npos; }

}  // namespace

std::vector<std::string> SplitParts(std::string_view path, char separator) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at < path.size()) {
    const size_t next = path.find(separator, at);
    const size_t stop = next == std::string_view::npos ? path.size() : next;
    // Leading, doubled and trailing separators give no part: "/home//sysop" gives home and sysop.
    if (stop > at) parts.emplace_back(path.substr(at, stop - at));
    at = stop + 1;
  }
  return parts;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

Device DeviceOf(std::string_view name) {
  // Whatever follows the colon is ignored: "kybd:anything" names a device, while "PIPES:" has its
  // colon one byte too late.
  if (name.size() < 5 || name[4] != ':') return Device::kNone;
  static constexpr std::string_view kInput[] = {"KYBD", "CONS", "PIPE"};
  static constexpr std::string_view kOther[] = {"SCRN", "COM1", "COM2", "LPT1", "LPT2", "LPT3"};
  const std::string_view head = name.substr(0, 4);
  for (std::string_view d : kInput) {
    if (EqualNoCase(head, d)) return Device::kStandardInput;
  }
  for (std::string_view d : kOther) {
    if (EqualNoCase(head, d)) return Device::kUnavailable;
  }
  return Device::kNone;
}

std::string ShapePart(std::string_view part) {
  // Shaped only when it names nothing: a name that cannot be shaped names no file.
  if (!part.empty() && part[0] == '.') RaiseWhy(kBadFileName, 0, Rule::kNotADosName);  // a byte behind the dots
  std::string shaped(part);
  // A 9th byte before any dot starts the extension; a dot after it is a second dot.
  const size_t first_dot = shaped.find('.');
  // "ABCDEFGHIJ" becomes "ABCDEFGH.IJ". "ABCDEFGHI.J" gets a dot too, which makes its own the
  // second one and raises 64 below.
  if (shaped.size() > 8 && (first_dot == std::string::npos || first_dot > 8)) shaped.insert(8, 1, '.');
  const size_t dot = shaped.find('.');
  if (dot == std::string::npos) return shaped;
  if (shaped.find('.', dot + 1) != std::string::npos) RaiseWhy(kBadFileName, 0, Rule::kNotADosName);
  // The dot and three bytes stay: "A.BCDE" has its dot at 1 and is cut to 5 bytes, "A.BCD".
  shaped.resize(std::min(shaped.size(), dot + 4));
  if (shaped.size() == dot + 1) shaped.pop_back();  // "NAME." is NAME
  return shaped;
}

std::vector<PathPart> DosParts(std::string_view name, const std::vector<std::string>& cwd, const Drives& drives,
                               char* drive_out) {
  if (name.empty()) Raise(kBadFileNameOrNumber);
  std::string_view rest = name;
  char drive = drives.current;
  if (name.size() >= 2 && name[1] == ':') {
    drive = Upper(name[0]);
    rest.remove_prefix(2);
  }
  const bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
  std::vector<std::string> other_cwd;
  const std::vector<std::string>* here = &cwd;
  if (drive != drives.current) {
    const bool exists = drive >= 'A' && drive <= 'Z' && drives.directory_of != nullptr &&
                        drives.directory_of(drives.self, drive, other_cwd);
    if (!exists) RaiseWhy(absolute ? kPathNotFound : kDeviceUnavailable, 0, Rule::kNoSuchDrive, Upper(name[0]));
    here = &other_cwd;
  }
  if (drive_out != nullptr) *drive_out = drive;

  std::vector<PathPart> parts;
  if (!absolute) {
    for (const std::string& p : *here) {
      std::string dos;
      for (char c : p) dos += Upper(c);
      parts.push_back({dos, p});
    }
  }
  size_t at = 0;
  while (at <= rest.size()) {
    size_t stop = rest.find_first_of("\\/", at);
    if (stop == std::string_view::npos) stop = rest.size();
    std::string part;
    for (char c : rest.substr(at, stop - at)) {
      if (IsForbidden(static_cast<unsigned char>(c))) {
        RaiseWhy(kBadFileName, 0, Rule::kForbiddenCharacter, static_cast<unsigned char>(c));
      }
      part += Upper(c);
    }
    at = stop + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) Raise(kBadFileName);
      // This may also take away a part of the current directory: "..\pv.log" in HOME\SYSOP leaves
      // HOME and PV.LOG.
      parts.pop_back();
      continue;
    }
    if (DotsOnly(part)) Raise(kBadFileName);
    // The empty host name marks a part still to be looked up; FindParts relies on it.
    parts.push_back({part, ""});
  }
  return parts;
}

FoundPath FindParts(std::vector<PathPart>& parts, const std::string& root, char drive, const EntryLookup& lookup) {
  // The working directory's parts are there already.
  std::string host_path = root;
  size_t missing = parts.size();
  bool directory_missing = false;
  for (size_t i = 0; i < parts.size(); ++i) {
    PathPart& part = parts[i];
    if (part.host.empty()) {
      if (!lookup.is_directory(lookup.self, host_path)) {
        missing = i;
        directory_missing = true;
        break;
      }
      part.host = lookup.find(lookup.self, host_path, part.dos);
      // The full name had its chance first; only now is the 8.3 shape tried, and shaping may
      // itself raise 64.
      if (part.host.empty()) {
        part.dos = ShapePart(part.dos);
        part.host = lookup.find(lookup.self, host_path, part.dos);
      }
      if (part.host.empty()) {
        missing = i;
        break;
      }
    }
    host_path += lookup.separator + part.host;
  }
  FoundPath found;
  try {
    found.dos = DosFullPath(parts, missing, directory_missing, drive);
  } catch (Error& failure) {
    // A directory on the way that does not exist is named, as the sysop
    // must look for it: the first one missing.
    if (failure.number == kPathNotFound && failure.rule == Rule::kNone) {
      failure.rule = Rule::kDirectoryMissing;
      // Either the path walked so far is no directory, or the missing part was not yet appended to
      // it and is added here.
      failure.where = directory_missing ? host_path : host_path + lookup.separator + parts[missing].dos;
    }
    throw;
  }
  found.exists = missing == parts.size();
  // DosFullPath has raised for anything but a missing last part, so back() is the missing one.
  if (!found.exists) host_path += lookup.separator + parts.back().dos;
  found.host = host_path;
  return found;
}

std::string DosFullPath(std::vector<PathPart>& parts, size_t missing, bool directory_missing, char drive) {
  // A missing entry must have a DOS name: the rest keeps its 8.3 shape.
  for (size_t i = missing; i < parts.size(); ++i) parts[i].dos = ShapePart(parts[i].dos);
  std::string dos = std::string(1, drive) + ":";
  for (const PathPart& part : parts) dos += "\\" + part.dos;
  if (parts.empty()) dos += "\\";
  if (missing < parts.size()) {
    // Length is tested before missing directories: a path of 130 bytes raises 64 even if its
    // directories are missing too, one of 129 raises 76. A path whose parts all exist has no limit
    // here.
    if (dos.size() > kMaxFullPath) RaiseWhy(kBadFileName, 0, Rule::kDosPathTooLong, dos.size());
    if (directory_missing || missing + 1 < parts.size()) Raise(kPathNotFound);
  }
  return dos;
}

}  // namespace machine
