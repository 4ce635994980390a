// SPDX-License-Identifier: MIT
// The log scan on arbitrary bytes at an arbitrary block size, against the
// byte-at-a-time reading: the same whole tally record, or the same error
// number at the same line.
#include <cstdint>
#include <string>

#include "check.h"
#include "pc/error.h"
#include "plain_reading.h"
#include "scan/lines.h"

namespace {

struct Outcome {
  scan::TallyRecord record;
  int error = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // The first two bytes choose the block size: 1 to 4096, or the default.
  const size_t choice = (static_cast<size_t>(data[0]) << 8 | data[1]) % 4097;
  const size_t block = choice == 0 ? size_t{1} << 20 : choice;
  // The third chooses the scan path, among those this processor runs.
  auto path = static_cast<scan::ScanPath>(data[2] % 4);
  if (!scan::CanRun(path)) path = scan::BestScanPath();
  const std::string log(reinterpret_cast<const char*>(data + 3), size - 3);
  Outcome got, want;
  try {
    scan::ScanBytes(got.record, log, block, path);
  } catch (const machine::Error& e) {
    got.error = e.number;
  }
  try {
    testutil::PlainScan(want.record, log);
  } catch (const machine::Error& e) {
    want.error = e.number;
  }
  FUZZ_CHECK(got.error == want.error);
  FUZZ_CHECK(got.record.line_count == want.record.line_count);
  FUZZ_CHECK(got.error != 0 || got.record == want.record);
  return 0;
}
