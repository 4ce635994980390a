#include "scan/scan.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

// NADRO_PORTABLE builds the plain loop and the software sum on any host, so
// that the paths other processors take are compiled and tested here too.
#if defined(__SSE2__) && !defined(NADRO_PORTABLE)
#define NADRO_SSE2 1
#include <emmintrin.h>
#endif

#include "host/error.h"
#include "host/files.h"

namespace scan {

namespace {

constexpr std::string_view kSeparator = "--------------------";
constexpr std::string_view kStart = "Start Time:";
constexpr std::string_view kStop = "Stop Time :";
// "messages were tossed" and "messages were extracted" share their start, so
// one search for it finds the first of either.
constexpr std::string_view kMessagesWere = "messages were ";
constexpr std::string_view kTossedEnd = "tossed";
constexpr std::string_view kExtractedEnd = "extracted";
constexpr std::string_view kNetmail = "Imported NETMAIL";
constexpr std::string_view kDuplicates = "duplicate messages";

constexpr char kCtrlZ = 0x1A;
constexpr size_t kChunk = 64;  // bytes looked at per step of the fast line search

// Bit i is set when byte i of the 64 at `p` equals `c`.
inline uint64_t ByteMask(const char* p, char c) {
#if defined(NADRO_SSE2)
  const __m128i needle = _mm_set1_epi8(c);
  auto part = [&](int i) -> uint64_t {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    return static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, needle)));
  };
  return part(0) | part(1) << 16 | part(2) << 32 | part(3) << 48;
#else
  uint64_t mask = 0;
  for (size_t i = 0; i < kChunk; ++i) mask |= static_cast<uint64_t>(p[i] == c) << i;
  return mask;
#endif
}

// Only lines that begin with one of these can match a line rule.
constexpr bool IsRuleMarker(char c) { return c == '-' || c == 'S' || c == '#' || c == '!'; }

std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Drops the NUL bytes of a block in place (they are as if not in the file);
// `first_nul` is the first of them. Returns the new length.
size_t RemoveNuls(char* block, char* first_nul, size_t length) {
  char* out = first_nul;
  for (const char* in = first_nul; in != block + length; ++in) {
    if (*in != '\0') *out++ = *in;
  }
  return static_cast<size_t>(out - block);
}

size_t ReadSource(LogReader& log, char* into) {
  if (log.fd >= 0) {
    if (log.before_read.call != nullptr) log.before_read.call(log.before_read.context, log.fd);
    return host::ReadLog(log.fd, into, log.block_size);
  }
  const size_t n = std::min(log.block_size, log.memory.size());
  std::memcpy(into, log.memory.data(), n);
  log.memory.remove_prefix(n);
  return n;
}

// Makes the next block current; false when the log has no byte left. A block
// holds no NUL and ends before any 1Ah.
bool Refill(LogReader& log) {
  char* block = log.block.get();
  while (!log.source_done) {
    size_t n = ReadSource(log, block);
    if (n == 0) {
      log.source_done = true;
      break;
    }
    // NUL and 1Ah are rare: two fast searches tell.
    if (auto* nul = static_cast<char*>(std::memchr(block, '\0', n))) n = RemoveNuls(block, nul, n);
    if (auto* eof = static_cast<char*>(std::memchr(block, kCtrlZ, n))) {
      n = static_cast<size_t>(eof - block);
      log.source_done = true;
    }
    log.pos = 0;
    log.end = n;
    if (log.skip_lf && n > 0) {
      log.skip_lf = false;
      if (block[0] == '\n') log.pos = 1;
    }
    if (log.pos < log.end) return true;
  }
  log.pos = log.end = 0;
  return false;
}

void AppendToLine(LogReader& log, const char* from, size_t length) {
  if (log.line.size() + length > kMaxLineLength) host::Raise(host::kIllegalFunctionCall);
  log.line.append(from, length);
}

void AddResult(float& total, float& session, double n) {
  AddToField(total, n);
  AddToField(session, n);
}

// A reader with its block. The block is page-aligned like the page cache it
// is read from: the kernel copies into a destination of another alignment at
// half the speed. It has room for the whole chunks the CR search reads.
LogReader NewReader(size_t block_size) {
  constexpr size_t kPage = 4096;
  const size_t size = (block_size + kChunk + kPage - 1) / kPage * kPage;
  char* block = static_cast<char*>(std::aligned_alloc(kPage, size));
  if (block == nullptr) throw std::bad_alloc();
  std::memset(block, 0, size);
  LogReader log;
  log.block_size = block_size;
  log.block.reset(block);
  log.line.reserve(256);
  return log;
}

}  // namespace

void BlockDeleter::operator()(char* block) const { std::free(block); }

LogReader MakeFileReader(int fd, size_t block_size) {
  LogReader log = NewReader(block_size);
  log.fd = fd;
  return log;
}

LogReader MakeMemoryReader(std::string_view bytes, size_t block_size) {
  LogReader log = NewReader(block_size);
  log.memory = bytes;
  return log;
}

bool LogAtEnd(LogReader& log) {
  return log.pos >= log.end && !Refill(log);
}

std::string_view ReadLogLine(LogReader& log) {
  log.line.clear();
  for (;;) {
    if (log.pos >= log.end && !Refill(log)) return log.line;  // the end of the log ends the line
    const char* block = log.block.get();
    const char* start = block + log.pos;
    const char* stop = block + log.end;
    const char* cr = start;
    for (;;) {
      cr = static_cast<const char*>(std::memchr(cr, '\r', static_cast<size_t>(stop - cr)));
      if (cr == nullptr) break;
      const char before = cr > start ? cr[-1] : (log.line.empty() ? '\0' : log.line.back());
      if (before != '\n') break;
      ++cr;  // a CR right after a stored line feed belongs to the line
    }
    if (cr == nullptr) {
      AppendToLine(log, start, static_cast<size_t>(stop - start));
      log.pos = log.end;
      continue;
    }
    const size_t length = static_cast<size_t>(cr - start);
    log.pos = static_cast<size_t>(cr - block) + 1;
    if (log.pos < log.end) {
      if (block[log.pos] == '\n') ++log.pos;
    } else {
      log.skip_lf = true;
    }
    if (log.line.empty()) {
      if (length > kMaxLineLength) host::Raise(host::kIllegalFunctionCall);
      return {start, length};
    }
    AppendToLine(log, start, length);
    return log.line;
  }
}

std::string_view StampOf(std::string_view line) {
  if (line.size() < 13) return {};
  return TrimBlanks(line.substr(12, 18));
}

double NumberBefore(std::string_view line, size_t p) {
  return ParseNumber(TrimBlanks(line.substr(1, p - 1)));
}

void ApplyLineRules(TallyRecord& record, std::string_view line) {
  if (line.empty()) return;
  switch (line.front()) {
    case '-':
      if (line.starts_with(kSeparator)) AddOne(record.SeparatorCount);
      return;
    case 'S':
      if (line.starts_with(kStart)) {
        record.StartStamp = StampOf(line);
        TakeSnapshot(record);
        ResetSession(record);
        if (record.FirstSeen == 0) {
          record.SinceStamp = record.StartStamp;
          record.FirstSeen = 1;
        }
      } else if (line.starts_with(kStop)) {
        record.StopStamp = StampOf(line);
      }
      return;
    case '#': {
      constexpr size_t npos = std::string_view::npos;
      size_t tossed = npos, extracted = npos;
      for (size_t at = line.find(kMessagesWere); at != npos && (tossed == npos || extracted == npos);
           at = line.find(kMessagesWere, at + 1)) {
        const std::string_view rest = line.substr(at + kMessagesWere.size());
        if (tossed == npos && rest.starts_with(kTossedEnd)) tossed = at;
        if (extracted == npos && rest.starts_with(kExtractedEnd)) extracted = at;
      }
      if (tossed != npos) AddResult(record.TotalTossed, record.SessionTossed, NumberBefore(line, tossed + 1));
      if (line.find(kNetmail) != npos) {
        AddOne(record.TotalNetmail);
        AddOne(record.SessionNetmail);
      }
      if (extracted != npos) {
        AddResult(record.TotalOutbound, record.SessionOutbound, NumberBefore(line, extracted + 1));
      }
      return;
    }
    case '!':
      if (const size_t at = line.find(kDuplicates); at != std::string_view::npos) {
        AddResult(record.TotalDuplicates, record.SessionDuplicates, NumberBefore(line, at + 1));
      }
      return;
    default:
      return;
  }
}

namespace {

// Takes the lines that lie wholly in the current block and end in a CR whose
// next byte is in the block too, finding the CRs 64 bytes at a time; stops at
// the first line that needs ReadLogLine's general rules.
void ScanWholeLines(TallyRecord& record, LogReader& log) {
  const char* block = log.block.get();
  size_t pos = log.pos;
  const size_t end = log.end;
  size_t chunk = pos & ~(kChunk - 1);
  auto mask_at = [&](size_t at) {
    uint64_t mask = ByteMask(block + at, '\r');
    if (end - at < kChunk) mask &= (uint64_t{1} << (end - at)) - 1;
    return mask;
  };
  uint64_t crs = mask_at(chunk) & (~uint64_t{0} << (pos - chunk));
  for (;;) {
    while (crs == 0) {
      chunk += kChunk;
      if (chunk >= end) {
        log.pos = pos;
        return;
      }
      crs = mask_at(chunk);
    }
    const size_t cr = chunk + static_cast<size_t>(std::countr_zero(crs));
    crs &= crs - 1;
    if (cr > pos && block[cr - 1] == '\n') continue;  // stored in the line: not its end
    if (cr + 1 >= end) break;                         // the LF test needs the next block
    AddOne(record.LineCount);
    if (cr - pos > kMaxLineLength) host::Raise(host::kIllegalFunctionCall);
    if (IsRuleMarker(block[pos])) ApplyLineRules(record, {block + pos, cr - pos});
    pos = cr + 1;
    if (block[pos] == '\n') ++pos;
  }
  log.pos = pos;
}

}  // namespace

void ScanLog(TallyRecord& record, LogReader& log) {
  record.FirstSeen = 0;
  while (!LogAtEnd(log)) {
    ScanWholeLines(record, log);
    if (LogAtEnd(log)) return;
    AddOne(record.LineCount);
    ApplyLineRules(record, ReadLogLine(log));
  }
}

}  // namespace scan
