#include "host/logmap.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "host/signals.h"
#include "testutil.h"

namespace host {
namespace {

TEST(LogMap, AFileThatShrinksUnderItsWindowReadsAsZeroBytes) {
  InstallSignalHandlers();  // the SIGBUS handler that stands in for lost pages
  testutil::TempDir dir;
  const std::string path = dir / "pv.log";
  testutil::WriteFile(path, std::string(5 * 4096, 'x'));
  const int fd = open(path.c_str(), O_RDONLY);
  Window window = MapWindow(fd, 0, 5 * 4096);
  ASSERT_NE(window.data, nullptr);
  ASSERT_EQ(truncate(path.c_str(), 4096 + 100), 0);
  EXPECT_EQ(FileSize(fd), 4096 + 100);
  // The pages that still hold file bytes keep them; the rest is zero.
  EXPECT_EQ(window.data[0], 'x');
  EXPECT_EQ(window.data[4096 + 99], 'x');
  EXPECT_EQ(window.data[4096 + 100], '\0');
  EXPECT_EQ(window.data[3 * 4096], '\0');  // a lost page: no SIGBUS
  EXPECT_EQ(window.data[5 * 4096 - 1], '\0');
  MakeWritable(window);
  window.data[3 * 4096] = 'y';  // the scan may write there, as into any window
  UnmapWindow(window);
  close(fd);
  EXPECT_EQ(window.data, nullptr);
}

}  // namespace
}  // namespace host
