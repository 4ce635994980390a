// SPDX-License-Identifier: MIT
// The bulletin writer on arbitrary tally records: always 18 lines ended by
// CR LF, the fixed lines as they are, and in every number line nothing but
// the label and a print form.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bulletin/bulletin.h"
#include "check.h"
#include "scan/tally.h"

namespace {

bool PrintForm(std::string_view s) {
  if (s.size() < 3 || (s[0] != ' ' && s[0] != '-') || s.back() != ' ') return false;
  for (char c : s.substr(1, s.size() - 2)) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'E' || c == '+' || c == '-')) return false;
  }
  return true;
}

std::string StampText(FuzzedDataProvider& in) {
  // A stamp comes from a log line: any bytes but CR, NUL and 1Ah.
  std::string s = in.ConsumeRandomLengthString(18);
  for (char& c : s) {
    if (c == '\r' || c == '\0' || c == '\x1a') c = '.';
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  scan::TallyRecord r;
  for (float* f : {&r.total_tossed, &r.total_outbound, &r.total_duplicates, &r.total_netmail, &r.last_tossed,
                   &r.last_outbound, &r.last_duplicates, &r.separator_count}) {
    // Only finite counts reach the bulletin: a sum that overflows is a failure.
    const float value = in.ConsumeFloatingPoint<float>();
    *f = std::isfinite(value) ? value : 0;
  }
  r.last_netmail = in.ConsumeIntegral<int32_t>();
  r.since_stamp = std::string_view(StampText(in));
  r.stop_stamp = std::string_view(StampText(in));
  std::string out;
  bulletin::Bulletin b;
  b.sink = {&out, [](void* self, const char* bytes, size_t n) { static_cast<std::string*>(self)->append(bytes, n); }};
  try {
    bulletin::WriteBulletin(b, r);
    bulletin::FlushBulletin(b);
  } catch (...) {
    return 0;  // a count too large for its line's form is a failure the handler takes
  }
  std::vector<std::string> lines;
  for (size_t at = 0, end; at < out.size(); at = end + 2) {
    end = out.find("\r\n", at);
    FUZZ_CHECK(end != std::string::npos);  // every line ends in CR LF
    lines.push_back(out.substr(at, end - at));
  }
  FUZZ_CHECK(lines.size() == 18 && lines[0] == "@CLS@" && lines[17] == "@PAUSE@");
  for (int i : {4, 5, 6, 7, 8, 11, 12, 13, 14}) {
    const std::string& line = lines[static_cast<size_t>(i)];
    const size_t colon = line.find(": ");
    FUZZ_CHECK(colon != std::string::npos && PrintForm(std::string_view(line).substr(colon + 2)));
  }
  return 0;
}
