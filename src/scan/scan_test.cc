/*
 * Checks how log bytes are split into lines, how a line's rule changes the tally record, and that
 * the outcome does not depend on scan path, block size or mapping window. Lines, ErrorOf and Scan
 * wrap bytes in a memory reader that takes its path from the shared g_path, so a test that loops
 * over paths sets g_path before calling them. Table tests pin single rules to values worked out by
 * hand. Random tests build logs or lines from tokens and compare the result, errors included where
 * figures can fail, with a plain reference reading.
 */
#include "scan/scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "pc/error.h"
#include "plain_reading.h"
#include "testutil.h"

namespace scan {
namespace {

using namespace std::string_literals;

// Block sizes that put block edges everywhere in the small fixtures.
constexpr size_t kBlockSizes[] = {1, 2, 3, 5, 64, kDefaultBlockSize};

// Every scan path this processor runs; the tests that read logs take each in
// turn, and the helpers below read with `g_path`.
std::vector<ScanPath> RunnablePaths() {
  std::vector<ScanPath> paths;
  for (ScanPath p : {ScanPath::kPortable, ScanPath::kSse2, ScanPath::kAvx2}) {
    if (CanRun(p)) paths.push_back(p);
  }
  return paths;
}

// Shared by the helpers below and never restored: a loop over RunnablePaths leaves its last path
// here, and later tests without such a loop then read with that one.
ScanPath g_path = BestScanPath();

std::string NameOf(ScanPath path) {
  return path == ScanPath::kAvx2 ? "AVX2" : path == ScanPath::kSse2 ? "SSE2" : "portable";
}

LogReader Reader(const std::string& bytes, size_t block_size) {
  LogReader log = MakeMemoryReader(bytes, block_size);
  log.path = g_path;
  return log;
}

// Tests for the end before each read, so an empty log gives an empty list and not one empty line.
// Each line is stored as a string of its own, independent of the reader's later reads.
std::vector<std::string> Lines(const std::string& bytes, size_t block_size) {
  LogReader log = Reader(bytes, block_size);
  std::vector<std::string> lines;
  while (!LogAtEnd(log)) lines.emplace_back(ReadLogLine(log));
  return lines;
}

// Returns the number of the machine::Error that ScanLog raises, or 0 when the scan completes. The
// record is dropped, so a test that needs the counts reached before a failure must call ScanLog
// itself.
int ErrorOf(const std::string& log_bytes, size_t block_size = kDefaultBlockSize) {
  TallyRecord record;
  LogReader log = Reader(log_bytes, block_size);
  try {
    ScanLog(record, log);
  } catch (const machine::Error& e) {
    return e.number;
  }
  return 0;
}

// Lets a machine::Error escape, which fails the calling test; logs that are meant to raise go
// through ErrorOf.
TallyRecord Scan(const std::string& log_bytes, size_t block_size = kDefaultBlockSize) {
  TallyRecord record;
  LogReader log = Reader(log_bytes, block_size);
  ScanLog(record, log);
  return record;
}

TEST(ReadLogLine, LineEndsOnByteFixtures) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  // Literals such as "\x1a" "abc" are split because a, b and c are hex digits and would be taken
  // into the escape. Fixtures with NUL bytes need the s suffix, since a string built from a plain
  // literal ends at the first NUL.
  const Case cases[] = {
      {"", {}},
      {"\x1a" "abc\r\n", {}},
      {"abc", {"abc"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\r", {"a"}},
      {"a\nb\r\n", {"a\nb"}},
      {"\r\r\n", {"", ""}},
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},     // an empty line is an empty line
      {"a\n\rb\r", {"a\n\rb"}},               // a CR after a stored LF is stored
      {"a\n\n\rb\rc", {"a\n\n\rb", "c"}},
      {"a\n\r\rb", {"a\n\r", "b"}},          // ... but the CR after it ends the line
      {"a\r\n\nb\r\n", {"a", "\nb"}},         // an extra LF starts the next line
      {"a\nb\nc\n", {"a\nb\nc\n"}},           // LF-only files are one line
      {"a\n", {"a\n"}},
      {"ab\x1a" "cd\r\n", {"ab"}},            // 1Ah ends the line and the log
      {"ab\r\n\x1a\r\n", {"ab"}},
      {"a\r\x1a", {"a"}},
      {"S\0ta\0rt"s, {"Start"}},               // NUL bytes are dropped anywhere
      {"a\r\0\nb"s, {"a", "b"}},               // CR NUL LF is one line end
      {"a\n\0\rb\r"s, {"a\n\rb"}},             // LF NUL CR: the CR follows the LF
      {"\0\0\0"s, {}},
      {"\0\x1a"s, {}},
  };
  for (ScanPath path : RunnablePaths()) {
    g_path = path;
    for (const Case& c : cases) {
      for (size_t block : kBlockSizes) {
        const std::string where = testing::PrintToString(c.bytes) + " block " + std::to_string(block) + " " + NameOf(path);
        EXPECT_EQ(Lines(c.bytes, block), c.lines) << where;
        // The fast path through ScanLog splits the lines the same way.
        EXPECT_EQ(Scan(c.bytes, block).LineCount, static_cast<float>(c.lines.size())) << where;
      }
    }
  }
}

TEST(ReadLogLine, LineOfMoreThan32767BytesRaises5) {
  for (ScanPath path : RunnablePaths()) {
    g_path = path;
    SCOPED_TRACE(NameOf(path));
    // The longest line that may be read; one more stored byte must raise.
    const std::string longest(kMaxLineLength, 'x');
    for (size_t block : {size_t{1000}, size_t{4096}, kDefaultBlockSize}) {
      EXPECT_EQ(Lines(longest + "\r\nok", block), (std::vector<std::string>{longest, "ok"}));
      // The two NULs are dropped and do not count towards the length, so this line is still within
      // the limit.
      EXPECT_EQ(Lines("\0"s + longest + "\0"s, block), std::vector<std::string>{longest});
      EXPECT_EQ(ErrorOf(longest + "x\r\n", block), machine::kIllegalFunctionCall) << block;
      // The line that is too long is the second one here and has no line end, so the limit must
      // also hold for a last line cut off by the end of the log.
      EXPECT_EQ(ErrorOf("a\r\n" + longest + "x", block), machine::kIllegalFunctionCall) << block;
    }
  }
}

TEST(ScanLog, CountsTheLineBeforeReadingIt) {
  for (ScanPath path : RunnablePaths()) {
    g_path = path;
    SCOPED_TRACE(NameOf(path));
    TallyRecord record;
    LogReader log = MakeMemoryReader("one\r\ntwo\r\nthree");
    ScanLog(record, log);
    EXPECT_EQ(record.LineCount, 3);

    TallyRecord empty;
    LogReader none = MakeMemoryReader("\x1a" "ignored\r\n");
    ScanLog(empty, none);
    EXPECT_EQ(empty.LineCount, 0);
    EXPECT_EQ(empty.FirstSeen, 0);
    EXPECT_EQ(empty.SinceStamp, "");

    // A line too long to read has been counted when it fails, on every path.
    const std::string log_text = "a\r\n" + std::string(kMaxLineLength + 1, 'x') + "\r\nb\r\n";
    for (size_t block : {size_t{7}, size_t{4096}, kDefaultBlockSize}) {
      // Declared outside the try block so that the counts reached before the error can still be
      // checked after it.
      TallyRecord failing;
      LogReader reader = Reader(log_text, block);
      try {
        ScanLog(failing, reader);
        ADD_FAILURE() << "no failure at block size " << block;
      } catch (const machine::Error& e) {
        EXPECT_EQ(e.number, machine::kIllegalFunctionCall);
      }
      // The two lines are "a" and the one that fails; "b" is never reached.
      EXPECT_EQ(failing.LineCount, 2) << block;
    }
  }
}

TEST(LineRules, SeparatorLinesBeginWith20Hyphens) {
  const std::string h20(20, '-');
  // A longer run of hyphens still counts once, and text after the first 20 is allowed. The next
  // check shows that 19 hyphens, or a blank in front of 20, count nothing.
  EXPECT_EQ(Scan(h20 + "\r\n" + std::string(40, '-') + "\r\n" + h20 + " x\r\n").SeparatorCount, 3);
  EXPECT_EQ(Scan(std::string(19, '-') + "\r\n " + h20 + "\r\n").SeparatorCount, 0);
}

TEST(LineRules, StartAndStopLinesSetTheStamps) {
  // In the first line the x is character 12, so characters 13 to 30 are two blanks, the 15
  // characters of "22 Dec 10:47:01" and one blank. Trimming leaves the time alone, and "after 30"
  // lies past the range.
  const TallyRecord r = Scan(
      "Start Time:x  22 Dec 10:47:01  after 30\r\n"
      "Stop Time : 22 Dec 10:50\r\n"
      "Start Time: 23 Dec 01:00\r\n"
      "Stop Time : 23 Dec 01:05\r\n"
      " Stop Time : not a stop line\r\n");
  EXPECT_EQ(r.SinceStamp, "22 Dec 10:47:01");
  EXPECT_EQ(r.StartStamp, "23 Dec 01:00");
  EXPECT_EQ(r.StopStamp, "23 Dec 01:05");
  // Two start lines were read, yet the field is 1: it marks that one was seen and does not count
  // them. The first start line also fixes SinceStamp, while StartStamp follows the latest.
  EXPECT_EQ(r.FirstSeen, 1);
}

TEST(LineRules, StampIsCharacters13To30Trimmed) {
  struct Case {
    std::string line, stamp;
  };
  // In the row of digits, character 13 is the blank, which leaves characters 14 to 30 for 17 of
  // the 18 digits. In the row with 18 blanks the whole range is blank, so "tail" is not reached
  // and the stamp is empty.
  const Case cases[] = {
      {"Start Time:", ""},
      {"Start Time:x", ""},
      {"Start Time:xy", "y"},
      {"Start Time:x" + std::string(18, ' ') + "tail", ""},
      {"Start Time:x 123456789012345678", "12345678901234567"},
      {"Start Time:x\t1 2\t ", "\t1 2\t"},  // only blanks are trimmed
  };
  for (const Case& c : cases) EXPECT_EQ(StampOf(c.line), c.stamp) << c.line;
}

TEST(LineRules, ABareStartLineStillSnapshotsResetsAndSetsSince) {
  const TallyRecord r = Scan("#7 messages were tossed\r\nStart Time:\r\nStart Time: later\r\n");
  // The first start line claims SinceStamp even with an empty stamp, so the second must not fill
  // it in. An empty SinceStamp therefore does not prove that no start line was read.
  EXPECT_EQ(r.SinceStamp, "");
  EXPECT_EQ(r.StartStamp, "later");
  // The first start line copies 7 and resets the session. The second offers a session of 0, which
  // takes no snapshot, so the 7 stays.
  EXPECT_EQ(r.LastTossed, 7);
  EXPECT_EQ(r.SessionTossed, 0);
  EXPECT_EQ(r.TotalTossed, 7);
}

TEST(LineRules, ResultLinesAddTheNumberAfterTheMarker) {
  struct Case {
    std::string line;
    float tossed, outbound, duplicates, netmail;
  };
  // The figure is read from just after the marker, not from just before the pattern. In "#5
  // messages were tossed, 9 messages were extracted" the text read for the second pattern is "5
  // messages were tossed, 9 m", which gives 5 again, so outbound is 5 and not 9. A repeated
  // "Imported NETMAIL" still adds only 1 per line.
  const Case cases[] = {
      {"# 12 messages were tossed", 12, 0, 0, 0},
      {"#12messages were tossed", 12, 0, 0, 0},
      {"#messages were tossed", 0, 0, 0, 0},
      {"#5 messages were tossed, 9 messages were extracted", 5, 5, 0, 0},
      {"#7 messages were extracted, messages were tossed", 7, 7, 0, 0},
      {"#3 messages were moved, 2 messages were tossed", 3, 0, 0, 0},
      {"#3 messages were tosse", 0, 0, 0, 0},
      {"#-3 messages were tossed", -3, 0, 0, 0},
      {"#1E3 messages were tossed", 1000, 0, 0, 0},
      {"#12 Messages were tossed", 0, 0, 0, 0},
      {" #12 messages were tossed", 0, 0, 0, 0},
      {"#4 messages were extracted", 0, 4, 0, 0},
      {"#Imported NETMAIL, Imported NETMAIL", 0, 0, 0, 1},
      {"# Imported NETMAIL 3 messages were tossed", 0, 0, 0, 1},
      {"Imported NETMAIL", 0, 0, 0, 0},
      {"!3 duplicate messages", 0, 0, 3, 0},
      {"! 3 d", 0, 0, 0, 0},
      {"#3 duplicate messages", 0, 0, 0, 0},
      {"!3 messages were tossed", 0, 0, 0, 0},
      {"!2.5 duplicate messages", 0, 0, 2.5f, 0},
  };
  for (const Case& c : cases) {
    const TallyRecord r = Scan(c.line + "\r\n");
    EXPECT_EQ(r.TotalTossed, c.tossed) << c.line;
    EXPECT_EQ(r.TotalOutbound, c.outbound) << c.line;
    EXPECT_EQ(r.TotalDuplicates, c.duplicates) << c.line;
    EXPECT_EQ(r.TotalNetmail, c.netmail) << c.line;
    // No start line resets the session in these logs, so each Session field must equal its total.
    EXPECT_EQ(r.SessionTossed, c.tossed) << c.line;
    EXPECT_EQ(r.SessionOutbound, c.outbound) << c.line;
    EXPECT_EQ(r.SessionDuplicates, c.duplicates) << c.line;
    EXPECT_EQ(r.SessionNetmail, c.netmail) << c.line;
  }
}

TEST(LineRules, BadFiguresRaiseTheirNumbers) {
  EXPECT_EQ(ErrorOf("#1.5% messages were tossed\r\n"), machine::kTypeMismatch);
  EXPECT_EQ(ErrorOf("#1E400 messages were tossed\r\n"), machine::kOverflow);
  // 1E39 fits a double but not a single, whose largest value is about 3.4E38, so it fails when it
  // is added to the field. The 1E400 above is too large even for a double.
  EXPECT_EQ(ErrorOf("#1E39 messages were tossed\r\n"), machine::kOverflow);
  EXPECT_EQ(ErrorOf("!1E39 duplicate messages\r\n"), machine::kOverflow);
  EXPECT_EQ(ErrorOf("#1E39 messages were tossed\r\n"s.substr(1)), 0) << "no marker, no figure";
}

// The '#' rule read plainly, one search per pattern, to judge the one-pass search.
void PlainHashRule(TallyRecord& record, std::string_view line) {
  constexpr size_t npos = std::string_view::npos;
  size_t tossed = npos, extracted = npos;
  for (size_t at = line.find("messages were "); at != npos; at = line.find("messages were ", at + 1)) {
    // 14 is the length of "messages were ", so rest begins at the word that tells the two patterns
    // apart. Only the first place of each pattern is kept.
    const std::string_view rest = line.substr(at + 14);
    if (tossed == npos && rest.starts_with("tossed")) tossed = at;
    if (extracted == npos && rest.starts_with("extracted")) extracted = at;
  }
  // NumberBefore counts characters from 1, hence at + 1 for the pattern's first letter. The total
  // is added before the session, so a sum that overflows in the total leaves both fields as they
  // were.
  auto add = [&](float& total, float& session, size_t at) {
    const double n = NumberBefore(line, at + 1);
    AddToField(total, n);
    AddToField(session, n);
  };
  // The order tossed, netmail, extracted is part of the rule: when a figure raises, the fields
  // added before it keep their new values, and the test below compares whole records even then.
  if (tossed != npos) add(record.TotalTossed, record.SessionTossed, tossed);
  if (line.find("Imported NETMAIL") != npos) {
    AddOne(record.TotalNetmail);
    AddOne(record.SessionNetmail);
  }
  if (extracted != npos) add(record.TotalOutbound, record.SessionOutbound, extracted);
}

TEST(LineRules, HashLinesMatchASearchPerPattern) {
  // The cut-off tokens, such as "Imported NETMAI" and the single "m" and "I", make near misses and
  // false starts that a one-pass search must recover from without skipping a real match.
  const std::string tokens[] = {"messages were ", "tossed", "extracted", "Imported NETMAIL", "Imported NETMAI",
                                "messages were", "m", "I", "1", "23", " ", "x"};
  testutil::Random random{0xA4093822299F31D0ull};
  for (int round = 0; round < 20000; ++round) {
    std::string line = "#";
    // Up to 11 pieces in most rounds, and up to 59 in every tenth, for long lines with many
    // repeated patterns.
    const size_t pieces = random.Next() % (round % 10 == 0 ? 60 : 12);
    for (size_t p = 0; p < pieces; ++p) line += tokens[random.Next() % std::size(tokens)];
    TallyRecord got, want;
    int got_error = 0, want_error = 0;
    try {
      ApplyLineRules(got, line);
    } catch (const machine::Error& e) {
      got_error = e.number;
    }
    try {
      PlainHashRule(want, line);
    } catch (const machine::Error& e) {
      want_error = e.number;
    }
    ASSERT_TRUE(got == want && got_error == want_error) << line;
  }
}

// NumberBefore reads the common figures by itself; it must read every text
// as the full reading of characters 2 to p, trimmed of blanks, does.
TEST(NumberBefore, MatchesTheFullReadingOfCharacters2ToP) {
  // The first 12 characters are the ten digits between two blanks, so a pick below 12 gives a
  // plain figure. The others bring in exponents, hexadecimal prefixes, signs, suffixes and tabs,
  // which are drawn only in every third round.
  const char alphabet[] = " 0123456789 mdeEDxH.-+%&\t";
  testutil::Random random{0x082EFA98EC4E6C89ull};
  for (int round = 0; round < 50000; ++round) {
    std::string line = "#";
    const size_t length = random.Next() % 24;
    for (size_t i = 0; i < length; ++i) {
      // Mostly blanks and digits, as the log writes its figures.
      const size_t pick = random.Next() % (round % 3 == 0 ? sizeof alphabet - 1 : 12);
      line += alphabet[pick];
    }
    line += round % 2 ? "messages" : "duplicate";
    // The line is "#", then `length` characters, then the word, so the word's first letter is
    // character length + 2. Every seventh round takes p anywhere from 1 to the end of the line; p
    // = 1 leaves an empty text.
    const size_t p = round % 7 == 0 ? 1 + random.Next() % line.size() : length + 2;
    // Characters 2 to p, counted from 1, start at index 1 and number p - 1.
    std::string_view text = std::string_view(line).substr(1, p - 1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    double got = 0, want = 0;
    int got_error = 0, want_error = 0;
    try {
      got = NumberBefore(line, p);
    } catch (const machine::Error& e) {
      got_error = e.number;
    }
    try {
      want = ParseNumber(text);
    } catch (const machine::Error& e) {
      want_error = e.number;
    }
    ASSERT_EQ(got_error, want_error) << line << " p " << p;
    // Compared apart because -0.0 == 0.0 holds, so the value check alone would miss a lost sign.
    // When both readings raise, both values are still 0 and these checks pass.
    ASSERT_EQ(std::signbit(got), std::signbit(want)) << line << " p " << p;
    ASSERT_EQ(got, want) << line << " p " << p;
  }
}

TEST(NumberBefore, TheCharacterAtPIsReadWithTheFigure) {
  // p is the pattern's own first letter, read with the figure: a hexadecimal
  // figure takes the "d" of "duplicate" as its last digit.
  EXPECT_EQ(NumberBefore("!&H1duplicate messages", 5), 0x1D);
  TallyRecord record;
  // Characters 2 to 5 are "&H1d", which is 29. Getting the same figure through the line rule shows
  // that it passes the position of the pattern's first letter and not the one before it.
  ApplyLineRules(record, "!&H1duplicate messages");
  EXPECT_EQ(record.TotalDuplicates, 0x1D);
}

TEST(NumberBefore, ReadsCharacters2ToP) {
  // p is the pattern's first letter: "3 d" reads as 3 with an empty exponent.
  EXPECT_EQ(NumberBefore("!3 duplicate messages", 4), 3);
  // The 7 is character 4 and the "m" is character 7, so blanks on both sides of the figure are
  // covered.
  EXPECT_EQ(NumberBefore("#  7  messages", 7), 7);
  EXPECT_EQ(NumberBefore("#m", 2), 0);
}

TEST(Sessions, EachStartLineOffersTheEndingSessionToTheSnapshot) {
  // The start lines see three sessions. The first snapshot takes tossed 2, the second replaces it
  // with 5, 1, 3 and 1, and the third finds tossed + netmail at 0 and leaves those in place. The
  // totals run across all sessions: 2 + 5 = 7 tossed and 3 + 8 = 11 outbound.
  const std::string log =
      "#2 messages were tossed\r\n"          // the session before any start line
      "Start Time: one\r\n"
      "#5 messages were tossed\r\n"
      "#Imported NETMAIL\r\n"
      "#3 messages were extracted\r\n"
      "!1 duplicate messages\r\n"
      "Start Time: two\r\n"
      "#8 messages were extracted\r\n"       // outbound only: no snapshot
      "Start Time: three\r\n";
  for (size_t block : kBlockSizes) {
    TallyRecord r = Scan(log, block);
    EXPECT_EQ(r.LastTossed, 5);
    EXPECT_EQ(r.LastNetmail, 1);
    EXPECT_EQ(r.LastOutbound, 3);
    EXPECT_EQ(r.LastDuplicates, 1);
    EXPECT_EQ(r.TotalTossed, 7);
    EXPECT_EQ(r.TotalOutbound, 11);
    EXPECT_EQ(r.SinceStamp, "one");
    EXPECT_EQ(r.StartStamp, "three");
    EXPECT_EQ(r.LineCount, 9);
  }
}

TEST(Sessions, WithoutAStartLineTheWholeLogIsOneSession) {
  TallyRecord r = Scan("#4 messages were tossed\r\n#Imported NETMAIL\r\n");
  EXPECT_EQ(r.SinceStamp, "");
  EXPECT_EQ(r.LastTossed, 0);
  // Reaching the end of the log takes no snapshot, as the 0 above shows. The caller must do it
  // after ScanLog, or the session still open at the end never gets into the Last fields.
  TakeSnapshot(r);
  EXPECT_EQ(r.LastTossed, 4);
  EXPECT_EQ(r.LastNetmail, 1);
}

}  // namespace
}  // namespace scan

namespace scan {
namespace {

using testutil::PlainLines;

TEST(ScanLog, NulAndCtrlZAroundTheChunkEdgesOfTheFastSearch) {
  // The fast search looks at 64 bytes at a time: every pattern of line ends,
  // NULs and 1Ah is put across the edges of its first chunks, followed by a
  // line that counts only when it is read from its very first byte.
  const std::string patterns[] = {"\r\0\n"s,   "\r\0\0\n"s, "\0\r\n"s,     "\r\n\0"s,  "\n\0\r"s,
                                  "\r\x1a\n"s, "\x1a\r\n"s, "\r\n\x1a"s, "\0\x1a"s,   "\r\0"s};
  for (ScanPath path : RunnablePaths()) {
    g_path = path;
    for (size_t offset = 58; offset <= 134; ++offset) {
      // Leaves the offsets 58 to 70 and 122 to 134, which lie around the chunk edges at 64 and
      // 128.
      if (offset > 70 && offset < 122) continue;
      for (const std::string& pattern : patterns) {
        const std::string log =
            std::string(offset, 'x') + pattern + "# 5 messages were tossed\r\n" + "\0#Imported NETMAIL\r\n";
        TallyRecord want;
        try {
          testutil::PlainScan(want, log);
        } catch (const machine::Error&) {
          FAIL() << "the reference failed";
        }
        // 64 puts block edges on chunk edges, 100 puts them inside a chunk, and 4096 holds the
        // whole log in one block.
        for (size_t block : {size_t{64}, size_t{100}, size_t{4096}}) {
          ASSERT_TRUE(Scan(log, block) == want)
              << NameOf(path) << " offset " << offset << " " << testing::PrintToString(pattern) << " block " << block;
        }
      }
    }
  }
}

// A log in a file, read through mapped windows of `window` bytes or through
// read() blocks of `block` bytes.
TallyRecord ScanFile(const std::string& path, bool map, size_t window, size_t block) {
  const int fd = open(path.c_str(), O_RDONLY);
  LogReader log = MakeFileReader(fd, block, map);
  // The window size and path are set before ScanLog does its reading, and the descriptor stays
  // open until it returns.
  log.window_size = window;
  log.path = g_path;
  TallyRecord record;
  ScanLog(record, log);
  close(fd);
  return record;
}

TEST(ScanLog, MappedWindowsAndReadBlocksMatchThePlainReading) {
  testutil::TempDir dir;
  const std::string file = dir / "pv.log";
  const std::string tokens[] = {"--------------------", "Start Time: s", "#1 messages were tossed", "#Imported NETMAIL",
                                "!2 duplicate messages", "\r\n", "\r", "\n", std::string(1, '\0'), "xxxxxxxxxxxxxxx"};
  testutil::Random random{0x51DE};
  for (int round = 0; round < 60; ++round) {
    std::string log;
    // The log is at least this long, from 1000 to 40999 bytes, so the larger ones span several
    // windows. The tokens have uneven lengths, which lets window and block edges fall inside
    // markers and line ends.
    const size_t size = 1000 + random.Next() % 40000;
    while (log.size() < size) log += tokens[random.Next() % std::size(tokens)];
    // In every fifth round a 1Ah at a random place ends the log early, and whatever lies after it,
    // later windows included, must not be counted.
    if (round % 5 == 0) log.insert(random.Next() % log.size(), "\x1a");
    testutil::WriteFile(file, log);
    TallyRecord want;
    testutil::PlainScan(want, log);
    for (ScanPath path : RunnablePaths()) {
      g_path = path;
      for (size_t window : {size_t{4096}, size_t{8192}}) {
        ASSERT_TRUE(ScanFile(file, true, window, 4096) == want) << NameOf(path) << " mapped " << window;
      }
      ASSERT_TRUE(ScanFile(file, false, 4096, 100) == want) << NameOf(path) << " read";
    }
  }
}

TEST(ScanLog, BlockWiseScanMatchesAPlainByteByByteReading) {
  for (ScanPath path : RunnablePaths()) {
    g_path = path;
    SCOPED_TRACE(NameOf(path));
    const std::string tokens[] = {"--------------------", "Start Time: s", "Stop Time : t",
                                  "#1 messages were tossed", "!2 duplicate messages", "#Imported NETMAIL",
                                  "#3 messages were extracted", "\r", "\r\n", "\n", std::string(1, '\0'),
                                  "a", " ", "#", "S"};
    // Created anew for each path, so every path is given the same sequence of logs and block
    // sizes.
    testutil::Random random{0x9E3779B97F4A7C15ull};
    auto next = [&] { return random.Next(); };
    for (int round = 0; round < 3000; ++round) {
      std::string log;
      const size_t pieces = next() % 40;
      for (size_t p = 0; p < pieces; ++p) log += tokens[next() % std::size(tokens)];
      // The + 1 allows a 1Ah at the very end and keeps the divisor above 0 when the log is empty.
      if (next() % 10 == 0) log.insert(next() % (log.size() + 1), "\x1a");
      TallyRecord want;
      testutil::PlainScan(want, log);
      // A random size from 1 to 70 falls on both sides of the 64 bytes that the fast search takes
      // at a time.
      for (size_t block : {size_t{1 + next() % 70}, size_t{4096}}) {
        const TallyRecord got = Scan(log, block);
        const std::string where = testing::PrintToString(log) + " block " + std::to_string(block);
        ASSERT_TRUE(got == want) << where;
        // Equal records do not prove equal lines, since a wrong split in text that matches no rule
        // can leave every count unchanged. The lines themselves are therefore compared too.
        ASSERT_EQ(Lines(log, block), PlainLines(log)) << where;
      }
    }
  }
}

}  // namespace
}  // namespace scan
