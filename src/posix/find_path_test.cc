// SPDX-License-Identifier: MIT
#include "host/find_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <variant>

#include "kit/testutil.h"
#include "machine/error.h"

namespace host {
namespace {

using testutil::TempDir;
using testutil::WriteFile;

// The full path of `name`, or the number it raises.
std::variant<std::string, int> Resolve(std::string_view name, const std::vector<std::string>& cwd) {
  std::string dos;
  if (const int number = testutil::RaisedNumber([&] { dos = ResolvePath(name, cwd, Access::kOpenRead).dos; })) {
    return number;
  }
  return dos;
}

TEST(ResolvePath, ExistingEntriesAreFoundWithoutRegardToCaseAndTakenWhole) {
  TempDir dir;
  testutil::ChangeDir in(dir.path);
  const std::vector<std::string> cwd = HostWorkingDirectory();
  WriteFile(dir / "PV.Log", "");
  WriteFile(dir / "palvane-2026-december.log", "");
  WriteFile(dir / "ABCDEFGH.IJ", "");
  WriteFile(dir / "longnamefile", "");
  WriteFile(dir / "Pv2.log", "");
  WriteFile(dir / "pV2.log", "");
  WriteFile(dir / "plain", "");
  ASSERT_EQ(mkdir((dir / ".hidden").c_str(), 0755), 0);
  WriteFile(dir / ".hidden/x.log", "");

  struct Found {
    std::string name, host_tail;
  };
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
    EXPECT_EQ(path.host, dir.path + f.host_tail) << f.name;
  }
  using Result = std::variant<std::string, int>;
  EXPECT_EQ(Resolve("plain\\x.log", cwd), Result{machine::kPathNotFound}) << "a file is no directory";

  // The 129-byte limit applies only to a path that names a missing entry.
  std::string deep = dir.path;
  for (int i = 0; i < 6; ++i) {
    deep += "/a-rather-long-directory-name";
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  WriteFile(deep + "/pv.log", "");
  const std::string relative = std::string(deep.substr(dir.path.size() + 1)) + "/pv.log";
  EXPECT_TRUE(ResolvePath(relative, cwd, Access::kOpenRead).exists);
  const std::string missing = std::string(deep.substr(dir.path.size() + 1)) + "/qv.log";
  EXPECT_EQ(Resolve(missing, cwd), Result{machine::kBadFileName});
  // "PV.LOGX" keeps a 3-byte extension, and so names the existing PV.LOG.
  EXPECT_TRUE(ResolvePath(relative + "x", cwd, Access::kOpenRead).exists);
}

}  // namespace
}  // namespace host
