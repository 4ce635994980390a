// SPDX-License-Identifier: MIT
#include "log_maker.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kit/random.h"

namespace bench {

namespace {

// The tests' generator, so every run writes the same log.
struct Random {
  // The seed is a member initializer, so each MakeLog call starts the same sequence again and
  // earlier calls can't change what a later one writes.
  testutil::Random xorshift{0x9E3779B97F4A7C15ull};
  // Drops the low 16 bits of the generator's number and keeps the 32 bits above them.
  uint32_t Next() { return static_cast<uint32_t>(xorshift.Next() >> 16); }
  // Gives 0 to n - 1; n must not be zero, since it is the divisor.
  uint32_t Below(uint32_t n) { return Next() % n; }
};

// Both session writers pick a name with Below(8), so a change in the number of names must be made
// there too.
const char* const kAreas[] = {"NETNEWS",        "NET_DEV",     "SYSOPS",    "ECHO_CHAT",
                              "LOCAL.ANNOUNCE", "PROGRAMMING", "HAM_RADIO", "COOKING"};

// Appends one mail session as the tosser writes it.
void AppendSession(std::string& out, Random& rng, int day) {
  // snprintf returns the length the full text needs, and put appends that many bytes from this
  // buffer, so every formatted line must stay under 160 bytes.
  char line[160];
  auto put = [&](int n) { out.append(line, static_cast<size_t>(n)); };
  const int hour = static_cast<int>(rng.Below(24)), minute = static_cast<int>(rng.Below(60));
  out += "----------------------------------------\r\n";
  // The remainder keeps the day of the month within 1 to 28 however far day runs: 27 gives 28, 28
  // gives 01 again.
  put(snprintf(line, sizeof line, "Start Time: %02d-Dec-26 %02d:%02d:%02d\r\n", day % 28 + 1, hour, minute,
               static_cast<int>(rng.Below(60))));
  out += "Palvane 2.4 - scanning inbound C:\\MAIL\\IN\r\n";
  // Between 0 and 3 packets; with none, the tossed, netmail and duplicate lines below are left out
  // as well.
  const int packets = static_cast<int>(rng.Below(4));
  for (int p = 0; p < packets; ++p) {
    put(snprintf(line, sizeof line, "Unpacking %08X.BN%d from peer %u (%u bytes)\r\n", rng.Next(), p, rng.Below(400),
                 rng.Below(90000)));
    const int areas = 2 + static_cast<int>(rng.Below(30));
    for (int a = 0; a < areas; ++a) {
      put(snprintf(line, sizeof line, "Area %s: %u new, %u forwarded to peer %u\r\n", kAreas[rng.Below(8)],
                   rng.Below(40), rng.Below(40), rng.Below(400)));
    }
  }
  if (packets > 0) {
    put(snprintf(line, sizeof line, "# %u messages were tossed into %u areas\r\n", rng.Below(500), 1 + rng.Below(30)));
    for (uint32_t n = rng.Below(3); n > 0; --n) {
      put(snprintf(line, sizeof line, "#Imported NETMAIL from peer %u for Sysop\r\n", rng.Below(400)));
    }
    put(snprintf(line, sizeof line, "! %u duplicate messages were moved to BADMAIL\r\n", rng.Below(5)));
  }
  out += "Scanning outbound areas\r\n";
  put(snprintf(line, sizeof line, "# %u messages were extracted\r\n", rng.Below(50)));
  put(snprintf(line, sizeof line, "Stop Time : %02d-Dec-26 %02d:%02d:%02d\r\n", day % 28 + 1, hour, (minute + 1) % 60,
               static_cast<int>(rng.Below(60))));
  out += "----------------------------------------\r\n\r\n";
}

// Appends one night as the tosser's own log shows it (examples/pv.log):
// separators and stamps, a bundle or two unpacked into a few areas (or no
// mail), what was tossed, imported and trashed, what was extracted and
// packed; most of its lines begin with a marker, about 31 bytes a line.
void AppendNight(std::string& out, Random& rng, int day) {
  char line[160];
  auto put = [&](int n) { out.append(line, static_cast<size_t>(n)); };
  const int second = static_cast<int>(rng.Below(10));
  out += "----------------------------------------\r\n";
  put(snprintf(line, sizeof line, "Start Time: %02d-Dec-26 02:00:%02d\r\n", day % 28 + 1, second));
  out += "Palvane 2.4 - scanning inbound C:\\MAIL\\IN\r\n";
  const int bundles = static_cast<int>(rng.Below(3));
  if (bundles == 0) out += "No inbound mail\r\n";
  for (int b = 0; b < bundles; ++b) {
    // From 1000 to 40999, so the thousands group is never zero; 12045 prints as "12,045", and %03u
    // keeps the zero after the comma.
    const uint32_t bytes = 1000 + rng.Below(40000);
    put(snprintf(line, sizeof line, "Unpacking %08X.BN%d from peer %u (%u,%03u bytes)\r\n", rng.Next() & 0xFFFFF, b,
                 1 + rng.Below(9), bytes / 1000, bytes % 1000));
    for (uint32_t a = 1 + rng.Below(4); a > 0; --a) {
      put(snprintf(line, sizeof line, "Area %s: %u new\r\n", kAreas[rng.Below(8)], 1 + rng.Below(20)));
    }
  }
  if (bundles > 0) {
    put(snprintf(line, sizeof line, "# %u messages were tossed\r\n", 1 + rng.Below(60)));
    for (uint32_t n = rng.Below(3); n > 0; --n) {
      put(snprintf(line, sizeof line, "#Imported NETMAIL from peer %u for Sysop\r\n", 1 + rng.Below(9)));
    }
    put(snprintf(line, sizeof line, "! %u duplicate messages were moved to BADMAIL\r\n", rng.Below(4)));
  }
  out += "Scanning outbound areas\r\n";
  const uint32_t extracted = rng.Below(12);
  put(snprintf(line, sizeof line, "# %u messages were extracted\r\n", extracted));
  // Repeats the extracted count, so the two lines agree, and is left out when nothing was
  // extracted.
  if (extracted > 0) put(snprintf(line, sizeof line, "Packing %u messages for peer %u\r\n", extracted, 5u));
  // The minute is a single digit from 1 to 3 behind a literal 0, which puts the stop after the
  // 02:00 start.
  put(snprintf(line, sizeof line, "Stop Time : %02d-Dec-26 02:0%u:%02d\r\n", day % 28 + 1, 1 + rng.Below(3),
               static_cast<int>(rng.Below(60))));
  out += "----------------------------------------\r\n\r\n";
}

// About 1 MiB of `kind`'s lines.
void AppendLines(std::string& out, Random& rng, int day, LogKind kind) {
  switch (kind) {
    case LogKind::kRealistic:
      while (out.size() < (1u << 20)) AppendSession(out, rng, day);
      return;
    // day is this function's own copy: each night here gets the next date, while MakeLog's counter
    // moves by one per chunk.
    case LogKind::kNights:
      while (out.size() < (1u << 20)) AppendNight(out, rng, day++);
      return;
    case LogKind::kShort:  // lines of about 7 bytes, a result line now and then
      while (out.size() < (1u << 20)) {
        // "ok 42" with its CR LF is 7 bytes and "ok 7" is 6; about one line in 500 is a result
        // line.
        out += rng.Below(500) == 0 ? "# 1 messages were tossed\r\n" : "ok " + std::to_string(rng.Below(100)) + "\r\n";
      }
      return;
    case LogKind::kLong:  // lines of about 3.8 KB
      while (out.size() < (1u << 20)) {
        out += rng.Below(10) == 0 ? "# 2 messages were tossed\r\n" : "Area " + std::string(3800, 'x') + "\r\n";
      }
      return;
    // MakeLog deals with this kind before its loop; an empty chunk there would never advance the
    // written count.
    case LogKind::kNul: return;
  }
}

}  // namespace

// Builds the log in chunks of about 1 MiB, so memory use doesn't grow with the size asked for.
void MakeLog(const std::string& path, uint64_t bytes, LogKind kind) {
  // Binary mode keeps the CR LF pairs as they are on hosts that translate line ends.
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) {
    perror(path.c_str());
    exit(1);
  }
  Random rng;
  std::string chunk;
  uint64_t written = 0;
  if (kind == LogKind::kNul) {
    // A few sessions, then a tail of NULs (the hole a crash leaves).
    AppendSession(chunk, rng, 0);
    fwrite(chunk.data(), 1, chunk.size(), f);
    // Closing first flushes the session to the file, so the resize below works on its real length
    // and extends it with zero bytes.
    fclose(f);
    std::error_code error;
    std::filesystem::resize_file(path, bytes, error);  // 64-bit on every host (mingw's truncate() is not)
    if (error) std::fprintf(stderr, "%s: %s\n", path.c_str(), error.message().c_str());
    return;
  }
  for (int day = 0; written < bytes; ++day) {
    // AppendLines stops once the string reaches 1 MiB, so without this a second call would add
    // nothing and the first chunk would be repeated.
    chunk.clear();
    AppendLines(chunk, rng, day, kind);
    // Cuts the last chunk so the file gets the size asked for, even in the middle of a line: for
    // 2097152 bytes, a first chunk of 1048700 leaves 1048452 for the second.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), bytes - written));
    fwrite(chunk.data(), 1, n, f);
    written += n;
  }
  fclose(f);
}

// Matches whole names, case included, and leaves kind untouched on false, so a caller's default
// survives.
bool LogKindNamed(const std::string& name, LogKind& kind) {
  if (name == "realistic") {
    kind = LogKind::kRealistic;
  } else if (name == "nights") {
    kind = LogKind::kNights;
  } else if (name == "short") {
    kind = LogKind::kShort;
  } else if (name == "long") {
    kind = LogKind::kLong;
  } else if (name == "nul") {
    kind = LogKind::kNul;
  } else {
    return false;
  }
  return true;
}

}  // namespace bench
