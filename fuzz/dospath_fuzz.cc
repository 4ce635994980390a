// SPDX-License-Identifier: MIT
// The path maker and the host lookup on arbitrary names: no crash, and every
// result is one of the numbers a bad name raises or a well-formed full path (at most
// 129 bytes unless it names an existing entry).
#include <cstdint>
#include <string>
#include <vector>

#include "check.h"
#include "host/find_path.h"
#include "kit/testutil.h"
#include "machine/dospath.h"
#include "machine/error.h"

namespace {

bool AllowedNumber(int n) {
  switch (n) {
    case 52:
    case 53:
    case 57:
    case 64:
    case 67:
    case 68:
    case 70:
    case 71:
    case 75:
    case 76: return true;
    default: return false;
  }
}

bool WellFormed(const host::FullPath& path) {
  const std::string& dos = path.dos;
  if (dos.rfind("C:\\", 0) != 0) return false;
  if (!path.exists && dos.size() > 129) return false;
  // No empty, "." or ".." part, and no separator but the backslash.
  size_t start = 3;
  while (start < dos.size()) {
    size_t end = dos.find('\\', start);
    if (end == std::string::npos) end = dos.size();
    const std::string part = dos.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (part.find('/') != std::string::npos) return false;
    start = end + 1;
  }
  return path.host.empty() || path.host[0] == '/';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const auto access = static_cast<host::Access>(data[0] % 4);
  const std::string name(reinterpret_cast<const char*>(data + 1), size - 1);
  static const std::vector<std::string> cwd = {"tmp"};
  (void)machine::DeviceOf(name);
  const int resolved = testutil::RaisedNumber([&] { FUZZ_CHECK(WellFormed(host::ResolvePath(name, cwd, access))); });
  FUZZ_CHECK(resolved == 0 || AllowedNumber(resolved));
  const int shaped = testutil::RaisedNumber([&] { FUZZ_CHECK(machine::ShapePart(name).size() <= name.size() + 1); });
  FUZZ_CHECK(shaped == 0 || shaped == machine::kBadFileName);
  return 0;
}
