#include "host/dospath.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>

#include "host/error.h"

namespace host {

namespace {

constexpr size_t kMaxFullPath = 129;

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

bool IsForbidden(unsigned char c) {
  switch (c) {
    case '*': case '?': case '"': case '+': case ',': case ':': case ';':
    case '<': case '=': case '>': case '[': case ']': case '|':
      return true;
    default:
      return c < 0x20;
  }
}

bool DotsOnly(std::string_view part) {
  return part.find_first_not_of('.') == std::string_view::npos;
}

// The entry of `dir` that names `part`: the same bytes, else the first in byte
// order that equals it without regard to case. Empty when there is none.
std::string FindEntry(const std::string& dir, std::string_view part, Access access) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.empty() ? "/" : dir.c_str()), closedir);
  if (!d) {
    const int e = errno;
    if (e == ENOENT || e == ENOTDIR) Raise(kPathNotFound);
    // A directory that may be searched but not listed still opens the names
    // it holds: the same bytes, or their lower-case form. When the search
    // answers, a name it does not find is missing, not refused.
    if (e == EACCES) {
      std::string lower(part);
      for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      bool searched = false;
      for (const std::string& name : {std::string(part), lower}) {
        struct stat st;
        if (lstat((dir + "/" + name).c_str(), &st) == 0) return name;
        searched = searched || errno == ENOENT;
      }
      if (searched) return {};
    }
    Raise(ErrorNumberFor(e, access));
  }
  std::string best;
  while (dirent* entry = readdir(d.get())) {
    const std::string_view candidate = entry->d_name;
    if (candidate == part) return std::string(candidate);
    if (EqualNoCase(candidate, part) && (best.empty() || candidate < best)) best = candidate;
  }
  return best;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

Device DeviceOf(std::string_view name) {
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

std::vector<std::string> HostWorkingDirectory() {
  std::string buffer(PATH_MAX, '\0');
  if (getcwd(buffer.data(), buffer.size()) == nullptr) Raise(ErrorNumberFor(errno, Access::kOpenRead));
  buffer.resize(buffer.find('\0'));
  std::vector<std::string> parts;
  size_t at = 0;
  while (at < buffer.size()) {
    const size_t next = buffer.find('/', at);
    const size_t stop = next == std::string::npos ? buffer.size() : next;
    if (stop > at) parts.push_back(buffer.substr(at, stop - at));
    at = stop + 1;
  }
  return parts;
}

std::string ShapePart(std::string_view part) {
  if (!part.empty() && part[0] == '.') Raise(kBadFileName);  // a byte behind the dots of "." or ".."
  std::string shaped(part);
  // A 9th byte before any dot starts the extension; a dot after it is a second dot.
  const size_t first_dot = shaped.find('.');
  if (shaped.size() > 8 && (first_dot == std::string::npos || first_dot > 8)) shaped.insert(8, 1, '.');
  const size_t dot = shaped.find('.');
  if (dot == std::string::npos) return shaped;
  if (shaped.find('.', dot + 1) != std::string::npos) Raise(kBadFileName);
  shaped.resize(std::min(shaped.size(), dot + 4));
  if (shaped.size() == dot + 1) shaped.pop_back();  // "NAME." is NAME
  return shaped;
}

FullPath ResolvePath(std::string_view name, const std::vector<std::string>& cwd, Access access) {
  if (name.empty()) Raise(kBadFileNameOrNumber);
  std::string_view rest = name;
  char drive = 'C';
  if (name.size() >= 2 && name[1] == ':') {
    drive = Upper(name[0]);
    rest.remove_prefix(2);
  }
  const bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
  if (drive != 'C') Raise(absolute ? kPathNotFound : kDeviceUnavailable);

  // The parts, upper-cased, with "." and ".." applied; a relative name starts
  // from the working directory's host parts.
  std::vector<PathPart> parts;
  if (!absolute) {
    for (const std::string& p : cwd) {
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
      if (IsForbidden(static_cast<unsigned char>(c))) Raise(kBadFileName);
      part += Upper(c);
    }
    at = stop + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) Raise(kBadFileName);
      parts.pop_back();
      continue;
    }
    if (DotsOnly(part)) Raise(kBadFileName);
    parts.push_back({part, ""});
  }

  // Look the parts up on the host until one is missing or its directory is
  // not a directory; the parts from the working directory are there already.
  std::string host_path;
  size_t missing = parts.size();
  bool directory_missing = false;
  for (size_t i = 0; i < parts.size(); ++i) {
    PathPart& part = parts[i];
    if (part.host.empty()) {
      if (!IsDirectory(host_path.empty() ? "/" : host_path)) {
        missing = i;
        directory_missing = true;
        break;
      }
      part.host = FindEntry(host_path, part.dos, access);
      if (part.host.empty()) {
        part.dos = ShapePart(part.dos);
        part.host = FindEntry(host_path, part.dos, access);
      }
      if (part.host.empty()) {
        missing = i;
        break;
      }
    }
    host_path += "/" + part.host;
  }
  // A missing entry must have a DOS name: the rest keeps its 8.3 shape.
  for (size_t i = missing; i < parts.size(); ++i) parts[i].dos = ShapePart(parts[i].dos);

  FullPath path;
  path.dos = "C:";
  for (const PathPart& part : parts) path.dos += "\\" + part.dos;
  if (parts.empty()) path.dos += "\\";
  path.exists = missing == parts.size();
  if (!path.exists) {
    if (path.dos.size() > kMaxFullPath) Raise(kBadFileName);
    if (directory_missing || missing + 1 < parts.size()) Raise(kPathNotFound);
    host_path += "/" + parts.back().dos;
  }
  path.host = host_path.empty() ? "/" : host_path;
  return path;
}

}  // namespace host
