// SPDX-License-Identifier: MIT
#include "scan/rules.h"

#include "scan/hash_line.h"
#include "scan/parse_number.h"

namespace scan {

namespace {

constexpr std::string_view kSeparator = "--------------------";
constexpr std::string_view kStart = "Start Time:";
constexpr std::string_view kStop = "Stop Time :";
constexpr std::string_view kDuplicates = "duplicate messages";

std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

void AddResult(float& total, float& session, double n) {
  AddToField(total, n);
  AddToField(session, n);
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
      if (line.starts_with(kSeparator)) AddOne(record.separator_count);
      return;
    case 'S':
      if (line.starts_with(kStart)) {
        record.start_stamp = StampOf(line);
        TakeSnapshot(record);
        ResetSession(record);
        if (record.first_seen == 0) {
          record.since_stamp = record.start_stamp;
          record.first_seen = 1;
        }
      } else if (line.starts_with(kStop)) {
        record.stop_stamp = StampOf(line);
      }
      return;
    case '#': {
      const HashLineFinds finds = FindHashLinePatterns(line);
      if (finds.tossed != kNotFound) {
        AddResult(record.total_tossed, record.session_tossed, NumberBefore(line, finds.tossed + 1));
      }
      if (finds.netmail) {
        AddOne(record.total_netmail);
        AddOne(record.session_netmail);
      }
      if (finds.extracted != kNotFound) {
        AddResult(record.total_outbound, record.session_outbound, NumberBefore(line, finds.extracted + 1));
      }
      return;
    }
    case '!':
      if (const size_t at = line.find(kDuplicates); at != kNotFound) {
        AddResult(record.total_duplicates, record.session_duplicates, NumberBefore(line, at + 1));
      }
      return;
    default:
      return;
  }
}

}  // namespace scan
