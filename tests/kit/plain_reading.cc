// SPDX-License-Identifier: MIT
#include "kit/plain_reading.h"

#include "machine/error.h"
#include "scan/lines.h"
#include "scan/rules.h"

namespace testutil {

std::vector<std::string> PlainLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t i = 0;
  // It steps over NULs but leaves `i` on the byte it returns, so the caller must advance; a 1Ah is
  // never passed.
  auto next = [&]() -> int {  // the next byte, NULs dropped; -1 at the end
    while (i < bytes.size() && bytes[i] == '\0') ++i;
    if (i >= bytes.size() || bytes[i] == '\x1a') return -1;
    return static_cast<unsigned char>(bytes[i]);
  };
  while (next() >= 0) {
    std::string line;
    for (int c; (c = next()) >= 0;) {
      ++i;
      // After a stored LF the CR is kept as text: "A\n\rB\r\n" gives the one line "A\n\rB".
      if (c == '\r' && (line.empty() || line.back() != '\n')) {
        // As next() drops NULs, a LF still pairs with its CR across them.
        if (next() == '\n') ++i;
        break;
      }
      line += static_cast<char>(c);
    }
    lines.push_back(line);
  }
  return lines;
}

void PlainScan(scan::TallyRecord& record, const std::string& bytes) {
  record.first_seen = 0;
  for (const std::string& line : PlainLines(bytes)) {
    scan::AddOne(record.line_count);
    if (line.size() > scan::kMaxLineLength) machine::Raise(machine::kIllegalFunctionCall);
    scan::ApplyLineRulesInFull(record, line);  // the rules with no shortcut
  }
}

}  // namespace testutil
