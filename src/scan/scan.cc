#include "scan/scan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

// NADRO_PORTABLE builds the plain loop and the software sum on any host, so
// that the paths other processors take are compiled and tested here too.
#if defined(__x86_64__) && defined(__SSE2__) && !defined(NADRO_PORTABLE)
#define NADRO_X86 1
#include <immintrin.h>
#endif

#include "pc/error.h"
#include "host/files.h"
#include "host/logmap.h"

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

// Which of a chunk's 64 bytes are CRs, and which are NUL or 1Ah.
struct Masks {
  uint64_t cr;
  uint64_t rare;
};

constexpr bool IsRare(char c) { return c == '\0' || c == kCtrlZ; }

inline Masks PortableMasks(const char* p) {
  Masks m{0, 0};
  for (size_t i = 0; i < kChunk; ++i) {
    m.cr |= static_cast<uint64_t>(p[i] == '\r') << i;
    m.rare |= static_cast<uint64_t>(IsRare(p[i])) << i;
  }
  return m;
}

#if defined(NADRO_X86)
// NUL and 1Ah are rare: one OR-ed compare tells whether the chunk has any.
[[gnu::always_inline]] inline Masks Sse2Masks(const char* p) {
  const __m128i cr = _mm_set1_epi8('\r'), nul = _mm_setzero_si128(), eof = _mm_set1_epi8(kCtrlZ);
  Masks m{0, 0};
  for (int i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    m.cr |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)))) << (16 * i);
    const __m128i rare = _mm_or_si128(_mm_cmpeq_epi8(bytes, nul), _mm_cmpeq_epi8(bytes, eof));
    m.rare |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(rare))) << (16 * i);
  }
  return m;
}

[[gnu::always_inline, gnu::target("avx2")]] inline uint64_t Avx2Bits(__m256i v) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(v)));
}

[[gnu::always_inline, gnu::target("avx2")]] inline Masks Avx2Masks(const char* p) {
  const __m256i cr = _mm256_set1_epi8('\r'), nul = _mm256_setzero_si256(), eof = _mm256_set1_epi8(kCtrlZ);
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  Masks m{Avx2Bits(_mm256_cmpeq_epi8(a, cr)) | Avx2Bits(_mm256_cmpeq_epi8(b, cr)) << 32, 0};
  const __m256i rare_a = _mm256_or_si256(_mm256_cmpeq_epi8(a, nul), _mm256_cmpeq_epi8(a, eof));
  const __m256i rare_b = _mm256_or_si256(_mm256_cmpeq_epi8(b, nul), _mm256_cmpeq_epi8(b, eof));
  const __m256i rare = _mm256_or_si256(rare_a, rare_b);
  if (!_mm256_testz_si256(rare, rare)) m.rare = Avx2Bits(rare_a) | Avx2Bits(rare_b) << 32;
  return m;
}
#endif

// Only lines that begin with one of these can match a line rule.
constexpr auto kRuleMarker = [] {
  std::array<bool, 256> marker{};
  for (char c : {'-', 'S', '#', '!'}) marker[static_cast<uint8_t>(c)] = true;
  return marker;
}();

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

// Page-aligned like the page cache it is read from: the kernel copies into a
// destination of another alignment at half the speed. It has room for the
// whole chunks the fast search reads.
constexpr size_t kPage = 4096;

// Through operator new, so that a failure takes the same way as every other
// allocation's (the reserve, then bad_alloc).
char* NewBlock(size_t block_size) {
  const size_t size = (block_size + kChunk + kPage - 1) / kPage * kPage;
  char* block = static_cast<char*>(::operator new(size, std::align_val_t{kPage}));
  std::memset(block, 0, size);
  return block;
}

char* Block(LogReader& log) {
  if (!log.block) log.block.reset(NewBlock(log.block_size));
  return log.block.get();
}

// The next window of a mapped file; 0 at its end. When the window cannot be
// mapped, the file is read from there on instead (-1).
ssize_t NextWindow(LogReader& log) {
  log.window.reset();
  const off_t size = host::FileSize(log.fd);
  if (size >= 0 && log.offset >= size) return 0;  // as read() finds the end: at the size of now
  if (size > log.offset) {
    const size_t length = std::min(log.window_size, static_cast<size_t>(size - log.offset));
    const host::Window w = host::MapWindow(log.fd, log.offset, length);
    if (w.data != nullptr) {
      log.window = std::unique_ptr<char, WindowUnmapper>(w.data, WindowUnmapper{w.length});
      log.data = w.data;
      log.offset += static_cast<off_t>(length);
      return static_cast<ssize_t>(length);
    }
  }
  log.mapped = false;
  if (lseek(log.fd, log.offset, SEEK_SET) < 0) machine::Raise(host::ErrorNumberFor(errno, host::Access::kReadData));
  return -1;
}

// Makes the source's next bytes the current block's; 0 at the end.
size_t NextBlock(LogReader& log) {
  if (log.fd < 0) {
    log.data = Block(log);
    const size_t n = std::min(log.block_size, log.memory.size());
    std::memcpy(log.data, log.memory.data(), n);
    log.memory.remove_prefix(n);
    return n;
  }
  if (log.before_read.call != nullptr) log.before_read.call(log.before_read.context, log.fd);
  if (log.mapped) {
    const ssize_t n = NextWindow(log);
    if (n >= 0) return static_cast<size_t>(n);
  }
  log.data = Block(log);
  return host::ReadLog(log.fd, log.data, log.block_size);
}

// Deals with the NUL and 1Ah bytes of the current block from `at` on, where
// the first of them stands: NULs are taken out (the rest moves up), and a 1Ah
// ends the log. Everything from `at` to the block's end is clean afterwards.
void CleanFrom(LogReader& log, size_t at) {
  if (log.window) host::MakeWritable({log.window.get(), log.window.get_deleter().length});
  char* block = log.data;
  size_t n = log.end;
  if (auto* nul = static_cast<char*>(std::memchr(block + at, '\0', n - at))) n = RemoveNuls(block, nul, n);
  if (auto* eof = static_cast<char*>(std::memchr(block + at, kCtrlZ, n - at))) {
    n = static_cast<size_t>(eof - block);
    log.source_done = true;
  }
  log.end = n;
}

// Cleans what a line read from `from` can use: its longest length, its CR
// and the byte after that.
void CleanAhead(LogReader& log, size_t from) {
  const size_t to = std::min(log.end, from + kMaxLineLength + 2);
  const char* block = log.data;
  const void* nul = std::memchr(block + from, '\0', to - from);
  const void* eof = std::memchr(block + from, kCtrlZ, to - from);
  if (nul == nullptr && eof == nullptr) return;
  const char* first = static_cast<const char*>(nul == nullptr ? eof : eof == nullptr ? nul : std::min(nul, eof));
  CleanFrom(log, static_cast<size_t>(first - block));
}

// Makes the next block current; false when the log has no byte left.
bool Refill(LogReader& log) {
  while (!log.source_done) {
    const size_t n = NextBlock(log);
    if (n == 0) {
      log.source_done = true;
      break;
    }
    log.pos = 0;
    log.end = n;
    if (log.skip_lf) {
      // The LF that pairs with the last block's CR may stand behind NULs.
      if (IsRare(log.data[0])) CleanFrom(log, 0);
      if (log.end > 0) {
        log.skip_lf = false;
        if (log.data[0] == '\n') log.pos = 1;
      }
    }
    if (log.pos < log.end) return true;
  }
  log.pos = log.end = 0;
  return false;
}

// The integer line count of the scan, and storing it as LineCount, which
// stops growing at 16777216 as a single does.
inline uint32_t LinesOf(const TallyRecord& record) { return static_cast<uint32_t>(record.LineCount); }

inline void StoreLines(TallyRecord& record, uint32_t lines) {
  record.LineCount = lines >= 16777216u ? 16777216.0f : static_cast<float>(lines);
}

// The chunk at `at`; the last one of a block is copied into `tail` and filled
// with bytes that are none of those the scan looks for, so nothing is read
// beyond the block.
inline const char* ChunkAt(const char* data, size_t at, size_t end, char* tail) {
  if (end - at >= kChunk) return data + at;
  std::memcpy(tail, data + at, end - at);
  std::memset(tail + (end - at), 'x', kChunk - (end - at));
  return tail;
}

void AppendToLine(LogReader& log, const char* from, size_t length) {
  if (log.line.size() + length > kMaxLineLength) machine::Raise(machine::kIllegalFunctionCall);
  log.line.append(from, length);
}

void AddResult(float& total, float& session, double n) {
  AddToField(total, n);
  AddToField(session, n);
}

LogReader NewReader(size_t block_size) {
  LogReader log;
  log.block_size = block_size;
  log.line.reserve(256);
  log.path = BestScanPath();
  return log;
}

}  // namespace

void BlockDeleter::operator()(char* block) const { ::operator delete(block, std::align_val_t{kPage}); }

void WindowUnmapper::operator()(char* data) const {
  host::Window window{data, length};
  host::UnmapWindow(window);
}

LogReader MakeFileReader(int fd, size_t block_size, bool map) {
  LogReader log = NewReader(block_size);
  log.fd = fd;
  struct stat st;
  // A regular file whose size reads as 0 may still hold bytes (/proc, /sys):
  // only read() finds its real end.
  log.mapped = map && host::MappingAllowed() && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
  // Mapping goes on from where the descriptor stands (a log on standard input may have been read into).
  if (log.mapped) log.offset = std::max<off_t>(lseek(fd, 0, SEEK_CUR), 0);
  return log;
}

LogReader MakeMemoryReader(std::string_view bytes, size_t block_size) {
  LogReader log = NewReader(block_size);
  log.memory = bytes;
  return log;
}

bool LogAtEnd(LogReader& log) {
  for (;;) {
    if (log.pos < log.end) {
      if (!IsRare(log.data[log.pos])) return false;
      CleanFrom(log, log.pos);
    } else if (!Refill(log)) {
      return true;
    }
  }
}

std::string_view ReadLogLine(LogReader& log) {
  log.line.clear();
  for (;;) {
    if (log.pos >= log.end && !Refill(log)) return log.line;  // the end of the log ends the line
    CleanAhead(log, log.pos);
    const char* block = log.data;
    const char* start = block + log.pos;
    // No line can reach beyond this: what lies there is not cleaned yet.
    const char* stop = block + std::min(log.end, log.pos + kMaxLineLength + 2);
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
      log.pos = static_cast<size_t>(stop - block);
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
      if (length > kMaxLineLength) machine::Raise(machine::kIllegalFunctionCall);
      return {start, length};
    }
    AppendToLine(log, start, length);
    return log.line;
  }
}

namespace {

constexpr size_t kNotFound = std::string_view::npos;

// Where a line's first "messages were tossed" and "messages were extracted"
// begin, and whether it holds "Imported NETMAIL".
struct HashLineFinds {
  size_t tossed = kNotFound;
  size_t extracted = kNotFound;
  bool netmail = false;
};

// One pass over the line's 'm' and 'I' bytes, where the three patterns
// begin (a search per pattern would go over the line three times).
HashLineFinds FindHashLinePatterns(std::string_view line) {
  HashLineFinds finds;
  // True when everything is found.
  auto look_at = [&](size_t at) {
    const std::string_view rest = line.substr(at);
    if (rest[0] == 'm') {
      if ((finds.tossed == kNotFound || finds.extracted == kNotFound) && rest.starts_with(kMessagesWere)) {
        const std::string_view end = rest.substr(kMessagesWere.size());
        if (finds.tossed == kNotFound && end.starts_with(kTossedEnd)) finds.tossed = at;
        if (finds.extracted == kNotFound && end.starts_with(kExtractedEnd)) finds.extracted = at;
      }
    } else if (!finds.netmail && rest.starts_with(kNetmail)) {
      finds.netmail = true;
    }
    return finds.tossed != kNotFound && finds.extracted != kNotFound && finds.netmail;
  };
  // No pattern is shorter than kNetmail: none begins after this.
  static_assert(kNetmail.size() <= kMessagesWere.size() + kTossedEnd.size());
  if (line.size() < kNetmail.size()) return finds;
  const size_t last = line.size() - kNetmail.size();
  const char* text = line.data();
#if defined(NADRO_X86)
  const __m128i m = _mm_set1_epi8('m'), capital_i = _mm_set1_epi8('I');
  for (size_t at = 0; at <= last; at += 16) {  // the 16 bytes loaded lie in the line
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    uint32_t starts = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, m), _mm_cmpeq_epi8(bytes, capital_i))));
    if (last - at < 15) starts &= (2u << (last - at)) - 1;
    for (; starts != 0; starts &= starts - 1) {
      if (look_at(at + static_cast<unsigned>(std::countr_zero(starts)))) return finds;
    }
  }
#else
  for (size_t at = 0; at <= last; ++at) {
    if ((text[at] == 'm' || text[at] == 'I') && look_at(at)) return finds;
  }
#endif
  return finds;
}

}  // namespace

std::string_view StampOf(std::string_view line) {
  if (line.size() < 13) return {};
  return TrimBlanks(line.substr(12, 18));
}

double NumberBefore(std::string_view line, size_t p) {
  // The common figure is read as it stands, with no trimming (the blanks
  // after it do not change it); anything else takes the full reading.
  if (p >= 2 && p <= line.size()) {
    size_t k = 1;
    while (k < p && line[k] == ' ') ++k;
    if (const auto common = CommonFigure(line.substr(k, p - k))) return *common;
  }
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
      const HashLineFinds finds = FindHashLinePatterns(line);
      if (finds.tossed != kNotFound) {
        AddResult(record.TotalTossed, record.SessionTossed, NumberBefore(line, finds.tossed + 1));
      }
      if (finds.netmail) {
        AddOne(record.TotalNetmail);
        AddOne(record.SessionNetmail);
      }
      if (finds.extracted != kNotFound) {
        AddResult(record.TotalOutbound, record.SessionOutbound, NumberBefore(line, finds.extracted + 1));
      }
      return;
    }
    case '!':
      if (const size_t at = line.find(kDuplicates); at != kNotFound) {
        AddResult(record.TotalDuplicates, record.SessionDuplicates, NumberBefore(line, at + 1));
      }
      return;
    default:
      return;
  }
}

namespace {

#define SCAN_FUNCTION ScanWholeLinesPortable
#define SCAN_TARGET
#define SCAN_MASKS PortableMasks
#include "scan/scan_lines.inc"
#undef SCAN_FUNCTION
#undef SCAN_TARGET
#undef SCAN_MASKS

#if defined(NADRO_X86)
#define SCAN_FUNCTION ScanWholeLinesSse2
#define SCAN_TARGET
#define SCAN_MASKS Sse2Masks
#include "scan/scan_lines.inc"
#undef SCAN_FUNCTION
#undef SCAN_TARGET
#undef SCAN_MASKS

#define SCAN_FUNCTION ScanWholeLinesAvx2
#define SCAN_TARGET [[gnu::target("avx2,bmi")]]
#define SCAN_MASKS Avx2Masks
#include "scan/scan_lines.inc"
#undef SCAN_FUNCTION
#undef SCAN_TARGET
#undef SCAN_MASKS
#endif

void ScanWholeLines(TallyRecord& record, LogReader& log) {
  switch (log.path) {
#if defined(NADRO_X86)
    case ScanPath::kAvx2: return ScanWholeLinesAvx2(record, log);
    case ScanPath::kSse2: return ScanWholeLinesSse2(record, log);
#endif
    default: return ScanWholeLinesPortable(record, log);
  }
}

}  // namespace

bool CanRun(ScanPath path) {
  switch (path) {
    case ScanPath::kPortable: return true;
#if defined(NADRO_X86)
    case ScanPath::kSse2: return true;
    case ScanPath::kAvx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
#endif
    default: return false;
  }
}

ScanPath BestScanPath() {
  if (CanRun(ScanPath::kAvx2)) return ScanPath::kAvx2;
  if (CanRun(ScanPath::kSse2)) return ScanPath::kSse2;
  return ScanPath::kPortable;
}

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
