// SPDX-License-Identifier: MIT
// Writes a generated log, the one scan_bench --generate writes, without the
// rest of the benchmark (the optimizer's training run uses it).
//
//   make_log --mib N --kind realistic|short|long|nul --log PATH
#include <cstdio>
#include <cstdlib>
#include <string>

#include "log_maker.h"

int main(int argc, char** argv) {
  uint64_t mib = 0;
  std::string log;
  bench::LogKind kind = bench::LogKind::kRealistic;
  bool ok = true;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--mib") {
      mib = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (option == "--log") {
      log = argv[i + 1];
    } else if (option != "--kind" || !bench::LogKindNamed(argv[i + 1], kind)) {
      ok = false;
    }
  }
  if (!ok || argc % 2 == 0 || mib == 0 || log.empty()) {
    fprintf(stderr, "usage: make_log --mib N --kind realistic|short|long|nul --log PATH\n");
    return 2;
  }
  bench::MakeLog(log, mib << 20, kind);
  return 0;
}
