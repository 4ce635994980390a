// SPDX-License-Identifier: MIT
// The split judged against the byte-at-a-time reading on logs that reach
// every limit: runs of very short lines around lines of 32766 to 32769 bytes
// and longer, every line end the split knows, and NUL and 1Ah bytes put at
// the edges of the fast loop's chunks and of the blocks. Each log is read on
// every scan path this processor has, at block sizes from odd ones to the
// run's own, and must give the whole tally record, or the same error at the
// same line.
#include <gtest/gtest.h>

#include <string>

#include "kit/plain_reading.h"
#include "kit/scan_paths.h"
#include "kit/testutil.h"
#include "machine/error.h"
#include "scan/lines.h"

namespace scan {
namespace {

// The block sizes of the judge: a page, odd sizes that put block edges
// everywhere, 64 KiB and the run's own block.
constexpr size_t kJudgeBlocks[] = {61, 1000, 4096, 4099, 65536, 1 << 20};

// A generated log: its lines are drawn from kinds that stress one limit
// each, with the line ends drawn apart from them.
struct LogMaker {
  testutil::Random random;
  std::string log;

  void Short() {  // 0 to 6 bytes, some of them rule markers
    static constexpr char kBytes[] = "ab -S#!";
    for (size_t n = random.Below(7); n > 0; --n) log += kBytes[random.Below(sizeof kBytes - 1)];
  }
  void Ordinary() {
    static const char* const kLines[] = {"Area NETNEWS: 12 new, 3 forwarded to peer 17",
                                         "Unpacking 5F3A11C2.MO1 from peer 1:99/12 (48213 bytes)",
                                         "Scanning outbound areas", "Palvane 2.4 - scanning inbound C:\\MAIL\\IN"};
    log += kLines[random.Below(std::size(kLines))];
  }
  void Rule() {
    static const char* const kRules[] = {"----------------------------------------",
                                         "Start Time: 22-Dec-26 14:28:03",
                                         "Stop Time : 22-Dec-26 14:30:22",
                                         "# 27 messages were tossed",
                                         "# 365 messages were tossed into 5 areas",
                                         "#Imported NETMAIL from 1:99/12 for Sysop",
                                         "! 3 duplicate messages were moved to BADMAIL",
                                         "# 5 messages were extracted",
                                         "#12 messages were tossed, Imported NETMAIL, 4 messages were extracted",
                                         "St",
                                         "--"};
    // Now and then one that fails: a figure too large, or one that does
    // not fit its type mark.
    static const char* const kFailing[] = {"#1E39 messages were tossed", "!2.5% duplicate messages"};
    log += random.Below(60) == 0 ? kFailing[random.Below(2)] : kRules[random.Below(std::size(kRules))];
  }
  // Lines at the limit and around it: 32766 to 32769 bytes, or a few more
  // or less, beginning with a rule's marker now and then.
  void NearTheLimit() {
    const size_t length =
        random.Below(2) != 0 ? kMaxLineLength - 1 + random.Below(4) : kMaxLineLength - 100 + random.Below(200);
    const size_t from = log.size();
    log.append(length, 'x');
    if (random.Below(4) == 0) log[from] = "#!-S"[random.Below(4)];
  }
  void End() {
    switch (random.Below(20)) {
      case 0: log += '\r'; return;                      // a CR alone ends a line too
      case 1: log += '\n'; return;                      // stored: the line goes on
      case 2: log += "\n\r"; return;                    // both stored
      case 3: log += "\r\r\n"; return;                  // a line, then an empty one
      case 4: log += "\r\n\n"; return;                  // the extra LF begins the next line
      case 5: log += std::string("\r\0\n", 3); return;  // as CR LF
      default: log += "\r\n"; return;
    }
  }
  // Bytes with no CR or LF up to just before, on or just after the edge of a
  // chunk (64 bytes) or of its half, then a line end there: each end the
  // split treats apart (LF CR LF, LF before CR, a CR alone) where a chunk's
  // masks or its look at the byte after meet it. Log offsets are the chunks'
  // at the blocks of a page and more; the odd block sizes put them
  // everywhere else.
  void EndAtAnEdge() {
    static const char* const kEnds[] = {"\n\r\n", "\r\n", "\n\r", "\r", "\n", "\r\r\n", "\r\n\n"};
    const size_t edge = random.Below(2) != 0 ? 64 : 32;
    const size_t at = (log.size() + 40 + edge - 1) / edge * edge + random.Below(7) - 3;
    if (random.Below(3) == 0) log += "#!-S"[random.Below(4)];
    while (log.size() < at) log += 'y';
    log += kEnds[random.Below(std::size(kEnds))];
  }
  // A run of the shortest marker lines (a marker and CR LF, now and then one
  // byte more), past the batch of noted lines the split hands to the rules
  // at once.
  void MarkerRun() {
    for (size_t n = 40 + random.Below(300); n > 0; --n) {
      log += "#-!S"[random.Below(4)];
      if (random.Below(8) == 0) log += 'z';
      log += "\r\n";
    }
  }
  // A NUL or 1Ah at a chunk's or a block's edge, or anywhere.
  void Rare() {
    if (log.empty()) return;
    const size_t edges[] = {64, 4096, 1000, 61};
    const size_t edge = edges[random.Below(std::size(edges))];
    // Just before the edge, on it or just after it.
    const size_t at = std::min((random.Below(log.size()) / edge) * edge + random.Below(3), log.size() + 1);
    log.insert(at == 0 ? 0 : at - 1, 1, random.Below(6) == 0 ? '\x1a' : '\0');
  }

  // One log: a run of short lines, then lines of every kind, long ones among
  // them when `long_lines`.
  std::string Make(bool long_lines) {
    log.clear();
    for (size_t n = random.Below(80); n > 0; --n) {
      Short();
      End();
    }
    const size_t lines = 1 + random.Below(long_lines ? 12 : 60);
    for (size_t i = 0; i < lines; ++i) {
      switch (random.Below(long_lines ? 7 : 6)) {
        case 0: Short(); break;
        case 1: Ordinary(); break;
        case 2: Rule(); break;
        case 3:
          // A run of short lines between the others.
          for (size_t n = random.Below(40); n > 0; --n) {
            Short();
            End();
          }
          Short();
          break;
        case 4: EndAtAnEdge(); continue;
        case 5:
          MarkerRun();
          Short();
          break;
        default: NearTheLimit(); break;
      }
      if (random.Below(30) != 0 || i + 1 < lines) End();
    }
    for (size_t n = random.Below(4); n > 0; --n) Rare();
    return log;
  }
};

struct Outcome {
  int error = 0;
  TallyRecord record;
};

class Judge : public testing::TestWithParam<ScanPath> {};

TEST_P(Judge, EveryGeneratedLogAsTheByteAtATimeReadingGivesIt) {
  LogMaker maker{{0xC0FFEE ^ static_cast<uint64_t>(GetParam())}, {}};
  for (int round = 0; round < 2400; ++round) {
    const std::string log = maker.Make(round % 4 == 0);
    Outcome want;
    want.error = testutil::RaisedNumber([&] { testutil::PlainScan(want.record, log); });
    for (size_t block : kJudgeBlocks) {
      Outcome got;
      got.error = testutil::RaisedNumber([&] { ScanBytes(got.record, log, block, GetParam()); });
      const auto where = [&] { return "round " + std::to_string(round) + ", block " + std::to_string(block); };
      ASSERT_EQ(got.error, want.error) << where();
      ASSERT_EQ(got.record.line_count, want.record.line_count) << where();
      if (want.error == 0) {
        ASSERT_TRUE(got.record == want.record) << where();
      }
    }
  }
}

// The run that found the split's fault: short lines, one line over the
// limit, short lines again.
TEST_P(Judge, ALongLineAfterShortLinesRaises5AtItsLine) {
  std::string log;
  for (int i = 0; i < 30; ++i) log += "a\r\n";
  log += std::string(32800, 'x') + "\r\n";
  for (int i = 0; i < 30; ++i) log += "b\r\n";
  for (size_t block : kJudgeBlocks) {
    TallyRecord record;
    EXPECT_EQ(testutil::RaisedNumber([&] { ScanBytes(record, log, block, GetParam()); }), machine::kIllegalFunctionCall)
        << block;
    EXPECT_EQ(record.line_count, 31) << block;
  }
}

// A line of the longest length allowed whose CR is the last byte of a block,
// its LF the first of the next: legal, wherever the line began.
TEST_P(Judge, ALineAtTheLimitWhoseCrEndsABlockIsLegal) {
  for (size_t block : kJudgeBlocks) {
    if (block < 4096) continue;  // a block must be able to end a line that long
    for (size_t blocks = 1; blocks <= (size_t{3} << 16) / block + 1; blocks += 1 + blocks / 2) {
      const size_t cr_at = blocks * block - 1;
      if (cr_at < kMaxLineLength) continue;
      // Short lines up to the long line's start, the last of them ending
      // exactly there.
      const size_t start = cr_at - kMaxLineLength;
      std::string log;
      while (log.size() + 4 + 2 <= start) log += "#a\r\n";
      if (start - log.size() >= 2) {
        log.append(start - log.size() - 2, 'q');
        log += "\r\n";
      } else if (start > log.size()) {
        log += '\r';
      }
      log.append(kMaxLineLength, 'x');
      ASSERT_EQ(log.size(), cr_at);
      log += "\r\n# 5 messages were tossed\r\n";
      Outcome want, got;
      want.error = testutil::RaisedNumber([&] { testutil::PlainScan(want.record, log); });
      got.error = testutil::RaisedNumber([&] { ScanBytes(got.record, log, block, GetParam()); });
      const std::string where = "block " + std::to_string(block) + ", CR at " + std::to_string(cr_at);
      EXPECT_EQ(want.error, 0) << where << ": the reading itself refuses the line";
      EXPECT_EQ(got.error, want.error) << where;
      EXPECT_TRUE(got.record == want.record) << where;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, Judge, testing::ValuesIn(testutil::RunnablePaths()), testutil::PathName);

}  // namespace
}  // namespace scan
