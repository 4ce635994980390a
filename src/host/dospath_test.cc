/*
 * Checks how a DOS name becomes a full path and a host entry, which number a bad name raises,
 * which names are devices, and how one part is shaped. The ResolvePath tests run against real
 * directories: each makes a temporary one, reads it back through HostWorkingDirectory() and passes
 * the result on as `cwd`. Resolve folds the path or the raised number into one variant, so good
 * and bad names can share a table. What exists on the host matters, because only missing entries
 * are held to the 8.3 shape and the 129-byte limit.
 */
#include "host/dospath.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <variant>

#include "host/error.h"
#include "testutil.h"

namespace host {
namespace {

using testutil::TempDir;
using testutil::WriteFile;

// Keeps long parts whole, as ResolvePath does for those from the working directory: {"tmp",
// "longdirname"} gives C:\TMP\LONGDIRNAME.
std::string DosOf(const std::vector<std::string>& parts) {
  std::string dos = "C:";
  for (const std::string& p : parts) {
    dos += '\\';
    for (char c : p) dos += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  return dos;
}

// The full path of `name`, or the number it raises.
std::variant<std::string, int> Resolve(std::string_view name, const std::vector<std::string>& cwd) {
  try {
    // Drops `exists`, so a name whose last part is missing still compares by its path.
    return ResolvePath(name, cwd, Access::kOpenRead).dos;
  } catch (const Error& e) {
    return e.number;
  }
}

struct Case {
  std::string name;
  std::variant<std::string, int> expected;  // a path after the working directory ("\X"), "C:..." whole, or a number
};

TEST(ResolvePath, MakesTheDosFullPathAndRaisesTheNumbersOfABadName) {
  TempDir dir;
  const std::vector<std::string> cwd = [&] {
    testutil::ChangeDir in(dir.path);
    return HostWorkingDirectory();
  }();
  const std::string here = DosOf(cwd);
  // The bytes a relative name may have for a full path of exactly 129.
  const size_t room = 129 - here.size() - 1;
  // One-letter parts pass the 8.3 shaping unchanged, so the length holds: 4 gives "x\xy", 5 gives
  // "x\x\x". Having several missing parts makes a path that fits raise kPathNotFound; one byte
  // more raises kBadFileName, since the length is checked first.
  auto parts_of = [](size_t length) {  // "x\x\...\x" or "x\...\xy": exactly `length` bytes
    std::string s = "x";
    while (s.size() + 2 <= length) s += "\\x";
    if (s.size() < length) s += "y";
    return s;
  };
  // The temporary directory stays empty here, so relative names go through the shaping:
  // "abcdefghijklmn" gets a dot before its 9th byte and is cut to 12 bytes. "sub" need not exist,
  // because ".." removes it before the lookup.
  const Case cases[] = {
      {"", kBadFileNameOrNumber},
      {"pv.log", "\\PV.LOG"},
      {"c:pv.log", "\\PV.LOG"},
      {"C:.\\pv.log", "\\PV.LOG"},
      {"sub/../pv.log", "\\PV.LOG"},
      {"\\tmp\\pv.log", "C:\\TMP\\PV.LOG"},
      {"/tmp/./x/../pv.log", "C:\\TMP\\PV.LOG"},
      {"c:\\", "C:\\"},
      {"a:pv.log", kDeviceUnavailable},       // no such drive, and a relative name
      {"a:\\pv.log", kPathNotFound},
      {"1:pv.log", kDeviceUnavailable},
      {"\\..", kBadFileName},                   // above the root
      {"\\..\\pv.log", kBadFileName},
      {"/nodir/pv.log", kPathNotFound},
      {"abcdefghij", "\\ABCDEFGH.IJ"},
      {"abcdefghijklmn", "\\ABCDEFGH.IJK"},
      {"abc.defg", "\\ABC.DEF"},
      {"abc.", "\\ABC"},
      {"abcdefghij.txt", kBadFileName},        // a long name with its own extension
      {"a.b.c", kBadFileName},                 // a second dot
      {"...", kBadFileName},
      {"a/.../b", kBadFileName},
      {".x", kBadFileName},
      {"ab:c", kBadFileName},                  // a colon that is not the drive's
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
      {"a\x01" "b", kBadFileName},
      {"a\x1f" "b", kBadFileName},
      {"nodir\\pv.log", kPathNotFound},
      {parts_of(room), kPathNotFound},     // 129 bytes: only missing
      {parts_of(room + 1), kBadFileName},  // 130 bytes: too long
  };
  for (const Case& c : cases) {
    std::variant<std::string, int> want = c.expected;
    // A number makes get_if return null and stays as it is; "\PV.LOG" gets the working directory
    // put in front.
    if (auto* tail = std::get_if<std::string>(&want); tail && tail->rfind("C:", 0) != 0) {
      *tail = here + *tail;
    }
    EXPECT_EQ(Resolve(c.name, cwd), want) << testing::PrintToString(c.name);
  }
}

// The name as given is looked up before it is shaped, so an existing long name or one with a
// leading dot is accepted.
TEST(ResolvePath, ExistingEntriesAreFoundWithoutRegardToCaseAndTakenWhole) {
  TempDir dir;
  testutil::ChangeDir in(dir.path);
  const std::vector<std::string> cwd = HostWorkingDirectory();
  WriteFile(dir / "PV.Log", "");
  WriteFile(dir / "palvane-2026-december.log", "");
  WriteFile(dir / "ABCDEFGH.IJ", "");
  WriteFile(dir / "longnamefile", "");
  // These two differ only in case, so the file system must keep them apart. 'P' sorts before 'p',
  // which makes Pv2.log the match.
  WriteFile(dir / "Pv2.log", "");
  WriteFile(dir / "pV2.log", "");
  WriteFile(dir / "plain", "");
  ASSERT_EQ(mkdir((dir / ".hidden").c_str(), 0755), 0);
  WriteFile(dir / ".hidden/x.log", "");

  struct Found {
    std::string name, host_tail;
  };
  // "abcdefghij" matches nothing as it stands; its shaped form ABCDEFGH.IJ is found by the second
  // lookup.
  const Found found[] = {
      {"pv.log", "/PV.Log"},
      {"palvane-2026-december.log", "/palvane-2026-december.log"},
      {"abcdefghij", "/ABCDEFGH.IJ"},
      {"LONGNAMEFILE", "/longnamefile"},
      {"pv2.log", "/Pv2.log"},  // the first in byte order of the matches
      {".hidden/x.log", "/.hidden/x.log"},
  };
  for (const Found& f : found) {
    const FullPath path = ResolvePath(f.name, cwd, Access::kOpenRead);
    EXPECT_TRUE(path.exists) << f.name;
    // Holds only if dir.path is spelled as getcwd reports it, with no symbolic link on the way.
    EXPECT_EQ(path.host, dir.path + f.host_tail) << f.name;
  }
  using Result = std::variant<std::string, int>;
  EXPECT_EQ(Resolve("plain\\x.log", cwd), Result{kPathNotFound}) << "a file is no directory";

  // The 129-byte limit applies only to a path that names a missing entry.
  std::string deep = dir.path;
  // Each round adds 29 bytes, 174 in all, which is past the limit whatever the length of dir.path.
  for (int i = 0; i < 6; ++i) {
    deep += "/a-rather-long-directory-name";
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  WriteFile(deep + "/pv.log", "");
  const std::string relative = std::string(deep.substr(dir.path.size() + 1)) + "/pv.log";
  EXPECT_TRUE(ResolvePath(relative, cwd, Access::kOpenRead).exists);
  const std::string missing = std::string(deep.substr(dir.path.size() + 1)) + "/qv.log";
  EXPECT_EQ(Resolve(missing, cwd), Result{kBadFileName});
  // "PV.LOGX" keeps a 3-byte extension, and so names the existing PV.LOG.
  EXPECT_TRUE(ResolvePath(relative + "x", cwd, Access::kOpenRead).exists);
}

TEST(DeviceOf, FourLettersAndAColonNameADevice) {
  EXPECT_EQ(DeviceOf("PIPE:"), Device::kStandardInput);
  EXPECT_EQ(DeviceOf("kybd:anything"), Device::kStandardInput);
  EXPECT_EQ(DeviceOf("CONS:"), Device::kStandardInput);
  for (const char* name : {"SCRN:", "COM1:", "com2:", "LPT1:", "LPT2:", "LPT3:"}) {
    EXPECT_EQ(DeviceOf(name), Device::kUnavailable) << name;
  }
  // The colon must be the 5th byte: "NUL:" is too short, and "PIPES:" and "XPIPE:" have a letter
  // there.
  for (const char* name : {"PIPE", "PIPE.LOG", "NUL:", "PIPES:", "XPIPE:"}) {
    EXPECT_EQ(DeviceOf(name), Device::kNone) << name;
  }
}

TEST(ShapePart, EightThreeShaping) {
  EXPECT_EQ(ShapePart("ABCDEFGHIJ"), "ABCDEFGH.IJ");
  EXPECT_EQ(ShapePart("ABCDEFGH"), "ABCDEFGH");
  EXPECT_EQ(ShapePart("A.BCDE"), "A.BCD");
  // The 9th byte comes before the dot, so shaping gives "ABCDEFGH.I.J", whose second dot raises.
  EXPECT_THROW(ShapePart("ABCDEFGHI.J"), Error);
}

}  // namespace
}  // namespace host
