// SPDX-License-Identifier: MIT
#include "host/log_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "kit/plain_reading.h"
#include "kit/scan_paths.h"
#include "kit/testutil.h"
#include "nadro/scan_log.h"
#include "posix/log_reading.h"
#include "scan/lines.h"

namespace host {
namespace {

// The log in `path` scanned along `path_of_scan`, from mapped windows of
// `window` bytes or from read() blocks of `block` bytes.
scan::TallyRecord ScanFile(const std::string& path, scan::ScanPath path_of_scan, bool map, size_t window,
                           size_t block) {
  const int fd = open(path.c_str(), O_RDONLY);
  LogSource source = OpenLogSourceOf(fd, block, window, map);
  EXPECT_EQ(source->mapped, map);
  scan::TallyRecord record;
  scan::LineScan lines = scan::MakeLineScan(record, path_of_scan);
  nadro::ScanLog(source, lines, record);
  close(fd);
  return record;
}

class Source : public testing::TestWithParam<scan::ScanPath> {};

TEST_P(Source, MappedWindowsAndReadBlocksMatchThePlainReading) {
  testutil::TempDir dir;
  const std::string file = dir / "pv.log";
  const std::string tokens[] = {"--------------------",
                                "Start Time: s",
                                "#1 messages were tossed",
                                "#Imported NETMAIL",
                                "!2 duplicate messages",
                                "\r\n",
                                "\r",
                                "\n",
                                std::string(1, '\0'),
                                "xxxxxxxxxxxxxxx"};
  // Every other log of lines so short that whole chunks are counted at once.
  const std::string short_tokens[] = {"a\r\n",
                                      "bc\r\n",
                                      "d\r",
                                      "\r\n",
                                      "\n\r",
                                      "#\r\n",
                                      "!2 duplicate messages\r\n",
                                      "#1 messages were tossed\r\n",
                                      std::string(1, '\0')};
  testutil::Random random{0x51DE};
  for (int round = 0; round < 60; ++round) {
    std::string log;
    const size_t size = 1000 + random.Below(40000);
    while (log.size() < size) {
      log += round % 2 == 0
                 ? tokens[random.Below(std::size(tokens))]
                 : short_tokens[random.Below(4) != 0 ? random.Below(3) : random.Below(std::size(short_tokens))];
    }
    if (round % 5 == 0) log.insert(random.Below(log.size()), "\x1a");
    testutil::WriteFile(file, log);
    scan::TallyRecord want;
    testutil::PlainScan(want, log);
    for (size_t window : {size_t{4096}, size_t{8192}}) {
      ASSERT_TRUE(ScanFile(file, GetParam(), true, window, 4096) == want) << "mapped " << window;
    }
    const size_t block = round % 2 == 0 ? 100 : 100 + random.Below(8000);
    ASSERT_TRUE(ScanFile(file, GetParam(), false, 4096, block) == want) << "read, blocks of " << block;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, Source, testing::ValuesIn(testutil::RunnablePaths()), testutil::PathName);

TEST(LogSource, AFileThatShrinksUnderItsWindowReadsAsZeroBytes) {
#if defined(NADRO_EMULATED)
  GTEST_SKIP() << "qemu-user does not hand a lost page's SIGBUS to the program as the kernel does";
#endif
  testutil::TempDir dir;
  const std::string path = dir / "pv.log";
  testutil::WriteFile(path, std::string(5 * 4096, 'x'));
  const int fd = open(path.c_str(), O_RDONLY);
  LogSource source = OpenLogSourceOf(fd, 4096, 5 * 4096);
  ASSERT_TRUE(source->mapped);
  const std::string_view window = NextBlock(source);
  ASSERT_EQ(window.size(), 5u * 4096);
  ASSERT_EQ(truncate(path.c_str(), 4096 + 100), 0);
  // The pages that still hold file bytes keep them; the rest is zero.
  EXPECT_EQ(window[0], 'x');
  EXPECT_EQ(window[4096 + 99], 'x');
  EXPECT_EQ(window[4096 + 100], '\0');
  EXPECT_EQ(window[3 * 4096], '\0');  // a lost page: no SIGBUS
  EXPECT_EQ(window[5 * 4096 - 1], '\0');
  EXPECT_TRUE(NextBlock(source).empty()) << "the end at the size of now";
  close(fd);
}

// A log cut under its window and grown again before the window's end: its
// lost pages read back, so no read error; it is read on from where they were
// lost, from what it holds now.
TEST(LogSource, AFileCutAndGrownAgainUnderItsWindowIsReadOnFromWhatItHolds) {
#if defined(NADRO_EMULATED)
  GTEST_SKIP() << "qemu-user does not hand a lost page's SIGBUS to the program as the kernel does";
#endif
  testutil::TempDir dir;
  const std::string path = dir / "pv.log";
  std::string log;
  while (log.size() < 5 * 4096) log += "# 1 messages were tossed\r\n";
  log.resize(5 * 4096);
  testutil::WriteFile(path, log);
  const int fd = open(path.c_str(), O_RDONLY);
  LogSource source = OpenLogSourceOf(fd, 4096, 5 * 4096);
  ASSERT_TRUE(source->mapped);
  scan::TallyRecord record;
  scan::LineScan lines = scan::MakeLineScan(record);
  const std::string_view window = NextBlock(source);
  ASSERT_EQ(window.size(), 5u * 4096);
  ASSERT_EQ(truncate(path.c_str(), 2 * 4096), 0);
  EXPECT_EQ(window[4 * 4096], '\0') << "a lost page reads as zero bytes";
  scan::ScanBlock(lines, record, window);  // the pages from the third on as NULs, as if not there
  testutil::WriteFile(path, log);
  EXPECT_EQ(testutil::RaisedNumber([&] {
              for (std::string_view block; !(block = NextBlock(source)).empty();) scan::ScanBlock(lines, record, block);
              FinishReading(source);
              scan::FinishScan(lines, record);
            }),
            0)
      << "no read error: the bytes read back";
  scan::TallyRecord want;
  testutil::PlainScan(want, log);
  EXPECT_TRUE(record == want) << record.total_tossed << " tossed, " << want.total_tossed << " in the log";
  close(fd);
}

// A log cut and grown again while the scan is in the middle of a page of its
// window: the page is lost where the scan touches it next, and the log is
// read on from that byte, not from the page's start, whose bytes before it
// were counted already.
TEST(LogSource, AFileCutAndGrownAgainInTheMiddleOfAPageCountsNothingTwice) {
#if defined(NADRO_EMULATED)
  GTEST_SKIP() << "qemu-user does not hand a lost page's SIGBUS to the program as the kernel does";
#endif
  testutil::TempDir dir;
  const std::string path = dir / "pv.log";
  std::string log;
  while (log.size() < 5 * 4096) log += "# 1 messages were tossed\r\n";
  log.resize(5 * 4096 - 5 * 4096 % 26);
  testutil::WriteFile(path, log);
  const int fd = open(path.c_str(), O_RDONLY);
  LogSource source = OpenLogSourceOf(fd, 4096, 5 * 4096);
  ASSERT_TRUE(source->mapped);
  scan::TallyRecord record;
  scan::LineScan lines = scan::MakeLineScan(record);
  const std::string_view window = NextBlock(source);
  ASSERT_EQ(window.size(), log.size());
  // Halfway through the third page, at a line's start.
  const size_t half = (2 * 4096 + 2048) / 26 * 26;
  scan::ScanBlock(lines, record, window.substr(0, half));
  ASSERT_EQ(truncate(path.c_str(), 2 * 4096), 0);
  scan::ScanBlock(lines, record, window.substr(half));  // the third page lost where the scan touches it next
  testutil::WriteFile(path, log);
  EXPECT_EQ(testutil::RaisedNumber([&] {
              for (std::string_view block; !(block = NextBlock(source)).empty();) scan::ScanBlock(lines, record, block);
              FinishReading(source);
              scan::FinishScan(lines, record);
            }),
            0);
  scan::TallyRecord want;
  testutil::PlainScan(want, log);
  EXPECT_TRUE(record == want) << record.total_tossed << " tossed, " << want.total_tossed << " in the log";
  close(fd);
}

// A log over 4 GiB reads on a 32-bit process as on a 64-bit one: its bytes
// past 4 GiB come through mapped windows and read() blocks alike.
TEST(LogSource, BytesPast4GiBAreRead) {
  static_assert(sizeof(off_t) == 8, "large files on every target");
  testutil::TempDir dir;
  const std::string path = dir / "pv.log";
  const std::string tail = "# 5 messages were tossed\r\n";
  const off_t at = off_t{1} << 32 | 4096;
  {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), at), static_cast<ssize_t>(tail.size()));
    close(fd);
  }
  for (const bool map : {true, false}) {
#if defined(NADRO_EMULATED)
    // qemu-user cuts a 32-bit program's mmap offset to 32 bits (the kernel
    // does not): the mapped half is for real hardware.
    if (map && sizeof(void*) == 4) continue;
#endif
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_EQ(lseek(fd, at, SEEK_SET), at);
    LogSource source = OpenLogSourceOf(fd, 4096, 8192, map);
    EXPECT_EQ(source->mapped, map);
    EXPECT_EQ(NextBlock(source), tail) << (map ? "mapped" : "read");
    EXPECT_TRUE(NextBlock(source).empty());
    close(fd);
  }
}

TEST(LogSource, AFileWhoseSizeReadsAsZeroIsReadToItsEnd) {
  const int fd = open("/proc/self/status", O_RDONLY);
  ASSERT_GE(fd, 0);
  LogSource source = OpenLogSourceOf(fd);
  EXPECT_FALSE(source->mapped);
  EXPECT_FALSE(NextBlock(source).empty());
  close(fd);
}

}  // namespace
}  // namespace host
