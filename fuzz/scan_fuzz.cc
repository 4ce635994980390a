// SPDX-License-Identifier: MIT
// The log scan on arbitrary bytes at an arbitrary block size, against the
// byte-at-a-time reading: the same whole tally record, or the same error
// number at the same line. The bytes are handed over directly, or written to
// a file in memory and read as a log is read: through mapped windows, or
// through read() blocks.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <iterator>
#include <string>

#include "check.h"
#include "kit/plain_reading.h"
#include "kit/testutil.h"
#include "machine/error.h"
#include "nadro/scan_log.h"
#include "posix/log_reading.h"
#include "scan/lines.h"

namespace {

struct Outcome {
  scan::TallyRecord record;
  int error = 0;
};

enum class Reading { kBytes, kMapped, kRead };

// The log scanned from a file holding it, read as `reading` says, in
// windows of a page or blocks of `block` bytes.
void ScanFromFile(scan::TallyRecord& record, const std::string& log, size_t block, scan::ScanPath path,
                  Reading reading) {
  const int fd = memfd_create("pv.log", 0);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(write(fd, log.data(), log.size()) == static_cast<ssize_t>(log.size()));
  FUZZ_CHECK(lseek(fd, 0, SEEK_SET) == 0);
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  host::LogSource source =
      host::OpenLogSourceOf(fd, block, static_cast<size_t>(sysconf(_SC_PAGESIZE)), reading == Reading::kMapped);
  scan::LineScan lines = scan::MakeLineScan(record, path);
  nadro::ScanLog(source, lines, record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // The first two bytes choose the block size: 1 to 4096, or the default.
  const size_t choice = (static_cast<size_t>(data[0]) << 8 | data[1]) % 4097;
  const size_t block = choice == 0 ? size_t{1} << 20 : choice;
  // The third chooses the scan path, among those this processor runs, and
  // how the bytes are read.
  auto path = scan::kScanPaths[data[2] % std::size(scan::kScanPaths)].path;
  if (!scan::CanRun(path)) path = scan::BestScanPath();
  const auto reading = static_cast<Reading>(data[2] / 5 % 3);
  const std::string log(reinterpret_cast<const char*>(data + 3), size - 3);
  Outcome got, want;
  got.error = testutil::RaisedNumber([&] {
    if (reading == Reading::kBytes || log.empty()) {
      scan::ScanBytes(got.record, log, block, path);
    } else {
      ScanFromFile(got.record, log, block, path, reading);
    }
  });
  want.error = testutil::RaisedNumber([&] { testutil::PlainScan(want.record, log); });
  FUZZ_CHECK(got.error == want.error);
  FUZZ_CHECK(got.record.line_count == want.record.line_count);
  FUZZ_CHECK(got.error != 0 || got.record == want.record);
  return 0;
}
