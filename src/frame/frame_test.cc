// SPDX-License-Identifier: MIT
#include "frame/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/pace.h"
#include "kit/testutil.h"
#include "machine/cp437.h"

namespace frame {
namespace {

// A small terminal that understands what a frame may hold (cursor moves,
// SGR, the two character sets, glyphs) and records every cell it is given.
// Anything else in the bytes fails the test.
struct Screen {
  int rows, cols;
  std::vector<std::string> glyph;  // as written: UTF-8, or "dec:x" for line drawing
  std::vector<int> sgr;            // fg * 1000 + bg * 10 + blink
  // 39 and 49 are SGR's default colours. No PC attribute maps to them, so a glyph sent before any
  // colour fails the comparison with SgrOf.
  int row = 1, col = 1, fg = 39, bg = 49, blink = 0;
  bool dec = false;
  int written = 0;
  Screen(int r, int c) : rows(r), cols(c), glyph(static_cast<size_t>(r * c)), sgr(static_cast<size_t>(r * c)) {}

  // The cursor, colours and character set carry over from one call to the next, as on a real
  // terminal, so frames can be played in sequence. A failed ASSERT leaves only this function, and
  // the test that called it goes on.
  void Play(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
      const auto b = static_cast<uint8_t>(bytes[i]);
      if (b == 0x1B) {
        ASSERT_LT(i + 1, bytes.size());
        if (bytes[i + 1] == '(') {
          ASSERT_LT(i + 2, bytes.size());
          ASSERT_TRUE(bytes[i + 2] == '0' || bytes[i + 2] == 'B');
          dec = bytes[i + 2] == '0';
          i += 3;
          continue;
        }
        ASSERT_EQ(bytes[i + 1], '[') << "at " << i;
        // `end` stops at the byte that names the command, H or m, and the parameters lie before
        // it.
        size_t end = i + 2;
        while (end < bytes.size() && (isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';')) ++end;
        ASSERT_LT(end, bytes.size());
        std::vector<int> params;
        int n = 0;
        for (size_t k = i + 2; k < end; ++k) {
          if (bytes[k] == ';') {
            params.push_back(n);
            n = 0;
          } else {
            n = n * 10 + (bytes[k] - '0');
          }
        }
        // The last number has no semicolon after it, so it is added here: "0;92;44" gives 0, 92
        // and 44.
        params.push_back(n);
        if (bytes[end] == 'H') {
          ASSERT_EQ(params.size(), 2u);
          row = params[0];
          col = params[1];
          ASSERT_TRUE(row >= 1 && row <= rows && col >= 1 && col <= cols) << row << ";" << col;
        } else {
          ASSERT_EQ(bytes[end], 'm') << "at " << i;
          // The parameters apply from left to right, so the leading 0 clears the old state before
          // the new colours are set. Bold and reverse video count as failures, which means that
          // only frames made with colour can be played.
          for (int p : params) {
            if (p == 0)
              fg = 39, bg = 49, blink = 0;
            else if (p == 5)
              blink = 1;
            else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97))
              fg = p;
            else if (p >= 40 && p <= 47)
              bg = p;
            else
              ADD_FAILURE() << "SGR " << p;
          }
        }
        i = end + 1;
        continue;
      }
      // Codes below 20h in the model have to arrive as glyphs. A raw one would act on the terminal
      // instead of showing.
      ASSERT_GE(b, 0x20) << "a control byte at " << i;
      // The first byte of a UTF-8 sequence tells its length: C3h starts two bytes, E2h three.
      size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      ASSERT_FALSE(dec && b >= 0x80);
      // After the last column `col` is one too high and does not wrap. A frame that goes on in the
      // next row without a cursor move therefore fails here.
      ASSERT_TRUE(row >= 1 && row <= rows && col >= 1 && col <= cols) << "a glyph outside at " << row << ";" << col;
      const size_t cell = static_cast<size_t>((row - 1) * cols + (col - 1));
      glyph[cell] = (dec ? "dec:" : "") + bytes.substr(i, length);
      sgr[cell] = fg * 1000 + bg * 10 + blink;
      ++written;
      ++col;
      i += length;
    }
  }
};

// The PC's colours as a terminal's SGR codes name them: black, blue, green,
// cyan, red, magenta, brown, light grey, then their bright forms.
constexpr int kForegroundSgr[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
constexpr int kBackgroundSgr[8] = {40, 44, 42, 46, 41, 45, 43, 47};

// What a cell of `attr` must look like: SGR fg, bg, blink.
int SgrOf(uint8_t attr) {
  return kForegroundSgr[attr & 15] * 1000 + kBackgroundSgr[(attr >> 4) & 7] * 10 + (attr >> 7);
}

std::string Utf8(uint8_t code) {
  std::string s;
  machine::AppendGlyphUtf8(s, code);
  return s;
}

machine::VideoMemory RandomCells(uint64_t seed) {
  // A fixed seed gives the same cells in every run, so a failure can be repeated.
  testutil::Random random{seed};
  machine::VideoMemory cells{};
  for (size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<uint8_t>(random.Next());
  // The first 256 cells get each character code once, so no glyph is left to chance; their
  // attributes stay random.
  for (int code = 0; code < 256; ++code) cells[static_cast<size_t>(code) * 2] = static_cast<uint8_t>(code);
  return cells;
}

TEST(Frame, AFullFrameShowsEveryCellsGlyphAndColoursAndNoControlByte) {
  const machine::VideoMemory cells = RandomCells(7);
  std::string out;
  AppendFrame(out, nullptr, cells, machine::kRows, machine::kCols, true);
  Screen screen(machine::kRows, machine::kCols);
  screen.Play(out);
  // With 2000 glyphs written and each of the 2000 cells right below, no cell was sent twice.
  ASSERT_EQ(screen.written, machine::kRows * machine::kCols);
  for (size_t cell = 0; cell < 2000; ++cell) {
    ASSERT_EQ(screen.glyph[cell], Utf8(cells[cell * 2])) << cell;
    ASSERT_EQ(screen.sgr[cell], SgrOf(cells[cell * 2 + 1])) << cell;
  }
}

TEST(Frame, OnlyTheChangedCellsAreSent) {
  const machine::VideoMemory before = RandomCells(11);
  machine::VideoMemory after = before;
  // The first and last cells, two neighbours, and the end of row 1 with the start of row 2, where
  // the cursor has to be moved.
  const size_t changed[] = {0, 1, 79, 80, 1000, 1999};
  // Adding 1 changes any code, because 255 becomes 0.
  for (size_t cell : changed) after[cell * 2] = static_cast<uint8_t>(after[cell * 2] + 1);
  after[500 * 2 + 1] = static_cast<uint8_t>(after[500 * 2 + 1] ^ 0x80);  // blink only
  std::string out;
  AppendFrame(out, &before, after, machine::kRows, machine::kCols, true);
  Screen screen(machine::kRows, machine::kCols);
  std::string full;
  AppendFrame(full, nullptr, before, machine::kRows, machine::kCols, true);
  // The terminal must show the old cells first. The count is then reset so that it covers the
  // second frame only.
  screen.Play(full);
  screen.written = 0;
  screen.Play(out);
  // Six characters and one attribute.
  EXPECT_EQ(screen.written, 7);
  for (size_t cell = 0; cell < 2000; ++cell) {
    ASSERT_EQ(screen.glyph[cell], Utf8(after[cell * 2])) << cell;
    ASSERT_EQ(screen.sgr[cell], SgrOf(after[cell * 2 + 1])) << cell;
  }
  std::string none;
  AppendFrame(none, &after, after, machine::kRows, machine::kCols, true);
  // Equal screens give no bytes at all, not even a colour reset.
  EXPECT_EQ(none, "");
}

TEST(Frame, ColoursAreSetOnlyWhereTheAttributeChanges) {
  machine::VideoMemory before{};
  machine::FillCells(before, ' ', 0x07);
  machine::VideoMemory after = before;
  auto put = [&](int row, int col, char ch, uint8_t attr) {
    const size_t i = machine::CellAt(row, col);
    after[i] = static_cast<uint8_t>(ch);
    after[i + 1] = attr;
  };
  // 26 is 1Ah, foreground 10 on background 1, sent as 92;44. 75 is 4Bh, foreground 11 on
  // background 4, sent as 96;41.
  put(3, 10, 'A', 26);
  put(3, 11, 'B', 26);
  put(3, 12, 'C', 75);
  put(4, 1, '\x1b', 0x9E);  // an escape byte of the model is a glyph
  std::string out;
  AppendFrame(out, &before, after, machine::kRows, machine::kCols, true);
  // B needs neither a move nor colours, as the cursor already stands there and the attribute is
  // the same. C needs new colours only. The last cell is in another row and needs both.
  EXPECT_EQ(out, "\x1b[3;10H\x1b[0;92;44mAB\x1b[0;96;41mC\x1b[4;1H\x1b[0;93;44;5m" + Utf8(0x1B));
}

// The presenters' sequence: the screen taken up once, a whole frame only
// when the view is not known, else the changes, each as the view says the
// terminal shows the cells.
TEST(Frame, TheNextFrameTakesTheScreenUpOnceAndIsWholeOnlyWhenTheViewIsUnknown) {
  View view;
  view.rows = 20;
  view.cols = 60;
  view.utf8 = false;
  view.colour = false;
  const machine::VideoMemory first = RandomCells(5);
  machine::VideoMemory second = first;
  // Flipping one bit makes sure that this cell differs, whatever the random value was.
  second[machine::CellAt(3, 4)] = static_cast<uint8_t>(second[machine::CellAt(3, 4)] ^ 1);
  // The expected bytes come from AppendFrame itself, so this test is about when a frame is whole
  // and what goes before it. The content of frames is checked by the other tests.
  auto frame_of = [](const machine::VideoMemory* previous, const machine::VideoMemory& now) {
    std::string out;
    AppendFrame(out, previous, now, 20, 60, false, false);
    return out;
  };
  struct Step {
    const char* what;
    void (*before)(View&);
    const machine::VideoMemory& now;
    std::string expected;
  };
  const Step steps[] = {
      {"the first frame", [](View&) {}, first, std::string(kEnterScreen) + kWholeFrame + frame_of(nullptr, first)},
      {"a cell changed", [](View&) {}, second, frame_of(&first, second)},
      {"nothing changed", [](View&) {}, second, ""},
      {"a size change or a lost frame", [](View& v) { v.in_sync = false; }, second,
       kWholeFrame + frame_of(nullptr, second)},
      {"a stop took the screen down", [](View& v) { v.on = false; }, first,
       std::string(kEnterScreen) + kWholeFrame + frame_of(nullptr, first)},
  };
  // The steps share one view, and each starts from what the step before it left, so their order
  // matters.
  for (const Step& step : steps) {
    // Clearing `on` alone is enough for a whole frame, because AppendNextFrame then drops
    // `in_sync` itself.
    step.before(view);
    std::string out;
    AppendNextFrame(out, view, step.now);
    EXPECT_EQ(out, step.expected) << step.what;
    EXPECT_TRUE(view.on && view.in_sync && view.shown == step.now) << step.what;
  }
}

// NO_COLOR turns colour off only when set to something; a view fits the
// terminal's rows and columns, all 25 x 80 when it cannot tell.
TEST(Frame, NoColorAndTheTerminalsSizeAreReadAsTheConventionsSay) {
  for (const auto& [no_color, colour] :
       {std::pair<const char*, bool>{nullptr, true}, {"", true}, {"1", false}, {"0", false}}) {
    EXPECT_EQ(ColourWanted(no_color), colour) << "NO_COLOR " << (no_color == nullptr ? "unset" : no_color);
  }
  struct Case {
    int rows, cols;  // as the terminal says
    int view_rows, view_cols;
  };
  for (const Case& c :
       {Case{24, 80, 24, 80}, Case{50, 132, 25, 80}, Case{10, 40, 10, 40}, Case{0, 0, 25, 80}, Case{30, 0, 25, 80}}) {
    View view;
    FitView(view, c.rows, c.cols);
    EXPECT_EQ(view.rows, c.view_rows) << c.rows << " x " << c.cols;
    EXPECT_EQ(view.cols, c.view_cols) << c.rows << " x " << c.cols;
  }
}

// A pause as both hosts count it: a tick each 1/18.2 s from its start, a key
// only when more are waiting than when it began (keys typed before do not
// shorten it), and fewer waiting (the shell read some) lowers the mark.
TEST(PauseClock, TicksFromTheStartAndOnlyKeysTypedDuringThePause) {
  PauseClock clock;
  const int64_t start = 7 * kSecond;
  ASSERT_TRUE(BeginPause(clock, 1, start, 2));
  EXPECT_FALSE(BeginPause(clock, 1, start + kSecond, 0)) << "the same pause begins once";
  EXPECT_EQ(NextPauseEvent(clock, start, 2, false), PauseEvent::kNone) << "the keys typed before";
  EXPECT_EQ(NextTickAt(clock), TickAt(start, 1));
  EXPECT_EQ(NextPauseEvent(clock, TickAt(start, 1) - 1, 2, false), PauseEvent::kNone);
  EXPECT_EQ(NextPauseEvent(clock, TickAt(start, 1), 2, false), PauseEvent::kTick);
  EXPECT_EQ(clock.ticks, 1u);
  EXPECT_EQ(NextPauseEvent(clock, TickAt(start, 1), 3, false), PauseEvent::kKey);
  EXPECT_EQ(NextPauseEvent(clock, TickAt(start, 1), 3, false), PauseEvent::kNone) << "a key counts once";
  EXPECT_EQ(NextPauseEvent(clock, TickAt(start, 1), 1, false), PauseEvent::kNone);
  EXPECT_EQ(NextPauseEvent(clock, TickAt(start, 1), 2, false), PauseEvent::kKey) << "after the shell read two";
  EXPECT_EQ(NextPauseEvent(clock, TickAt(start, 1), 2, true), PauseEvent::kKey) << "a key the host saw otherwise";
  // A tick that is due comes before a key.
  EXPECT_EQ(NextPauseEvent(clock, TickAt(start, 5), 9, false), PauseEvent::kTick);
  EXPECT_TRUE(BeginPause(clock, 2, start, 9));
  EXPECT_EQ(clock.ticks, 0u);
}

TEST(Frame, ASmallerTerminalGetsWhatFits) {
  const machine::VideoMemory cells = RandomCells(3);
  std::string out;
  AppendFrame(out, nullptr, cells, 20, 60, true);
  // The model's rows are 80 cells wide and this terminal's 60, so Play fails on a move or glyph
  // outside the smaller area.
  Screen screen(20, 60);
  screen.Play(out);
  EXPECT_EQ(screen.written, 20 * 60);
  // The same corner has a different index on each side: cell 1199 on the terminal, cell 1579 in
  // the model.
  EXPECT_EQ(screen.glyph[19 * 60 + 59], Utf8(cells[machine::CellAt(20, 60)]));
}

TEST(Frame, WithoutUtf8FramesAreAsciiWithLineDrawing) {
  machine::VideoMemory cells{};
  machine::FillCells(cells, ' ', 0x07);
  const uint8_t row[] = {201, 205, 187, 'N', 177, 219, 130, 1, 0};  // ╔═╗ N ▒ █ é ☺ NUL
  // Only the characters are set; the attributes keep the 07h of the fill.
  for (size_t i = 0; i < sizeof row; ++i) cells[i * 2] = row[i];
  std::string out;
  AppendFrame(out, nullptr, cells, machine::kRows, machine::kCols, false);
  for (char c : out) ASSERT_LT(static_cast<uint8_t>(c), 0x80);
  Screen screen(machine::kRows, machine::kCols);
  screen.Play(out);
  EXPECT_FALSE(screen.dec) << "the frame ends in the ASCII set";
  // The shade 177 and the full block 219 share one line-drawing glyph, é loses its accent, and NUL
  // becomes a blank.
  const std::vector<std::string> expected = {"dec:l", "dec:q", "dec:k", "N", "dec:a", "dec:a", "e", "o", " "};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(screen.glyph[i], expected[i]) << i;
}

TEST(Frame, WithoutUtf8AFrameEndingOnALineGlyphGoesBackToAscii) {
  machine::VideoMemory before{};
  machine::FillCells(before, 'a', 0x07);
  machine::VideoMemory after = before;
  after[machine::CellAt(4, 11)] = 196;  // only a line glyph changes: the frame ends on it
  std::string out;
  AppendFrame(out, &before, after, machine::kRows, machine::kCols, false);
  machine::VideoMemory next = after;
  next[machine::CellAt(6, 1)] = 'N';
  // This frame is appended to the same bytes and assumes the ASCII set at its start. If the first
  // frame had left line drawing on, the N would be played as "dec:N".
  AppendFrame(out, &after, next, machine::kRows, machine::kCols, false);
  Screen screen(machine::kRows, machine::kCols);
  screen.Play(out);
  EXPECT_EQ(screen.glyph[3 * 80 + 10], "dec:q");
  EXPECT_EQ(screen.glyph[5 * 80], "N") << "the next frame's letter is a letter";
  EXPECT_FALSE(screen.dec);
}

}  // namespace
}  // namespace frame
