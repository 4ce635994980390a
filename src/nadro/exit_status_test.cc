// SPDX-License-Identifier: MIT
// The manual's EXIT STATUS lists exactly the numbers a run of this host can
// end a failure with: every number the host's error table gives (the whole
// range of its error codes swept, for each kind of access), and the numbers
// of the program's own rules.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "host/error_numbers.h"
#include "machine/error.h"

namespace {

// The numbers the built manual page lists in its EXIT STATUS, each entry's
// tag (".TP" then ".B 53, 64, 68, 76"); 0 and the signals' are not failures'.
std::set<int> ManualNumbers() {
  std::ifstream in(NADRO_MANUAL_PAGE);
  std::stringstream page;
  page << in.rdbuf();
  const std::string text = page.str();
  const size_t from = text.find(".SH \"EXIT STATUS\"");
  const size_t to = text.find("\n.SH ", from + 1);
  std::set<int> numbers;
  const std::string section = text.substr(from, to - from);
  const std::regex tag("\\n\\.TP[^\\n]*\\n\\.B ([0-9][0-9, ]*)\\n");
  for (std::sregex_iterator it(section.begin(), section.end(), tag), end; it != end; ++it) {
    std::stringstream list((*it)[1].str());
    for (std::string n; std::getline(list, n, ',');) numbers.insert(std::stoi(n));
  }
  return numbers;
}

TEST(ExitStatus, TheManualListsEveryNumberARunCanEndWithAndNoOther) {
  ASSERT_NE(std::ifstream(NADRO_MANUAL_PAGE).peek(), EOF) << NADRO_MANUAL_PAGE;
  std::set<int> program = {
      machine::kIllegalFunctionCall,  // a line too long
      machine::kOverflow,
      machine::kOutOfMemory,
      machine::kTypeMismatch,
      machine::kFileNotFound,  // the names' rules
      machine::kBadFileName,
      machine::kDeviceUnavailable,
      machine::kPathNotFound,
      machine::kFileAlreadyOpen,      // the log is the bulletin
      machine::kPermissionDenied,     // held or locked for 5 s
      machine::kPathFileAccessError,  // the refusals
  };
  using host::Access;
  for (int code = 1; code < 20000; ++code) {
    for (Access access : {Access::kOpenRead, Access::kOpenWrite, Access::kReadData, Access::kWriteData}) {
      program.insert(host::ErrorNumberFor(code, access));
    }
  }
  std::set<int> manual = ManualNumbers();
  manual.erase(0);
  for (int ended_from_outside : {129, 130}) manual.erase(ended_from_outside);  // Windows' close and Ctrl+C
  EXPECT_EQ(manual, program) << "the manual's EXIT STATUS and the numbers a run can end a failure with differ";
}

}  // namespace
