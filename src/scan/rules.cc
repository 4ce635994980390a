// SPDX-License-Identifier: MIT
#include "scan/rules.h"

#include <algorithm>
#include <cstring>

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

// Whether `line` begins with `prefix`: an equality test, which the compiler
// makes a few loads, not a call.
inline bool BeginsWith(std::string_view line, std::string_view prefix) {
  return line.size() >= prefix.size() && std::memcmp(line.data(), prefix.data(), prefix.size()) == 0;
}

// A result line as the tosser writes it: the marker, a blank, up to 15
// digits, a blank and `rest`. Gives the figure and sets `after` behind
// `rest`, or gives kNotCommon when the line is not one.
inline double PlainResult(std::string_view line, std::string_view rest, size_t& after) {
  if (line.size() < 3 || line[1] != ' ') return kNotCommon;
  size_t k = 2;
  int64_t value = 0;
  const size_t digits_end = std::min<size_t>(line.size(), 2 + 15);
  while (k < digits_end && line[k] >= '0' && line[k] <= '9') value = value * 10 + (line[k++] - '0');
  if (k == 2 || k >= line.size() || line[k] != ' ' || !BeginsWith(line.substr(k + 1), rest)) return kNotCommon;
  after = k + 1 + rest.size();
  return static_cast<double>(value);
}

[[gnu::noinline]] void StartLine(TallyRecord& record, std::string_view line) {
  record.start_stamp.Set(StampOf(line));
  TakeSnapshot(record);
  ResetSession(record);
  if (record.first_seen == 0) {
    record.since_stamp = record.start_stamp;
    record.first_seen = 1;
  }
}

[[gnu::noinline]] void HashLine(TallyRecord& record, std::string_view line) {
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
}

[[gnu::noinline]] void DuplicatesLine(TallyRecord& record, std::string_view line) {
  if (const size_t at = line.find(kDuplicates); at != kNotFound) {
    AddResult(record.total_duplicates, record.session_duplicates, NumberBefore(line, at + 1));
  }
}

// Taken into ApplyLineRules as well: one call less for its other lines.
[[gnu::always_inline]] inline void FullRules(TallyRecord& record, std::string_view line) {
  switch (line.front()) {
    case '-':
      if (BeginsWith(line, kSeparator)) AddOne(record.separator_count);
      return;
    case 'S':
      if (BeginsWith(line, kStart)) return StartLine(record, line);
      if (BeginsWith(line, kStop)) record.stop_stamp.Set(StampOf(line));
      return;
    case '#': return HashLine(record, line);
    case '!': return DuplicatesLine(record, line);
    default: return;
  }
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
    if (const double common = CommonFigure(line.substr(k, p - k)); common != kNotCommon) return common;
  }
  return ParseNumber(TrimBlanks(line.substr(1, p - 1)));
}

void ApplyLineRulesInFull(TallyRecord& record, std::string_view line) {
  if (line.empty()) return;
  FullRules(record, line);
}

void ApplyLineRules(TallyRecord& record, std::string_view line) {
  if (line.empty()) return;
  size_t after = 0;
  switch (line.front()) {
    case '#':
      // The plain form ends with its pattern, or with what is too short to
      // hold another ("# 365 messages were tossed into 5 areas"): there is
      // nothing after it to search.
      if (const double n = PlainResult(line, kMessagesWere, after); n != kNotCommon) {
        const std::string_view end = line.substr(after);
        if (end.starts_with(kTossedEnd) && end.size() - kTossedEnd.size() < kShortestPattern) {
          return AddResult(record.total_tossed, record.session_tossed, n);
        }
        if (end.starts_with(kExtractedEnd) && end.size() - kExtractedEnd.size() < kShortestPattern) {
          return AddResult(record.total_outbound, record.session_outbound, n);
        }
      }
      return HashLine(record, line);
    case '!':
      // The first "duplicate messages" stands right after the figure: what
      // follows it does not count.
      if (const double n = PlainResult(line, kDuplicates, after); n != kNotCommon) {
        return AddResult(record.total_duplicates, record.session_duplicates, n);
      }
      return DuplicatesLine(record, line);
    default: return FullRules(record, line);
  }
}

}  // namespace scan
