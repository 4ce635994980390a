// SPDX-License-Identifier: MIT
// Draws the program's own screen model as an SVG picture of the 80 x 25 text
// screen, each cell in its PC colours and code page 437 glyph, for the README.
//
//   screen_picture scanning LOG LOGPATH   the scanning screen after reading LOG,
//                                         window 3 titled with LOGPATH
//   screen_picture bulletin BBS NAME      the bulletin BBS as a caller sees it:
//                                         its display codes applied, @BBS@ as NAME
#include <cstdio>
#include <string>

#include "frame/frame.h"
#include "machine/cp437.h"
#include "machine/pc.h"
#include "nadro/choreography.h"
#include "scan/lines.h"

namespace {

// A colour of the PC's palette as SVG names it: "#rrggbb".
std::string Colour(int colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(frame::kPalette[colour]));
  return text;
}
constexpr int kCellWidth = 9;
constexpr int kCellHeight = 18;

void AppendEscaped(std::string& out, uint8_t code) {
  switch (code) {
    case '&': out += "&amp;"; return;
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    default: machine::AppendGlyphUtf8(out, code);
  }
}

// One rectangle per run of a background colour, one text per run of glyphs
// in one foreground colour, stretched to the exact width of its cells.
std::string Svg(const machine::VideoMemory& cells) {
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(machine::kCols * kCellWidth) +
                    "\" height=\"" + std::to_string(machine::kRows * kCellHeight) +
                    "\" font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" font-size=\"15\">\n";
  auto attr = [&](int row, int col) { return cells[static_cast<size_t>((row * machine::kCols + col) * 2 + 1)]; };
  for (int row = 0; row < machine::kRows; ++row) {
    for (int col = 0; col < machine::kCols;) {
      const int back = (attr(row, col) >> 4) & 7;
      int end = col + 1;
      while (end < machine::kCols && ((attr(row, end) >> 4) & 7) == back) ++end;
      out += "<rect x=\"" + std::to_string(col * kCellWidth) + "\" y=\"" + std::to_string(row * kCellHeight) +
             "\" width=\"" + std::to_string((end - col) * kCellWidth) + "\" height=\"" + std::to_string(kCellHeight) +
             "\" fill=\"" + Colour(back) + "\"/>\n";
      col = end;
    }
    auto blank = [&](int col) {
      const uint8_t code = cells[static_cast<size_t>((row * machine::kCols + col) * 2)];
      return code == ' ' || code == 0 || code == 255;
    };
    for (int col = 0; col < machine::kCols;) {
      if (blank(col)) {
        ++col;
        continue;
      }
      const int fore = attr(row, col) & 15;
      int end = col;
      std::string glyphs;
      for (; end < machine::kCols && !blank(end) && (attr(row, end) & 15) == fore; ++end) {
        AppendEscaped(glyphs, cells[static_cast<size_t>((row * machine::kCols + end) * 2)]);
      }
      out += "<text x=\"" + std::to_string(col * kCellWidth) + "\" y=\"" + std::to_string(row * kCellHeight + 14) +
             "\" textLength=\"" + std::to_string((end - col) * kCellWidth) +
             "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"" + Colour(fore) + "\">" + glyphs + "</text>\n";
      col = end;
    }
  }
  return out + "</svg>\n";
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bulletin shown as a BBS shows it: @CLS@ clears the screen, @XY@ sets
// the colour (background X, foreground Y), @BBS@ is the board's name,
// @PAUSE@ waits for the caller; text runs on from the cursor.
machine::VideoMemory ShowBulletin(const std::string& bytes, const std::string& board) {
  machine::VideoMemory cells{};
  machine::FillCells(cells, ' ', 0x07);
  int row = 0, col = 0;
  uint8_t attr = 0x07;
  auto put = [&](uint8_t ch) {
    if (col >= machine::kCols) {
      col = 0;
      ++row;
    }
    if (row >= machine::kRows) return;
    cells[static_cast<size_t>((row * machine::kCols + col) * 2)] = ch;
    cells[static_cast<size_t>((row * machine::kCols + col) * 2 + 1)] = attr;
    ++col;
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    const size_t close = c == '@' ? bytes.find('@', i + 1) : std::string::npos;
    const std::string code = close == std::string::npos ? "" : bytes.substr(i + 1, close - i - 1);
    if (code == "CLS") {
      machine::FillCells(cells, ' ', 0x07);
      row = col = 0;
    } else if (code.size() == 2 && HexDigit(code[0]) >= 0 && HexDigit(code[1]) >= 0) {
      attr = static_cast<uint8_t>(HexDigit(code[0]) * 16 + HexDigit(code[1]));
    } else if (code == "BBS") {
      for (char b : board) put(static_cast<uint8_t>(b));
    } else if (code == "PAUSE") {
      // the caller presses a key here
    } else if (c == '\r') {
      col = 0;
      continue;
    } else if (c == '\n') {
      ++row;
      continue;
    } else {
      put(static_cast<uint8_t>(c));
      continue;
    }
    i = close;
  }
  return cells;
}

std::string ReadAll(const char* path) {
  std::string bytes;
  if (FILE* f = fopen(path, "rb")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    fclose(f);
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "bulletin") {
    fputs(Svg(ShowBulletin(ReadAll(argv[2]), argv[3])).c_str(), stdout);
    return 0;
  }
  if (argc != 4 || std::string(argv[1]) != "scanning") {
    fprintf(stderr, "usage: screen_picture scanning LOG LOGPATH | bulletin BBS NAME\n");
    return 2;
  }
  const std::string log = ReadAll(argv[2]);
  machine::Pc pc = machine::MakePc();
  nadro::ScanWindows windows;
  nadro::OpenScanWindows(pc, windows, argv[3]);
  scan::TallyRecord record;
  scan::ScanBytes(record, log, 1 << 20);
  nadro::ShowLineCount(pc, windows, record.line_count);
  fputs(Svg(pc.colour).c_str(), stdout);
  return 0;
}
