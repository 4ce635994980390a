// SPDX-License-Identifier: MIT
#include "machine/dospath.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "kit/testutil.h"
#include "machine/error.h"

namespace machine {
namespace {

// The working directory's host parts, as the host would give them.
const std::vector<std::string> kCwd = {"home", "sysop"};
const std::string kHere = "C:\\HOME\\SYSOP";

struct Case {
  std::string name;
  std::variant<std::string, int> expected;  // a path after the working directory ("\\X"), "C:..." whole, or a number
  size_t existing = 0;                      // how many of the name's own parts name an entry
};

// The full path of `name` when its first `existing` parts exist and the rest
// do not, or the number it raises.
std::variant<std::string, int> FullPathOf(const Case& c) {
  std::string full;
  const int number = testutil::RaisedNumber([&] {
    std::vector<PathPart> parts = DosParts(c.name, kCwd);
    size_t missing = 0;
    while (missing < parts.size() && !parts[missing].host.empty()) ++missing;
    missing = std::min(parts.size(), missing + c.existing);
    full = DosFullPath(parts, missing, false);
  });
  if (number != 0) return number;
  return full;
}

TEST(DosFullPath, MakesTheDosFullPathAndRaisesTheNumbersOfABadName) {
  // The bytes a relative name may have for a full path of exactly 129.
  const size_t room = 129 - kHere.size() - 1;
  auto parts_of = [](size_t length) {  // "x\\x\\...\\x" or "x\\...\\xy": exactly `length` bytes
    std::string s = "x";
    while (s.size() + 2 <= length) s += "\\x";
    if (s.size() < length) s += "y";
    return s;
  };
  const Case cases[] = {
      {"", kBadFileNameOrNumber},
      {"pv.log", "\\PV.LOG"},
      {"c:pv.log", "\\PV.LOG"},
      {"C:.\\pv.log", "\\PV.LOG"},
      {"sub/../pv.log", "\\PV.LOG"},
      {"\\tmp\\pv.log", "C:\\TMP\\PV.LOG", 1},
      {"/tmp/./x/../pv.log", "C:\\TMP\\PV.LOG", 1},  // TMP exists
      {"c:\\", "C:\\"},
      {"a:pv.log", kDeviceUnavailable},  // no such drive, and a relative name
      {"a:\\pv.log", kPathNotFound},
      {"1:pv.log", kDeviceUnavailable},
      {"\\..", kBadFileName},  // above the root
      {"\\..\\pv.log", kBadFileName},
      {"/nodir/pv.log", kPathNotFound},
      {"abcdefghij", "\\ABCDEFGH.IJ"},
      {"abcdefghijklmn", "\\ABCDEFGH.IJK"},
      {"abc.defg", "\\ABC.DEF"},
      {"abc.", "\\ABC"},
      {"abcdefghij.txt", kBadFileName},  // a long name with its own extension
      {"a.b.c", kBadFileName},           // a second dot
      {"...", kBadFileName},
      {"a/.../b", kBadFileName},
      {".x", kBadFileName},
      {"ab:c", kBadFileName},  // a colon that is not the drive's
      {"a*b", kBadFileName},
      {"a?b", kBadFileName},
      {"a\"b", kBadFileName},
      {"a+b", kBadFileName},
      {"a,b", kBadFileName},
      {"a;b", kBadFileName},
      {"a<b", kBadFileName},
      {"a=b", kBadFileName},
      {"a>b", kBadFileName},
      {"a[b", kBadFileName},
      {"a]b", kBadFileName},
      {"a|b", kBadFileName},
      {"\tpv.log", kBadFileName},
      {"a\x01"
       "b",
       kBadFileName},
      {"a\x1f"
       "b",
       kBadFileName},
      {"nodir\\pv.log", kPathNotFound},
      {parts_of(room), kPathNotFound},     // 129 bytes: only missing
      {parts_of(room + 1), kBadFileName},  // 130 bytes: too long
  };
  for (const Case& c : cases) {
    std::variant<std::string, int> want = c.expected;
    if (auto* tail = std::get_if<std::string>(&want); tail && tail->rfind("C:", 0) != 0) {
      *tail = kHere + *tail;
    }
    EXPECT_EQ(FullPathOf(c), want) << testing::PrintToString(c.name);
  }
}

TEST(DosFullPath, DotsGoUpFromTheWorkingDirectory) {
  EXPECT_EQ(FullPathOf({"..\\pv.log"}), (std::variant<std::string, int>{"C:\\HOME\\PV.LOG"}));
  EXPECT_EQ(FullPathOf({"..\\..\\..\\pv.log"}), (std::variant<std::string, int>{kBadFileName}));
}

TEST(DeviceOf, FourLettersAndAColonNameADevice) {
  EXPECT_EQ(DeviceOf("PIPE:"), Device::kStandardInput);
  EXPECT_EQ(DeviceOf("kybd:anything"), Device::kStandardInput);
  EXPECT_EQ(DeviceOf("CONS:"), Device::kStandardInput);
  for (const char* name : {"SCRN:", "COM1:", "com2:", "LPT1:", "LPT2:", "LPT3:"}) {
    EXPECT_EQ(DeviceOf(name), Device::kUnavailable) << name;
  }
  for (const char* name : {"PIPE", "PIPE.LOG", "NUL:", "PIPES:", "XPIPE:"}) {
    EXPECT_EQ(DeviceOf(name), Device::kNone) << name;
  }
}

TEST(ShapePart, EightThreeShaping) {
  EXPECT_EQ(ShapePart("ABCDEFGHIJ"), "ABCDEFGH.IJ");
  EXPECT_EQ(ShapePart("ABCDEFGH"), "ABCDEFGH");
  EXPECT_EQ(ShapePart("A.BCDE"), "A.BCD");
  EXPECT_THROW(ShapePart("ABCDEFGHI.J"), Error);
}

// A host with drives of its own: the current one, another with its own
// current directory, and letters with no drive.
TEST(DosFullPath, DrivesOfAHostThatHasThem) {
  Drives drives;
  drives.current = 'Z';
  drives.directory_of = [](const void*, char drive, std::vector<std::string>& parts) {
    if (drive != 'D') return false;
    parts = {"Logs"};
    return true;
  };
  const std::vector<std::string> cwd = {"bbs"};
  const auto full = [&](std::string_view name) {
    char drive = '?';
    std::vector<PathPart> parts = DosParts(name, cwd, drives, &drive);
    return DosFullPath(parts, parts.size(), false, drive);
  };
  EXPECT_EQ(full("pv.log"), "Z:\\BBS\\PV.LOG");
  EXPECT_EQ(full("d:pv.log"), "D:\\LOGS\\PV.LOG") << "D:'s own current directory";
  EXPECT_EQ(full("D:\\x\\pv.log"), "D:\\X\\PV.LOG");
  EXPECT_EQ(testutil::RaisedNumber([&] { full("q:pv.log"); }), kDeviceUnavailable) << "no drive Q:";
  EXPECT_EQ(testutil::RaisedNumber([&] { full("q:\\pv.log"); }), kPathNotFound);
  // With no drives of the host's, drive C: alone, as before.
  std::vector<PathPart> parts = DosParts("c:pv.log", cwd);
  EXPECT_EQ(DosFullPath(parts, parts.size(), false), "C:\\BBS\\PV.LOG");
  EXPECT_EQ(testutil::RaisedNumber([&] { DosParts("z:pv.log", cwd); }), kDeviceUnavailable);
}

}  // namespace
}  // namespace machine
