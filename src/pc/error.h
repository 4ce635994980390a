// SPDX-License-Identifier: MIT
// The one failure type of the program: an error number (the one numbering
// that every module raises), or an ending signal from outside.
#pragma once

#include <cstdint>

namespace machine {

// Error numbers that more than one module raises.
inline constexpr int32_t kIllegalFunctionCall = 5;
inline constexpr int32_t kOverflow = 6;
inline constexpr int32_t kOutOfMemory = 7;
inline constexpr int32_t kTypeMismatch = 13;
inline constexpr int32_t kBadFileNameOrNumber = 52;
inline constexpr int32_t kFileNotFound = 53;
inline constexpr int32_t kFileAlreadyOpen = 55;
inline constexpr int32_t kDeviceIoError = 57;
inline constexpr int32_t kDiskFull = 61;
inline constexpr int32_t kBadFileName = 64;
inline constexpr int32_t kTooManyFiles = 67;
inline constexpr int32_t kDeviceUnavailable = 68;
inline constexpr int32_t kPermissionDenied = 70;
inline constexpr int32_t kDiskNotReady = 71;
inline constexpr int32_t kPathFileAccessError = 75;
inline constexpr int32_t kPathNotFound = 76;
// Internal failures that no handler takes begin here.
inline constexpr int32_t kFirstInternal = 256;

// Which module a failure happened in, for the fatal report.
enum class Module : uint8_t { kNadro, kWindow };

struct Error {
  int32_t number;
  Module module = Module::kNadro;
  uint32_t place = 0;  // where it was raised: the code offset of the raising call
  int signal = 0;      // not 0: an ending signal from outside, which ends the run with no message
};

// An ending signal from outside, carried to the end of the run as a failure.
inline Error SignalFailure(int signal) { return Error{0, Module::kNadro, 0, signal}; }

// Raises `number`: control goes to the failure handler and never returns here.
[[noreturn]] void Raise(int32_t number, Module module = Module::kNadro);

}  // namespace machine
