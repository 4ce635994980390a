// SPDX-License-Identifier: MIT
#include "scan/lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/plain_reading.h"
#include "kit/scan_paths.h"
#include "kit/testutil.h"
#include "machine/error.h"
#include "scan/line_hook.h"

namespace scan {
namespace {

using namespace std::string_literals;

// Block sizes that put block edges everywhere in the small fixtures.
using testutil::kBlockSizes;

// Each test runs on every scan path this processor runs.
class Split : public testing::TestWithParam<ScanPath> {
 protected:
  // The lines of `bytes`, handed over in blocks of `block_size`.
  std::vector<std::string> Lines(const std::string& bytes, size_t block_size) const {
    std::vector<std::string> lines;
    TallyRecord record;
    LineScan s = MakeLineScan(record, GetParam());
    const LineHook hook{
        [](void* self, std::string_view line) { static_cast<std::vector<std::string>*>(self)->emplace_back(line); },
        &lines};
    s.hook = &hook;
    ScanBytes(s, record, bytes, block_size);
    return lines;
  }

  TallyRecord Scan(const std::string& bytes, size_t block_size = 1 << 20) const {
    TallyRecord record;
    ScanBytes(record, bytes, block_size, GetParam());
    return record;
  }

  // The number a scan raises, 0 for none; the record as the failure left it.
  int ErrorOf(const std::string& bytes, size_t block_size, TallyRecord& record) const {
    return testutil::RaisedNumber([&] { ScanBytes(record, bytes, block_size, GetParam()); });
  }
  int ErrorOf(const std::string& bytes, size_t block_size = 1 << 20) const {
    TallyRecord record;
    return ErrorOf(bytes, block_size, record);
  }
};

TEST_P(Split, LineEndsOnByteFixtures) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"\x1a"
       "abc\r\n",
       {}},
      {"abc", {"abc"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\r", {"a"}},
      {"a\nb\r\n", {"a\nb"}},
      {"\r\r\n", {"", ""}},
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},  // an empty line is an empty line
      {"a\n\rb\r", {"a\n\rb"}},            // a CR after a stored LF is stored
      {"a\n\n\rb\rc", {"a\n\n\rb", "c"}},
      {"a\n\r\rb", {"a\n\r", "b"}},    // ... but the CR after it ends the line
      {"a\r\n\nb\r\n", {"a", "\nb"}},  // an extra LF starts the next line
      {"a\nb\nc\n", {"a\nb\nc\n"}},    // LF-only files are one line
      {"a\n", {"a\n"}},
      {"ab\x1a"
       "cd\r\n",
       {"ab"}},  // 1Ah ends the line and the log
      {"ab\r\n\x1a\r\n", {"ab"}},
      {"a\r\x1a", {"a"}},
      {"S\0ta\0rt"s, {"Start"}},    // NUL bytes are dropped anywhere
      {"a\r\0\nb"s, {"a", "b"}},    // CR NUL LF is one line end
      {"a\n\0\rb\r"s, {"a\n\rb"}},  // LF NUL CR: the CR follows the LF
      {"\0\0\0"s, {}},
      {"\0\x1a"s, {}},
  };
  for (const Case& c : cases) {
    for (size_t block : kBlockSizes) {
      const std::string where = testing::PrintToString(c.bytes) + " block " + std::to_string(block);
      EXPECT_EQ(Lines(c.bytes, block), c.lines) << where;
      // The rules' way through the fast loop splits the lines the same way.
      EXPECT_EQ(Scan(c.bytes, block).line_count, static_cast<float>(c.lines.size())) << where;
    }
  }
}

TEST_P(Split, LineOfMoreThan32767BytesRaises5) {
  const std::string longest(kMaxLineLength, 'x');
  for (size_t block : {size_t{1000}, size_t{4096}, size_t{1} << 20}) {
    EXPECT_EQ(Lines(longest + "\r\nok", block), (std::vector<std::string>{longest, "ok"}));
    EXPECT_EQ(Lines("\0"s + longest + "\0"s, block), std::vector<std::string>{longest});
    EXPECT_EQ(ErrorOf(longest + "x\r\n", block), machine::kIllegalFunctionCall) << block;
    EXPECT_EQ(ErrorOf("a\r\n" + longest + "x", block), machine::kIllegalFunctionCall) << block;
  }
}

TEST_P(Split, CountsTheLineBeforeReadingIt) {
  EXPECT_EQ(Scan("one\r\ntwo\r\nthree").line_count, 3);
  const TallyRecord none = Scan(
      "\x1a"
      "ignored\r\n");
  EXPECT_EQ(none.line_count, 0);
  EXPECT_EQ(none.first_seen, 0);
  EXPECT_EQ(none.since_stamp, "");

  // A line that waits for the next block is counted already.
  TallyRecord waiting;
  LineScan s = MakeLineScan(waiting, GetParam());
  ScanBlock(s, waiting, "one\r\ntw");
  EXPECT_EQ(waiting.line_count, 2);
  ScanBlock(s, waiting, "o\r\n");
  EXPECT_EQ(waiting.line_count, 2);

  // A rule that fails on a line amid short ones (taken a chunk at a time)
  // leaves the count at that line.
  std::string amid = "a\r\nb\r\nc\r\n#1E39 messages were tossed\r\nd\r\n";
  while (amid.size() < 300) amid += "e\r\n";
  for (size_t block : {size_t{7}, size_t{64}, size_t{4096}}) {
    TallyRecord failing;
    EXPECT_EQ(ErrorOf(amid, block, failing), machine::kOverflow) << block;
    EXPECT_EQ(failing.line_count, 4) << block;
  }

  // A line too long to read has been counted when it fails.
  const std::string log = "a\r\n" + std::string(kMaxLineLength + 1, 'x') + "\r\nb\r\n";
  for (size_t block : {size_t{7}, size_t{4096}, size_t{1} << 20}) {
    TallyRecord failing;
    EXPECT_EQ(ErrorOf(log, block, failing), machine::kIllegalFunctionCall) << block;
    EXPECT_EQ(failing.line_count, 2) << block;
  }
}

TEST_P(Split, NulAndCtrlZAroundTheChunkEdgesOfTheFastLoop) {
  // The fast loop looks at 64 bytes at a time: every pattern of line ends,
  // NULs and 1Ah is put across the edges of its first chunks, followed by a
  // line that counts only when it is read from its very first byte. Behind
  // one long line, the chunks are walked; behind short lines, taken whole.
  const std::string patterns[] = {"\r\0\n"s,   "\r\0\0\n"s, "\0\r\n"s, "\r\n\0"s, "\n\0\r"s, "\r\x1a\n"s, "\x1a\r\n"s,
                                  "\r\n\x1a"s, "\0\x1a"s,   "\r\0"s,   "\n\r"s,   "\r\n\r"s, "\r\r\n"s,   "\n"s};
  std::string short_lines;
  while (short_lines.size() < 200) short_lines += "ab\r\n#\r\n-\r";
  for (size_t offset = 58; offset <= 198; ++offset) {
    if ((offset > 70 && offset < 122) || (offset > 134 && offset < 186)) continue;
    for (const std::string& pattern : patterns) {
      for (const std::string& before : {std::string(offset, 'x'), short_lines.substr(0, offset)}) {
        const std::string log =
            before + pattern + "# 5 messages were tossed\r\n" + "\0#Imported NETMAIL\r\n"s + "S\r!\r#\r" + short_lines;
        TallyRecord want;
        ASSERT_EQ(testutil::RaisedNumber([&] { testutil::PlainScan(want, log); }), 0) << "the reference failed";
        for (size_t block : {size_t{64}, size_t{100}, size_t{4096}}) {
          ASSERT_TRUE(Scan(log, block) == want) << testing::PrintToString(log) << " block " << block;
        }
      }
    }
  }
}

TEST_P(Split, ACrAloneAtAChunksEndBeginsTheNextLineAtTheNextChunk) {
  // The chunks taken at once end where taking begins: a CR alone as the
  // last byte of any of the first chunks, then a rule's line and clean
  // CR LF lines, so that the chunk after it is one that would be taken.
  std::string clean;
  while (clean.size() < 300) clean += "ab\r\n";
  for (size_t offset = 1; offset <= 300; ++offset) {
    for (const std::string& before : {std::string(offset, 'x'), clean.substr(0, offset)}) {
      const std::string log = before + "\r# 5 messages were tossed\r\n" + clean;
      TallyRecord want;
      testutil::PlainScan(want, log);
      for (size_t block : {size_t{64}, size_t{100}, size_t{4096}}) {
        ASSERT_TRUE(Scan(log, block) == want) << testing::PrintToString(before) << " block " << block;
      }
    }
  }
}

TEST_P(Split, ShortLinesTakenWholeMatchAPlainByteByByteReading) {
  // Lines of a few bytes, so that whole chunks are counted at once, among
  // rule lines that cross the chunks' edges, CRs after LFs, empty lines,
  // NULs and a 1Ah.
  const std::string tokens[] = {"a\r\n",
                                "bc\r\n",
                                "\r\n",
                                "\r",
                                "d\r",
                                "\n",
                                "\n\r",
                                "#\r\n",
                                "-\r\n",
                                "S\r",
                                "!\r\n",
                                std::string(1, '\0'),
                                "--------------------\r\n",
                                "Start Time: s\r\n",
                                "Stop Time : t\r",
                                "#1 messages were tossed\r\n",
                                "!2 duplicate messages\r\n",
                                "#Imported NETMAIL\r",
                                "#3 messages were extracted\r\n"};
  testutil::Random random{0x5EED};
  for (int round = 0; round < 2000; ++round) {
    std::string log;
    const size_t size = 64 + random.Below(1500);
    while (log.size() < size) {
      // Mostly the short ones, and among them mostly those that no rule sees.
      const size_t pick = random.Below(8) != 0 ? random.Below(7) : random.Below(std::size(tokens));
      log += tokens[pick];
    }
    if (round % 7 == 0) log.insert(random.Below(log.size() + 1), "\x1a");
    TallyRecord want;
    ASSERT_EQ(testutil::RaisedNumber([&] { testutil::PlainScan(want, log); }), 0) << "the reference failed";
    for (size_t block : {1 + random.Below(200), size_t{4096}}) {
      ASSERT_TRUE(Scan(log, block) == want) << testing::PrintToString(log) << " block " << block;
    }
  }
}

TEST_P(Split, BlockWiseScanMatchesAPlainByteByByteReading) {
  const std::string tokens[] = {"--------------------",
                                "Start Time: s",
                                "Stop Time : t",
                                "#1 messages were tossed",
                                "!2 duplicate messages",
                                "#Imported NETMAIL",
                                "#3 messages were extracted",
                                "\r",
                                "\r\n",
                                "\n",
                                std::string(1, '\0'),
                                "a",
                                " ",
                                "#",
                                "S"};
  testutil::Random random{0x9E3779B97F4A7C15ull};
  auto next = [&] { return random.Next(); };
  for (int round = 0; round < 3000; ++round) {
    std::string log;
    const size_t pieces = random.Below(40);
    for (size_t p = 0; p < pieces; ++p) log += tokens[next() % std::size(tokens)];
    if (next() % 10 == 0) log.insert(random.Below(log.size() + 1), "\x1a");
    TallyRecord want;
    testutil::PlainScan(want, log);
    for (size_t block : {1 + random.Below(70), size_t{4096}}) {
      const std::string where = testing::PrintToString(log) + " block " + std::to_string(block);
      ASSERT_TRUE(Scan(log, block) == want) << where;
      ASSERT_EQ(Lines(log, block), testutil::PlainLines(log)) << where;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, Split, testing::ValuesIn(testutil::RunnablePaths()), testutil::PathName);

}  // namespace
}  // namespace scan
