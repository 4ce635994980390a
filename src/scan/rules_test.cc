// SPDX-License-Identifier: MIT
#include "scan/rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kit/testutil.h"
#include "machine/error.h"
#include "scan/lines.h"
#include "scan/parse_number.h"

namespace scan {
namespace {

using namespace std::string_literals;

using testutil::kBlockSizes;

// Scans `bytes` into a fresh record, so no case sees another's sums. A raised error is not caught
// here: logs with bad figures go through ErrorOf.
TallyRecord Scan(const std::string& bytes, size_t block_size = 1 << 20) {
  TallyRecord record;
  ScanBytes(record, bytes, block_size);
  return record;
}

// The number raised while scanning `bytes`, or 0 when nothing is raised; the half-filled record is
// dropped.
int ErrorOf(const std::string& bytes) {
  TallyRecord record;
  return testutil::RaisedNumber([&] { ScanBytes(record, bytes, 1 << 20); });
}

TEST(LineRules, SeparatorLinesBeginWith20Hyphens) {
  const std::string h20(20, '-');
  // Only the first 20 bytes are compared, so 40 hyphens count once, not twice, and a tail does no
  // harm.
  EXPECT_EQ(Scan(h20 + "\r\n" + std::string(40, '-') + "\r\n" + h20 + " x\r\n").separator_count, 3);
  // 19 hyphens are too few, and a leading blank hides the marker, since the rules go by the line's
  // first byte.
  EXPECT_EQ(Scan(std::string(19, '-') + "\r\n " + h20 + "\r\n").separator_count, 0);
}

TEST(LineRules, StartAndStopLinesSetTheStamps) {
  // The first line tries both edges of the stamp: the "x" is character 12, just before it, and the
  // 18 characters from the 13th on end before "after 30".
  const TallyRecord r = Scan(
      "Start Time:x  22 Dec 10:47:01  after 30\r\n"
      "Stop Time : 22 Dec 10:50\r\n"
      "Start Time: 23 Dec 01:00\r\n"
      "Stop Time : 23 Dec 01:05\r\n"
      " Stop Time : not a stop line\r\n");
  // Only the first start line sets since_stamp; the second one finds first_seen at 1 and changes
  // start_stamp alone.
  EXPECT_EQ(r.since_stamp, "22 Dec 10:47:01");
  EXPECT_EQ(r.start_stamp, "23 Dec 01:00");
  EXPECT_EQ(r.stop_stamp, "23 Dec 01:05");
  EXPECT_EQ(r.first_seen, 1);
}

TEST(LineRules, TheStampStandsAtAFixedPlaceTrimmed) {
  struct Case {
    std::string line, stamp;
  };
  // A line of 11 or 12 characters has no 13th, so its stamp is empty; with 13 the stamp is that
  // one character. In the row of digits the blank uses up one of the 18 places, so the 8 at the
  // end is lost.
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
  // The bare line has an empty stamp but still sets first_seen, so "later" does not become
  // since_stamp: the flag decides, not whether the stamp is empty. The second start line ends a
  // session with no figures, which must leave last_tossed at 7.
  const TallyRecord r = Scan("#7 messages were tossed\r\nStart Time:\r\nStart Time: later\r\n");
  EXPECT_EQ(r.since_stamp, "");
  EXPECT_EQ(r.start_stamp, "later");
  EXPECT_EQ(r.last_tossed, 7);
  EXPECT_EQ(r.session_tossed, 0);
  EXPECT_EQ(r.total_tossed, 7);
}

TEST(LineRules, ResultLinesAddTheNumberAfterTheMarker) {
  struct Case {
    std::string line;
    float tossed, outbound, duplicates, netmail;
  };
  // The figure is read from right behind the marker, wherever the pattern stands. So "#5 ...
  // tossed, 9 ... extracted" adds 5 to both fields, and a figure behind "Imported NETMAIL" is not
  // reached and reads as 0. A pattern counts once per line, however often it occurs, and only
  // under its own marker.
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
    EXPECT_EQ(r.total_tossed, c.tossed) << c.line;
    EXPECT_EQ(r.total_outbound, c.outbound) << c.line;
    EXPECT_EQ(r.total_duplicates, c.duplicates) << c.line;
    EXPECT_EQ(r.total_netmail, c.netmail) << c.line;
    EXPECT_EQ(r.session_tossed, c.tossed) << c.line;
    EXPECT_EQ(r.session_outbound, c.outbound) << c.line;
    EXPECT_EQ(r.session_duplicates, c.duplicates) << c.line;
    EXPECT_EQ(r.session_netmail, c.netmail) << c.line;
  }
}

TEST(LineRules, BadFiguresRaiseTheirNumbers) {
  EXPECT_EQ(ErrorOf("#1.5% messages were tossed\r\n"), machine::kTypeMismatch);
  // 1E400 is already too large for a double and fails in ParseNumber. 1E39 below is a good double
  // but past the largest single (about 3.4E38), so it fails only when added to a float field.
  EXPECT_EQ(ErrorOf("#1E400 messages were tossed\r\n"), machine::kOverflow);
  EXPECT_EQ(ErrorOf("#1E39 messages were tossed\r\n"), machine::kOverflow);
  EXPECT_EQ(ErrorOf("!1E39 duplicate messages\r\n"), machine::kOverflow);
  EXPECT_EQ(ErrorOf("#1E39 messages were tossed\r\n"s.substr(1)), 0) << "no marker, no figure";
}

// The '#' rule read plainly, one search per pattern, to judge the one-pass search.
void PlainHashRule(TallyRecord& record, std::string_view line) {
  constexpr size_t npos = std::string_view::npos;
  size_t tossed = npos, extracted = npos;
  // Every "messages were " is visited, but each pattern keeps its first place only. The 14 below
  // is the length of that text, so `rest` starts at the word that decides.
  for (size_t at = line.find("messages were "); at != npos; at = line.find("messages were ", at + 1)) {
    const std::string_view rest = line.substr(at + 14);
    if (tossed == npos && rest.starts_with("tossed")) tossed = at;
    if (extracted == npos && rest.starts_with("extracted")) extracted = at;
  }
  auto add = [&](float& total, float& session, size_t at) {
    // `at` counts from 0 and NumberBefore from 1, so at + 1 is the pattern's first letter, as in
    // HashLine.
    const double n = NumberBefore(line, at + 1);
    AddToField(total, n);
    AddToField(session, n);
  };
  // Tossed, netmail, extracted: HashLine's order has to be kept, because an error in one step
  // leaves the later ones undone and the records are compared even then.
  if (tossed != npos) add(record.total_tossed, record.session_tossed, tossed);
  if (line.find("Imported NETMAIL") != npos) {
    AddOne(record.total_netmail);
    AddOne(record.session_netmail);
  }
  if (extracted != npos) add(record.total_outbound, record.session_outbound, extracted);
}

TEST(LineRules, HashLinesMatchASearchPerPattern) {
  // Pieces that join into whole patterns, as "messages were " and "tossed" do, mixed with near
  // misses and single first letters that could lead a one-pass search astray.
  const std::string tokens[] = {"messages were ",
                                "tossed",
                                "extracted",
                                "Imported NETMAIL",
                                "Imported NETMAI",
                                "messages were",
                                "m",
                                "I",
                                "1",
                                "23",
                                " ",
                                "x"};
  testutil::Random random{0xA4093822299F31D0ull};
  for (int round = 0; round < 20000; ++round) {
    std::string line = "#";
    // Mostly up to 11 pieces, and up to 59 in every tenth round; with none the line is a bare "#".
    const size_t pieces = random.Below(round % 10 == 0 ? 60 : 12);
    for (size_t p = 0; p < pieces; ++p) line += tokens[random.Next() % std::size(tokens)];
    TallyRecord got, want;
    const int got_error = testutil::RaisedNumber([&] { ApplyLineRules(got, line); });
    const int want_error = testutil::RaisedNumber([&] { PlainHashRule(want, line); });
    ASSERT_TRUE(got == want && got_error == want_error) << line;
  }
}

// The shortcut for the lines as the tosser writes them must give what the
// full rules give: lines near the plain forms (a byte changed, put in or
// left out, or the line cut), onto records whose fields are whole, halves,
// past 2^24 or near the largest single (where an addition fails).
TEST(LineRules, TheShortcutGivesWhatTheFullRulesGive) {
  // 15 digits are the most the shortcut reads by itself; the figures of 16 and 19 digits must go
  // to the full rules.
  const std::string plain[] = {"# 148 messages were tossed",
                               "# 33 messages were extracted",
                               "# 365 messages were tossed into 5 areas",
                               "# 7 messages were extracted to 12 links",
                               "! 4 duplicate messages were moved to BADMAIL",
                               "# 123456789012345 messages were tossed",
                               "# 0 messages were extracted",
                               "! 1234567890123456 duplicate messages",
                               "# 1234567890123456789 messages were extracted"};
  // A tail can put a second pattern behind a plain form, where the shortcut must give way to the
  // search: "# 148 messages were tossed" with "messages were extracted" joined on adds 148 to both
  // fields.
  const std::string tails[] = {" messages were tossed", "messages were extracted", "Imported NETMAIL",   "x",
                               " into 5 areas",         "Imported NETMAI",         "messages were tosse"};
  const std::string bytes = "0123456789 .eE%&-+dmIt#!x";
  // From 2^24 on a single holds only even whole numbers, so 16777216 + 1 gives 16777216 again;
  // both ways must round alike.
  const float fields[] = {0, 7, 2.5f, 0x1p24f, 0x1p24f + 2, 3.4e38f, -1};
  testutil::Random random{0x5DEECE66Dull};
  for (int round = 0; round < 20000; ++round) {
    std::string line = plain[random.Below(std::size(plain))];
    for (size_t edits = random.Below(3); edits > 0; --edits) {
      // `at` may be the line's end, where an insertion appends but there is no byte to remove or
      // change. A cut at 0 leaves an empty line, which both ways ignore.
      const size_t at = random.Below(line.size() + 1);
      const char c = bytes[random.Below(bytes.size())];
      switch (random.Below(5)) {
        case 0: line.insert(at, 1, c); break;
        case 1:
          if (at < line.size()) line.erase(at, 1);
          break;
        case 2:
          if (at < line.size()) line[at] = c;
          break;
        case 3: line.resize(at); break;
        default: line += tails[random.Below(std::size(tails))]; break;
      }
    }
    TallyRecord start;
    for (float* f : {&start.total_tossed, &start.total_outbound, &start.total_duplicates, &start.session_tossed,
                     &start.session_outbound, &start.session_duplicates}) {
      *f = fields[random.Below(std::size(fields))];
    }
    TallyRecord got = start, want = start;
    const int got_error = testutil::RaisedNumber([&] { ApplyLineRules(got, line); });
    const int want_error = testutil::RaisedNumber([&] { ApplyLineRulesInFull(want, line); });
    // The records must agree after an error too: a total may already be added when its session
    // field fails.
    ASSERT_TRUE(got == want && got_error == want_error) << line;
  }
}

// NumberBefore reads the common figures by itself; it must read every text
// as the full reading of the text between the marker and the pattern (its
// first letter included), trimmed of blanks, does.
TEST(NumberBefore, MatchesTheFullReadingOfTheFigure) {
  // The first 12 characters are the ten digits and two blanks; two rounds in three draw from these
  // alone. The rest bring in exponents, base prefixes, signs, type marks and the tab, which is not
  // trimmed.
  const char alphabet[] = " 0123456789 mdeEDxH.-+%&\t";
  testutil::Random random{0x082EFA98EC4E6C89ull};
  for (int round = 0; round < 50000; ++round) {
    std::string line = "#";
    const size_t length = random.Below(24);
    for (size_t i = 0; i < length; ++i) {
      // Mostly blanks and digits, as the log writes its figures.
      const size_t pick = random.Below(round % 3 == 0 ? sizeof alphabet - 1 : 12);
      line += alphabet[pick];
    }
    // The two words end the figure differently: "m" just stops it, while "d" is also an exponent
    // letter and a hexadecimal digit.
    line += round % 2 ? "messages" : "duplicate";
    // The marker is position 1, so length + 2 is the word's first letter. Every seventh round
    // takes any position in the line instead; 1 leaves no text at all, which reads as 0.
    const size_t p = round % 7 == 0 ? 1 + random.Below(line.size()) : length + 2;
    std::string_view text = std::string_view(line).substr(1, p - 1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    double got = 0, want = 0;
    const int got_error = testutil::RaisedNumber([&] { got = NumberBefore(line, p); });
    const int want_error = testutil::RaisedNumber([&] { want = ParseNumber(text); });
    ASSERT_EQ(got_error, want_error) << line << " p " << p;
    // 0 and -0 compare equal, so the sign needs a check of its own.
    ASSERT_EQ(std::signbit(got), std::signbit(want)) << line << " p " << p;
    ASSERT_EQ(got, want) << line << " p " << p;
  }
}

TEST(NumberBefore, TheCharacterAtPIsReadWithTheFigure) {
  // p is the pattern's own first letter, read with the figure: a hexadecimal
  // figure takes the "d" of "duplicate" as its last digit.
  EXPECT_EQ(NumberBefore("!&H1duplicate messages", 5), 0x1D);
  TallyRecord record;
  // No blank and digits follow the marker, so the shortcut declines and the search finds the
  // pattern at the same position 5.
  ApplyLineRules(record, "!&H1duplicate messages");
  EXPECT_EQ(record.total_duplicates, 0x1D);
}

TEST(NumberBefore, ReadsUpToThePatternsFirstLetter) {
  // p is the pattern's first letter: "3 d" reads as 3 with an empty exponent.
  EXPECT_EQ(NumberBefore("!3 duplicate messages", 4), 3);
  // Blanks on both sides of the figure are passed over, and the "m" at position 7 ends it.
  EXPECT_EQ(NumberBefore("#  7  messages", 7), 7);
  EXPECT_EQ(NumberBefore("#m", 2), 0);
}

TEST(Sessions, EachStartLineOffersTheEndingSessionToTheSnapshot) {
  const std::string log =
      "#2 messages were tossed\r\n"  // the session before any start line
      "Start Time: one\r\n"
      "#5 messages were tossed\r\n"
      "#Imported NETMAIL\r\n"
      "#3 messages were extracted\r\n"
      "!1 duplicate messages\r\n"
      "Start Time: two\r\n"
      "#8 messages were extracted\r\n"  // outbound only: no snapshot
      "Start Time: three\r\n";
  // The result must not depend on the block size the log is scanned with.
  for (size_t block : kBlockSizes) {
    TallyRecord r = Scan(log, block);
    EXPECT_EQ(r.last_tossed, 5);
    EXPECT_EQ(r.last_netmail, 1);
    // The third start line ends a session with 8 outbound and nothing else, so the snapshot keeps
    // the 3 from session "one", while the total takes both: 3 + 8 = 11.
    EXPECT_EQ(r.last_outbound, 3);
    EXPECT_EQ(r.last_duplicates, 1);
    EXPECT_EQ(r.total_tossed, 7);
    EXPECT_EQ(r.total_outbound, 11);
    EXPECT_EQ(r.since_stamp, "one");
    EXPECT_EQ(r.start_stamp, "three");
    EXPECT_EQ(r.line_count, 9);
  }
}

TEST(Sessions, WithoutAStartLineTheWholeLogIsOneSession) {
  TallyRecord r = Scan("#4 messages were tossed\r\n#Imported NETMAIL\r\n");
  EXPECT_EQ(r.since_stamp, "");
  // A snapshot is taken only when a start line ends a session. Without one the last_ fields stay 0
  // until TakeSnapshot is called after the scan.
  EXPECT_EQ(r.last_tossed, 0);
  TakeSnapshot(r);
  EXPECT_EQ(r.last_tossed, 4);
  EXPECT_EQ(r.last_netmail, 1);
}

}  // namespace
}  // namespace scan
