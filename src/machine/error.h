// SPDX-License-Identifier: MIT
// The one failure type of the program: an error number (the one numbering
// that every module raises), or an ending signal from outside.
#pragma once

#include <cstdint>
#include <string>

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

// The rules of DOS name making that refuse a name which names no entry.
enum class Rule : uint8_t {
  kNone,
  kNotADosName,              // a name that names no entry and has no DOS shape
  kDosPathTooLong,           // a name that names no entry, whose DOS full path is longer than 129 bytes
  kNetworkPath,              // a name that begins with two slashes or backslashes: a network path, on no drive
  kNetworkWorkingDirectory,  // the working directory is a network path: no DOS path can be made from it
  kNoSuchDrive,              // a drive letter that names no drive (the letter)
  kNotALogDevice,            // a device name that reads no log
  kForbiddenCharacter,       // a byte no DOS name may hold (the byte)
  kDirectoryMissing,         // a directory on the way that does not exist (where: it)
};

// Why a host refused a file beyond what its error code says: the rules that
// keep the run from writing through what someone else planted, or from
// reading what it must not. The host raises them (host/refusal.h); the
// sysop's line says them in words.
enum class Refusal : uint8_t {
  kNone,
  kForeignLink,        // a symbolic link to the bulletin owned by someone the run may not trust (its uid)
  kForeignLogLink,     // the same on the way to the log
  kForeignFifo,        // a FIFO as the log, owned by such a user (its uid)
  kFifo,               // a FIFO where a regular file must be
  kDevice,             // a device or socket where a regular file must be
  kDirectory,          // a directory where a file must be
  kHardLinks,          // a bulletin with more than one hard link (the count)
  kForeignHardLink,    // a log with a second name someone the run may not trust may have made (the count)
  kReadOnly,           // a bulletin with no write permission bit for anyone
  kReadOnlyAttribute,  // a bulletin with the read-only attribute
  kSameFile,           // the log and the bulletin are one file
  kLocked,             // another process holds the file, still after 5 s of tries
  kKeptChanging,       // the entry kept changing while it was opened
  kReparsePoint,       // a reparse point (link, junction, mount point) where a file must be
  kOthersBulletin,     // a bulletin of another user's that the run's user may not write (its uid)
};

struct Error {
  int32_t number = 0;
  Module module = Module::kNadro;
  uint32_t place = 0;  // where it was raised: the code offset of the raising call
  int signal = 0;      // not 0: an ending signal from outside, which ends the run with no message
  int host_error = 0;  // the host's own error code behind the number, 0 when there is none
  Rule rule = Rule::kNone;
  // A refusal of the host's own, beyond its error code; what it names (a uid,
  // a count), and the user name that goes with a uid where the host has one.
  Refusal refusal = Refusal::kNone;
  uint64_t detail = 0;
  std::string owner = {};
  // What the sysop must look at when it is not the file in hand: the link
  // refused on the way, the entry as it was found.
  std::string where = {};
};

// An ending signal from outside, carried to the end of the run as a failure.
inline Error SignalFailure(int signal) { return Error{.number = 0, .signal = signal}; }

// Raises `number`: control goes to the failure handler and never returns here.
[[noreturn]] void Raise(int32_t number, Module module = Module::kNadro);

// Raises `number` with what the host saw: its error code, or the rule that
// refused the name, with what the rule names (a drive letter, a byte, a
// length).
[[noreturn]] void RaiseWhy(int32_t number, int host_error, Rule rule = Rule::kNone, uint64_t detail = 0);

// Raises `failure` as the caller made it, with the place of the call.
[[noreturn]] void RaiseFailure(Error failure);

}  // namespace machine
