// SPDX-License-Identifier: MIT
// Logs as the tosser writes them, made from a fixed seed, so that every run
// writes the same bytes: for the benchmarks, and for the optimizer's profile.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// The realistic log, and three that stress one side of the scan each: short
// lines (about 7 bytes), long lines (about 3.8 KB), and a few sessions
// followed by NULs (the hole a crash leaves).
enum class LogKind { kRealistic, kShort, kLong, kNul };

// Writes `bytes` of `kind` to `path`; exits with a message when it cannot.
void MakeLog(const std::string& path, uint64_t bytes, LogKind kind);

// The kind called `name` ("realistic", "short", "long", "nul"); false for
// none.
bool LogKindNamed(const std::string& name, LogKind& kind);

}  // namespace bench
