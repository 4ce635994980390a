// Draws the program's own screen model as an SVG picture of the 80 x 25 text
// screen, each cell in its PC colours and code page 437 glyph, for the README.
//
//   screen_picture scanning LOG LOGPATH   the scanning screen after reading LOG,
//                                         window 3 titled with LOGPATH
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/cp437.h"
#include "host/pc.h"
#include "nadro/choreography.h"
#include "scan/scan.h"

namespace {

// The PC text palette.
constexpr const char* kPalette[16] = {"#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa",
                                      "#aa5500", "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff",
                                      "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};
constexpr int kCellWidth = 9;
constexpr int kCellHeight = 18;

void AppendEscaped(std::string& out, uint8_t code) {
  switch (code) {
    case '&': out += "&amp;"; return;
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    default: host::AppendGlyphUtf8(out, code);
  }
}

// One rectangle per run of a background colour, one text per run of glyphs
// in one foreground colour, stretched to the exact width of its cells.
std::string Svg(const host::VideoMemory& cells) {
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(host::kCols * kCellWidth) +
                    "\" height=\"" + std::to_string(host::kRows * kCellHeight) +
                    "\" font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" font-size=\"15\">\n";
  auto attr = [&](int row, int col) { return cells[static_cast<size_t>((row * host::kCols + col) * 2 + 1)]; };
  for (int row = 0; row < host::kRows; ++row) {
    for (int col = 0; col < host::kCols;) {
      const int back = (attr(row, col) >> 4) & 7;
      int end = col + 1;
      while (end < host::kCols && ((attr(row, end) >> 4) & 7) == back) ++end;
      out += "<rect x=\"" + std::to_string(col * kCellWidth) + "\" y=\"" + std::to_string(row * kCellHeight) +
             "\" width=\"" + std::to_string((end - col) * kCellWidth) + "\" height=\"" +
             std::to_string(kCellHeight) + "\" fill=\"" + kPalette[back] + "\"/>\n";
      col = end;
    }
    auto blank = [&](int col) {
      const uint8_t code = cells[static_cast<size_t>((row * host::kCols + col) * 2)];
      return code == ' ' || code == 0 || code == 255;
    };
    for (int col = 0; col < host::kCols;) {
      if (blank(col)) {
        ++col;
        continue;
      }
      const int fore = attr(row, col) & 15;
      int end = col;
      std::string glyphs;
      for (; end < host::kCols && !blank(end) && (attr(row, end) & 15) == fore; ++end) {
        AppendEscaped(glyphs, cells[static_cast<size_t>((row * host::kCols + end) * 2)]);
      }
      out += "<text x=\"" + std::to_string(col * kCellWidth) + "\" y=\"" + std::to_string(row * kCellHeight + 14) +
             "\" textLength=\"" + std::to_string((end - col) * kCellWidth) +
             "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"" + kPalette[fore] + "\">" + glyphs + "</text>\n";
      col = end;
    }
  }
  return out + "</svg>\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || std::string(argv[1]) != "scanning") {
    fprintf(stderr, "usage: screen_picture scanning LOG LOGPATH\n");
    return 2;
  }
  const int fd = open(argv[2], O_RDONLY);
  if (fd < 0) {
    perror(argv[2]);
    return 1;
  }
  host::Pc pc = host::MakePc();
  nadro::ScanWindows windows;
  nadro::OpenScanWindows(pc, windows, argv[3]);
  scan::TallyRecord record;
  scan::LogReader log = scan::MakeFileReader(fd);
  scan::ScanLog(record, log);
  close(fd);
  nadro::ShowLineCount(pc, windows, record.LineCount);
  fputs(Svg(pc.colour).c_str(), stdout);
  return 0;
}
