// SPDX-License-Identifier: MIT
#include "nadro/choreography.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kit/fake_display.h"
#include "kit/screen_text.h"
#include "kit/testutil.h"
#include "machine/error.h"
#include "nadro/run.h"
#include "numtext/numform.h"
#include "screen/screen.h"

namespace nadro {
namespace {

using testutil::FakeDisplay;
using testutil::Legend;
using testutil::RowText;
using testutil::ScreenText;

// Keys are attribute bytes, background times 16 plus foreground: 120 is 7 * 16 + 8 for window 1,
// 26 is 1 * 16 + 10 for window 2, 75 is 4 * 16 + 11 for window 3, and 112 is the black-on-grey
// shadow. The letters fill the right half of the picture below, so a wrong colour fails a
// comparison just as a wrong glyph does.
const Legend kLegend = {{7, '.'}, {120, 'b'}, {26, 't'}, {75, 's'}, {112, '#'}};

// The scanning screen of C:\DB\PV.LOG, as OpenScanWindows draws it on a
// blank screen: the one picture of it that the tests keep.
const std::string kScanningScreen =
    R"(╔══════════════════════════════════════════════════════════════════════════════╗ bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb
║                                                                              ║ bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb
║                                                                              ║ bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb
║                                                                              ║ bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb
║                                                                              ║ bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb
║        ┌─────────────────────── Nadro v1.00 ──────────────────────┐          ║ bbbbbbbbbttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttbbbbbbbbbbb
║        │                                                          │▒▒        ║ bbbbbbbbbtttttttttttttttttttttttttttttttttttttttttttttttttttttttttttt##bbbbbbbbb
║        │     Nadro, a product of the Nadro Project - 555-0142     │▒▒        ║ bbbbbbbbbtttttttttttttttttttttttttttttttttttttttttttttttttttttttttttt##bbbbbbbbb
║        │                         Code: Nadro Project developers   │▒▒        ║ bbbbbbbbbtttttttttttttttttttttttttttttttttttttttttttttttttttttttttttt##bbbbbbbbb
║        │                       Tests: Nadro Project developers    │▒▒        ║ bbbbbbbbbtttttttttttttttttttttttttttttttttttttttttttttttttttttttttttt##bbbbbbbbb
║        │                     Nadro Mail Net, node 99:555/142      │▒▒        ║ bbbbbbbbbtttttttttttttttttttttttttttttttttttttttttttttttttttttttttttt##bbbbbbbbb
║        │                      Give us a Call!                     │▒▒        ║ bbbbbbbbbtttttttttttttttttttttttttttttttttttttttttttttttttttttttttttt##bbbbbbbbb
║        └─────────────────┌────────── Scanning C:\DB\PV.LOG ──────────┐       ║ bbbbbbbbbttttttttttttttttttsssssssssssssssssssssssssssssssssssssssssssssbbbbbbbb
║          ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒│                                           │▒▒     ║ bbbbbbbbbbb################sssssssssssssssssssssssssssssssssssssssssssss##bbbbbb
║                          │                                           │▒▒     ║ bbbbbbbbbbbbbbbbbbbbbbbbbbbsssssssssssssssssssssssssssssssssssssssssssss##bbbbbb
║                          └───────────────────────────────────────────┘▒▒     ║ bbbbbbbbbbbbbbbbbbbbbbbbbbbsssssssssssssssssssssssssssssssssssssssssssss##bbbbbb
║                            ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒     ║ bbbbbbbbbbbbbbbbbbbbbbbbbbbbb#############################################bbbbbb
║                                                                              ║ bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb
║                                                                              ║ bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb
║                                                                              ║ bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb
║                                                                              ║ bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb
║                                                                              ║ bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb
║                                                                              ║ bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb
╚══════════════════════════════════════════════════════════════════════════════╝ bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb
                                                                                 ................................................................................
)";

// Compares the full 25 rows, glyphs and attributes, so a change to a window's place, a credit's
// column or a colour in OpenScanWindows has to be made in the picture too.
TEST(ScanWindows, OpenDrawsTheThreeWindowsAndTheCredits) {
  machine::Pc pc = machine::MakePc();
  ScanWindows windows;
  OpenScanWindows(pc, windows, "C:\\DB\\PV.LOG");
  EXPECT_EQ(ScreenText(pc.colour, kLegend), kScanningScreen);
}

// Columns `first` to `last` of row `row`, as glyphs.
std::string Cells(machine::Pc& pc, int row, int first, int last) {
  // The wanted cells are moved to the start of row 1 of a blank PC, so that RowText can turn them
  // into UTF-8. Only glyph bytes are copied; attributes are checked separately with AttrAt.
  machine::Pc copy = machine::MakePc();
  const machine::VideoMemory& cells = machine::ActiveScreen(pc);
  for (int col = first; col <= last; ++col) {
    // A cell is two bytes, glyph then attribute, hence the factor 2: column `first` lands at byte
    // 0, the next one at byte 2.
    copy.colour[static_cast<size_t>(col - first) * 2] = cells[machine::CellAt(row, col)];
  }
  std::string text = RowText(copy, 1);
  // The cut is counted in glyphs, not bytes, because a frame glyph takes several bytes in UTF-8.
  const size_t glyphs = static_cast<size_t>(last - first + 1);
  size_t at = 0;
  for (size_t n = 0; n < glyphs && at < text.size(); ++n) {
    // Steps over one lead byte and then its continuation bytes (those of the form 10xxxxxx). For
    // "─", E2 94 80, `at` moves on by 3 and the glyph count by 1.
    do ++at;
    while (at < text.size() && (static_cast<uint8_t>(text[at]) & 0xC0) == 0x80);
  }
  return text.substr(0, at);
}

using testutil::AttrAt;

TEST(ScanWindows, TitleOfWindow3FollowsTheLengthOfLogPath) {
  struct Case {
    std::string path;
    int first, last;  // the title's columns on row 13, 0 for none
  };
  // Window 3 spans columns 28 to 72, which leaves 43 cells between its corners. The title takes 10
  // bytes for " Scanning ", the path and one space: 12 bytes of path need 23 cells (39 to 61), 31
  // need 42 (30 to 71), and 32 would need all 43, at which point the title is dropped.
  const Case cases[] = {
      {"C:\\DB\\PV.LOG", 39, 61},
      {"C:\\" + std::string(28, 'X'), 30, 71},  // 31 bytes
      {"C:\\" + std::string(29, 'X'), 0, 0},    // 32 bytes: no title
  };
  // A loop is needed because "─" is several bytes long, so the fill constructor of std::string,
  // which repeats a single char, cannot build the run.
  auto edge = [](int n) {
    std::string run;
    for (int i = 0; i < n; ++i) run += "─";
    return run;
  };
  for (const Case& c : cases) {
    machine::Pc pc = machine::MakePc();
    ScanWindows windows;
    OpenScanWindows(pc, windows, c.path);
    // The edge runs are what the title leaves of columns 29 to 71. For 39 to 61 that is 10 on the
    // left and 10 on the right, and 10 + 23 + 10 makes 43; for 30 to 71 it is 1 and 0.
    const std::string top =
        c.first == 0 ? edge(43) : edge(c.first - 29) + " Scanning " + c.path + " " + edge(71 - c.last);
    EXPECT_EQ(Cells(pc, 13, 28, 72), "┌" + top + "┐") << c.path;
  }
}

// What writing the progress text for every count from `from` + 1 to `to`
// leaves, one FastPrint a line, as the scan would do it without a shortcut.
void WriteEveryCount(machine::Pc& pc, float from, float to) {
  for (float count = from + 1; count <= to; count += 1) {
    screen::FastPrint(pc, "Working on line: " + numtext::ShortForm(count), 15, 40, 75);
    // 16777216 is 2^24, where a float can no longer hold the next whole number: adding 1 rounds
    // back to the same value, so without this break the loop would not end when `to` is 16777216.
    if (count == 16777216.0f) break;  // the count stops there
  }
}

TEST(LineCount, ShowsWhatTheWritesOfEveryLineWouldHaveLeft) {
  struct Case {
    float from, to;
  };
  // The pairs sit around the two places where the text behaves differently: 10000000, where the
  // exponent form makes it shorter, and 16777216, where the count stops. The last pair asks for no
  // change at all.
  const Case cases[] = {
      {0, 12},
      {0, 9999},
      {9999990, 10000000},  // the exponent form is shorter: "99" stays behind it
      {9999999, 10000001},
      {9999000, 10000100},
      {10000000, 10000250},
      {12345600, 12345700},
      {16776000, 16777216},
      {16777200, 16777216},
      {16777216, 16777216},
  };
  for (const Case& c : cases) {
    machine::Pc lazy = machine::MakePc();
    ScanWindows windows;
    OpenScanWindows(lazy, windows, "PV.LOG");
    ShowLineCount(lazy, windows, c.from);
    // The copy is taken after the first ShowLineCount, so both PCs start from the same cells and
    // `windows.shown` equals `from`. From there one PC jumps to `to` in a single call while the
    // other writes each count between.
    machine::Pc eager = lazy;
    ShowLineCount(lazy, windows, c.to);
    WriteEveryCount(eager, c.from, c.to);
    EXPECT_EQ(lazy.colour, eager.colour) << c.from << " to " << c.to << ": " << RowText(lazy, 15);
  }
  testutil::Random random{0x5EED};
  for (int i = 0; i < 300; ++i) {
    // Yields 9990000 to 16777215, so the ranges begin shortly before the exponent form sets in and
    // run up to the last count. The step of at most 399 keeps the eager loop short, and the cap
    // keeps `to` within what a float can count.
    const float from = static_cast<float>(9990000 + random.Next() % 6787216);
    const float to = std::min(16777216.0f, from + static_cast<float>(random.Next() % 400));
    machine::Pc lazy = machine::MakePc();
    ScanWindows windows;
    OpenScanWindows(lazy, windows, "PV.LOG");
    ShowLineCount(lazy, windows, from);
    machine::Pc eager = lazy;
    ShowLineCount(lazy, windows, to);
    WriteEveryCount(eager, from, to);
    ASSERT_EQ(lazy.colour, eager.colour) << from << " to " << to;
  }
}

TEST(LineCount, TenMillionLeavesTheEndOfTheLongerTextBehind) {
  machine::Pc pc = machine::MakePc();
  ScanWindows windows;
  OpenScanWindows(pc, windows, "PV.LOG");
  // Jumps straight from 0, so no seven-digit text was ever drawn. The walk back still finds it:
  // 10000000 gives 23 characters, 9999999 gives 25, and the two cells beyond the shorter text get
  // that longer text's last two bytes, "99".
  ShowLineCount(pc, windows, 10000000);
  EXPECT_EQ(Cells(pc, 15, 40, 66), "Working on line:  1E+0799  ");
  // This is the longest progress text, 17 characters of label and 13 of number, so it covers
  // columns 40 to 69 and wipes out the "99". Column 70 is read as well to show that nothing spills
  // past it.
  ShowLineCount(pc, windows, 16777216);
  EXPECT_EQ(Cells(pc, 15, 40, 70), "Working on line:  1.677722E+07 ");
  for (int col = 40; col <= 69; ++col) EXPECT_EQ(AttrAt(pc.colour, 15, col), 75) << col;
}

TEST(LineCount, NothingBeforeTheFirstLineAndNothingOnceWindow3IsDown) {
  machine::Pc pc = machine::MakePc();
  ScanWindows windows;
  OpenScanWindows(pc, windows, "PV.LOG");
  const machine::VideoMemory before = pc.colour;
  // The count must be greater than `shown`, which starts at 0, so a count of 0 draws nothing.
  ShowLineCount(pc, windows, 0);
  EXPECT_EQ(pc.colour, before);
  CloseScanWindows(pc, windows);
  const machine::VideoMemory closed = pc.colour;
  // `shown` is still 0 here, so 5 would pass the comparison; it is `up`, cleared by
  // CloseScanWindows, that keeps the text off the restored screen.
  ShowLineCount(pc, windows, 5);
  EXPECT_EQ(pc.colour, closed);
}

// A whole run with the fake display; the log is written to a fresh directory.
struct FakeRun {
  testutil::TempDir dir;
  FakeDisplay display;
  int status = -1;
  // The log must exist and the working directory must be changed before the run, because RunNadro
  // gets the bare name "pv.log". The display has to be attached by then too, or the frames of the
  // opening windows would be missed.
  FakeRun(machine::Pc& pc, const std::string& log) {
    testutil::WriteFile(dir / "pv.log", log);
    testutil::ChangeDir in(dir.path);
    testutil::Attach(pc, display);
    status = RunNadro("pv.log", pc);
  }
};

std::string Lines(int n) {
  std::string log;
  for (int i = 1; i <= n; ++i) log += "line " + std::to_string(i) + "\r\n";
  return log;
}

TEST(ScanWindows, ARunShowsTheWindowsTheCountAndTheThreeRestoresInOrder) {
  machine::Pc pc = machine::MakePc();
  // A filled screen, unlike a blank one, lets the final comparison tell a real restore of slot 0
  // from a screen that was merely cleared.
  machine::FillCells(pc.colour, 'u', 0x1E);  // the user's screen
  const machine::VideoMemory users = pc.colour;
  FakeRun run(pc, Lines(12));
  ASSERT_EQ(run.status, 0);
  const auto& frames = run.display.frames;
  // Three windows, the screen the scan left, then each restore before its pause.
  ASSERT_EQ(frames.size(), 7u);
  // Cells reads from a PC, so the recorded frame is put into a fresh one. Frame 3 is the one
  // CloseScanWindows presents before it restores anything.
  machine::Pc shown = machine::MakePc();
  shown.colour = frames[3].cells;
  EXPECT_EQ(Cells(shown, 15, 39, 60), " Working on line:  12 ");
  for (int col = 39; col <= 60; ++col) EXPECT_EQ(AttrAt(frames[3].cells, 15, col), 75) << col;
  // Slot 2 was saved right after frame 1 was presented and slot 1 right after frame 0, with
  // nothing drawn in between, so each restore must match that earlier frame byte for byte.
  EXPECT_EQ(frames[4].cells, frames[1].cells) << "slot 2: windows 1 and 2 with the credits";
  EXPECT_EQ(frames[5].cells, frames[0].cells) << "slot 1: window 1";
  EXPECT_EQ(frames[6].cells, users) << "slot 0: the user's screen";
  EXPECT_EQ(pc.colour, users);
  // Each pause is presented as it begins and lasts 18 ticks.
  EXPECT_EQ(frames[4].pauses, 1);
  EXPECT_EQ(frames[5].pauses, 2);
  EXPECT_EQ(frames[6].pauses, 3);
  // A frame carries the tick count at which its pause began, so the difference between two frames
  // is the length of the earlier pause. The last pause has no frame after it and is measured
  // against the PC's own count.
  EXPECT_EQ(frames[5].ticks - frames[4].ticks, 18u);
  EXPECT_EQ(frames[6].ticks - frames[5].ticks, 18u);
  EXPECT_EQ(pc.ticks - frames[6].ticks, 18u);
}

TEST(ScanWindows, AnEmptyLogShowsNoCountButStillPauses) {
  machine::Pc pc = machine::MakePc();
  FakeRun run(pc, "");
  ASSERT_EQ(run.status, 0);
  ASSERT_EQ(run.display.frames.size(), 7u);
  // With no lines the count stays 0 and ShowLineCount returns early, so the frame before closing
  // equals the one that showed window 3. The three pauses still add up to 3 * 18 = 54 ticks.
  EXPECT_EQ(run.display.frames[3].cells, run.display.frames[2].cells);
  EXPECT_EQ(pc.ticks, 54u);
}

TEST(ScanWindows, StartedOnRow25Window1StandsOneRowHigherAndTheUserScreenComesBack) {
  machine::Pc pc = testutil::PcWithCursor(25, 5);
  for (int row = 1; row <= 25; ++row) {
    const std::string text = "user row " + std::to_string(row);
    screen::FastPrint(pc, text, static_cast<int16_t>(row), 1, 0x1E);
  }
  const machine::VideoMemory users = pc.colour;
  FakeDisplay display;
  testutil::Attach(pc, display);
  ScanWindows windows;
  OpenScanWindows(pc, windows, "C:\\DB\\PV.LOG");
  // Window 1 one row higher (its top edge scrolled away, an inner row in its
  // place, its bottom edge one row up), windows 2 and 3 where they always are,
  // the user's row 25 below.
  std::vector<std::string> rows;
  // Splits the picture into rows that keep their newline, so that joining them again gives text in
  // the form ScreenText returns.
  for (size_t at = 0, end; (end = kScanningScreen.find('\n', at)) != std::string::npos; at = end + 1) {
    rows.push_back(kScanningScreen.substr(at, end - at + 1));
  }
  // Row 2 of the picture takes the place of the lost top edge. The row taken out, index 17, is the
  // first plain one below window 3's shadow: removing it there moves the bottom edge and the blank
  // line up by one but leaves rows 6 to 17, with windows 2 and 3, where they are.
  rows[0] = rows[1];
  rows.erase(rows.begin() + 17);
  rows.push_back(testutil::Padded("user row 25") + " " + testutil::Padded("uuuuuuuuuuu", '.') + "\n");
  std::string higher;
  for (const std::string& row : rows) higher += row;
  EXPECT_EQ(ScreenText(pc.colour, {{7, '.'}, {120, 'b'}, {26, 't'}, {75, 's'}, {112, '#'}, {0x1E, 'u'}}), higher);
  // The cursor started on row 25 and has gone up one row with the scrolled screen, its column
  // unchanged.
  EXPECT_EQ(pc.hw_cursor_row, 24);
  EXPECT_EQ(pc.hw_cursor_col, 5);
  // Slot 2 holds the moved state, slot 1 window 1 where it was drawn.
  const machine::VideoMemory moved = display.frames[1].cells;
  CloseScanWindows(pc, windows);
  // Three frames come from opening, one from the start of closing and one from each of the three
  // pauses.
  ASSERT_EQ(display.frames.size(), 7u);
  EXPECT_EQ(display.frames[4].cells, moved);
  machine::Pc drawn = machine::MakePc();
  drawn.colour = display.frames[5].cells;
  EXPECT_EQ(Cells(drawn, 1, 1, 2), "╔═") << "window 1 where it was drawn";
  EXPECT_EQ(Cells(drawn, 24, 1, 2), "╚═");
  EXPECT_EQ(pc.colour, users);
}

TEST(SleepOrKey, CountsEighteenTicksASecondAndAFifthMore) {
  struct Case {
    int32_t seconds;
    uint32_t ticks;
  };
  // The extra part is seconds / 5 rounded to the nearest whole: 2 adds 0, 3 adds 1 (54 + 1 = 55),
  // 7 adds 1 (126 + 1) and 8 adds 2 (144 + 2). The last entry is the longest pause that still has
  // a limit: 2359278 + 26214 = 2385492.
  const Case cases[] = {{1, 18}, {2, 36}, {3, 55}, {4, 73}, {5, 91}, {7, 127}, {8, 146}, {131071, 2385492}};
  for (const Case& c : cases) {
    machine::Pc pc = machine::MakePc();
    FakeDisplay display;
    testutil::Attach(pc, display);
    SleepOrKey(pc, c.seconds);
    EXPECT_EQ(pc.ticks, c.ticks) << c.seconds;
    EXPECT_FALSE(pc.pause.waiting);
  }
}

TEST(SleepOrKey, OnlyAKeyPressedDuringTheWaitEndsItAndTheKeyStays) {
  struct Case {
    int32_t seconds;
    std::string script;
    bool key_before;
    uint32_t ticks;  // when the pause ended
  };
  // In a script 't' lets one tick pass and 'k' presses a key, so the number of t's before the k is
  // the tick at which the pause should end. Where the script is empty the ticks go on by
  // themselves until the limit.
  const Case cases[] = {
      {1, "tttk", false, 3},
      {1, "k", false, 0},
      {1, "", true, 18},                               // typed before the wait: no shorter
      {0, std::string(5000, 't') + "k", false, 5000},  // no limit
      {131072, std::string(3000, 't') + "k", false, 3000},
      {-1, std::string(3000, 't') + "k", false, 3000},
  };
  for (const Case& c : cases) {
    machine::Pc pc = machine::MakePc();
    FakeDisplay display;
    display.script = c.script;
    testutil::Attach(pc, display);
    // The press comes before SleepOrKey starts its pause, so it must remain in the buffer without
    // counting as the key that ends the wait.
    if (c.key_before) machine::KeyPress(pc);
    SleepOrKey(pc, c.seconds);
    EXPECT_EQ(pc.ticks, c.ticks) << c.seconds << " " << c.script.size();
    // One key is left waiting whether it came before or during the pause, since ending the wait
    // does not take it out of the buffer.
    EXPECT_EQ(pc.keys_waiting, c.key_before || c.script.find('k') != std::string::npos ? 1u : 0u);
    ASSERT_EQ(display.frames.size(), 1u) << "presented as it begins";
  }
}

TEST(SleepOrKey, WithNoDisplayEndsAtOnce) {
  machine::Pc pc = machine::MakePc();
  // SleepOrKey loops until `waiting` is cleared, so with no display machine::WaitForEvent itself
  // has to end the pause; otherwise a run in the background would hang here.
  SleepOrKey(pc, 1);
  EXPECT_EQ(pc.ticks, 0u);
  EXPECT_FALSE(pc.pause.waiting);
}

TEST(ScanWindows, AFailureWhileTheWindowsAreUpLeavesTheMessageOverThem) {
  machine::Pc pc = machine::MakePc();
  // The second line, 32768 bytes, is over the length limit and ends the run with error 5, so the
  // third is not reached.
  FakeRun run(pc, "line 1\r\n" + std::string(32768, 'x') + "\r\nline 3\r\n");
  EXPECT_EQ(run.status, 5);
  // The scanning screen as the scan left it, the message over its first row.
  machine::Pc left = machine::MakePc();
  ScanWindows windows;
  OpenScanWindows(left, windows, "PV.LOG");
  // The count is 2, not 1: the refused line has been counted already, and the failure handler
  // brings the progress text up to date before it writes its message.
  ShowLineCount(left, windows, 2);
  screen::FastPrint(left, testutil::NumberedText(5), 1, 1, 0x07);
  // Rows 1 to 17 take in the message, windows 2 and 3 and their shadows. The picture is rebuilt in
  // the handler's order, progress first and message last.
  EXPECT_EQ(ScreenText(pc.colour, kLegend, 1, 17), ScreenText(left.colour, kLegend, 1, 17));
  EXPECT_EQ(run.display.frames.size(), 3u) << "no closing, no pause";
}
}  // namespace
}  // namespace nadro
