// SPDX-License-Identifier: MIT
// Writes generated logs: one of a kind, or the one mix that CI, the
// optimizer's training run and the benchmarks read, at a scale.
//
//   make_log --mib N --kind realistic|nights|short|long|nul --log PATH
//   make_log --set DIR [--scale N]    realistic.log (12 MiB x N), short.log,
//                                     long.log and nul.log (2 MiB x N each)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "log_maker.h"

int main(int argc, char** argv) {
  uint64_t mib = 0, scale = 1;
  std::string log, set;
  bench::LogKind kind = bench::LogKind::kRealistic;
  bool ok = argc % 2 == 1;
  for (int i = 1; ok && i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--mib") {
      mib = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (option == "--log") {
      log = argv[i + 1];
    } else if (option == "--set") {
      set = argv[i + 1];
    } else if (option == "--scale") {
      scale = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (option != "--kind" || !bench::LogKindNamed(argv[i + 1], kind)) {
      ok = false;
    }
  }
  if (ok && !set.empty() && scale > 0) {
    for (const bench::MixedLog& mixed : bench::kMix)
      bench::MakeLog(set + "/" + mixed.name, (mixed.mib * scale) << 20, mixed.kind);
    return 0;
  }
  if (!ok || mib == 0 || log.empty()) {
    fprintf(stderr,
            "usage: make_log --mib N --kind realistic|nights|short|long|nul --log PATH\n"
            "       make_log --set DIR [--scale N]\n");
    return 2;
  }
  bench::MakeLog(log, mib << 20, kind);
  return 0;
}
