// The log scan: reads the tosser's log once, front to back, line by line, and
// totals what it finds into the tally record.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "scan/tally.h"

namespace scan {

inline constexpr size_t kMaxLineLength = 32767;
inline constexpr size_t kDefaultBlockSize = 1 << 20;
// A regular file is read through mapped windows of this size (a few: memory
// stays constant whatever the log's size).
inline constexpr size_t kDefaultWindowSize = 2 << 20;

// Frees a page-aligned block.
struct BlockDeleter {
  void operator()(char* block) const;
};

// Unmaps a window of the log.
struct WindowUnmapper {
  size_t length = 0;
  void operator()(char* data) const;
};

// Called before each read from a log file, with its descriptor: the one
// moment between blocks at which the screen can be brought up to date, and the
// moment before a read of a pipe or device that may wait.
struct ReadHook {
  void (*call)(void* context, int fd) = nullptr;
  void* context = nullptr;
};

// A hook that calls `Fn(context, fd)` with its own type.
template <auto Fn, typename T>
ReadHook MakeReadHook(T& context) {
  return {[](void* c, int fd) { Fn(*static_cast<T*>(c), fd); }, &context};
}

// How the scan finds the bytes it looks for, 64 at a time: the widest vectors
// the processor has (AVX2 with BMI, SSE2, or none), chosen when a reader is
// made; tests force each in turn.
enum class ScanPath { kPortable, kSse2, kAvx2 };

// The best path this processor (and build) runs.
ScanPath BestScanPath();

// Whether this processor (and build) can run `path`.
bool CanRun(ScanPath path);

// The log open for reading: a host file descriptor, or bytes in memory (tests),
// read in blocks. Only the current block and the current line are held. A
// block is cleaned of NUL and 1Ah lazily, from the first such byte on.
struct LogReader {
  int fd = -1;                  // read from here when >= 0
  std::string_view memory;      // otherwise from here
  size_t block_size = kDefaultBlockSize;
  std::unique_ptr<char[], BlockDeleter> block;  // made when first read into
  // A regular file is mapped window by window, from `offset` on; when a
  // window cannot be mapped the rest is read into blocks.
  bool mapped = false;
  size_t window_size = kDefaultWindowSize;  // a multiple of the page size
  off_t offset = 0;
  std::unique_ptr<char, WindowUnmapper> window;
  char* data = nullptr;         // the current block's bytes
  ScanPath path = ScanPath::kPortable;
  size_t pos = 0;               // next unread byte of the block
  size_t end = 0;               // bytes in the block
  bool source_done = false;     // no further block will come (end of file or 1Ah seen)
  bool skip_lf = false;         // a CR ended the last block's line: a leading LF is its pair
  std::string line;             // the current line when it spans blocks
  ReadHook before_read;
};

// A reader over an open file descriptor; the caller keeps it open and closes
// it. A regular file is mapped (`map`), anything else read in blocks.
LogReader MakeFileReader(int fd, size_t block_size = kDefaultBlockSize, bool map = true);
// A reader over `bytes`, handed out in blocks of `block_size` (to test block edges).
LogReader MakeMemoryReader(std::string_view bytes, size_t block_size = kDefaultBlockSize);

// True when no byte is left or the next one is 1Ah; consumes nothing.
bool LogAtEnd(LogReader& log);

// The next line without its line end; valid until the next call. Only called
// when LogAtEnd is false. A line longer than 32767 bytes raises 5.
std::string_view ReadLogLine(LogReader& log);

// Reads `log` to its end into `record`. LineCount is raised before each line
// is read, so while a line is read (and when reading it fails) it counts that
// line; whoever shows it reads it from the record.
void ScanLog(TallyRecord& record, LogReader& log);

// Applies the five line rules to one line.
void ApplyLineRules(TallyRecord& record, std::string_view line);

// Characters 13 to 30 of a start or stop line, trimmed of blanks.
std::string_view StampOf(std::string_view line);

// The number that stands after the marker, read from characters 2 to `p`.
double NumberBefore(std::string_view line, size_t p);

// Text to double as the log's figures are read (see parse_number.cc).
double ParseNumber(std::string_view text);

// The figure as the log nearly always writes it (up to 15 digits, blanks,
// and the pattern's letter or nothing), read as ParseNumber reads it; nullopt
// for any other text. A value it gives is ParseNumber's also for the text
// with blanks added at its end, and for any text that follows the letter
// (unless the letter begins an exponent).
std::optional<double> CommonFigure(std::string_view text);

}  // namespace scan
