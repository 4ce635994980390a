// SPDX-License-Identifier: MIT
// Logs as the tosser writes them, made from a fixed seed, so that every run
// writes the same bytes: for the benchmarks, and for the optimizer's profile.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// The realistic log, one shaped like the tosser's own nights (as
// examples/pv.log: most lines begin with a marker), and three that stress
// one side of the scan each: short lines (about 7 bytes), long lines (about
// 3.8 KB), and a few sessions followed by NULs (the hole a crash leaves).
enum class LogKind { kRealistic, kNights, kShort, kLong, kNul };

// The one mix of generated logs that CI, the optimizer's training run and the
// benchmarks read, each at a scale of its own: a realistic log and one of each
// other kind, the sizes in MiB at scale 1.
struct MixedLog {
  LogKind kind;
  const char* name;  // the file's name in the set's directory
  uint64_t mib;
};
inline constexpr MixedLog kMix[] = {{LogKind::kRealistic, "realistic.log", 12},
                                    {LogKind::kShort, "short.log", 2},
                                    {LogKind::kLong, "long.log", 2},
                                    {LogKind::kNul, "nul.log", 2}};

// Writes `bytes` of `kind` to `path`; exits with a message when it cannot.
void MakeLog(const std::string& path, uint64_t bytes, LogKind kind);

// The kind called `name` ("realistic", "nights", "short", "long", "nul");
// false for none.
bool LogKindNamed(const std::string& name, LogKind& kind);

}  // namespace bench
