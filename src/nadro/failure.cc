// SPDX-License-Identifier: MIT
#include "nadro/failure.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <new>

#include "console/console.h"
#include "host/error_numbers.h"
#include "host/files.h"
#include "host/refusal.h"
#include "host/signals.h"
#include "machine/dospath.h"
#include "nadro/run_state.h"
#include "numtext/numform.h"
#include "scan/lines.h"

namespace nadro {

// These five numbers mean that a file could not be named, found or reached. They get the screen
// about path and filename instead of the numbered message.
bool IsCommandLineError(int32_t number) {
  return number == machine::kBadFileNameOrNumber || number == machine::kFileNotFound ||
         number == machine::kPathNotFound || number == machine::kDeviceUnavailable || number == machine::kBadFileName;
}

// A command line error clears the screen first; any other message goes over what is there.
// PrintForm puts a space on both sides of a positive number, hence the two spaces each side in
// "Error  5  has occured".
void WriteFailureMessage(machine::Pc& pc, int32_t number) {
  if (IsCommandLineError(number)) {
    console::ConsoleClear(pc);
    console::ConsoleLine(pc, " ");
    console::ConsoleLine(pc, "              Error on command line!");
    console::ConsoleLine(pc, "     Please check your path and filename........");
    return;
  }
  console::ConsoleText(pc, "Error ");
  console::ConsoleText(pc, numtext::PrintForm(static_cast<int16_t>(number)));
  console::ConsoleLine(pc, " has occured...please check setup.");
}

const char* MessageText(int32_t number) {
  switch (number) {
    case 2: return "Syntax error";
    case 3: return "RETURN without GOSUB";
    case 4: return "Out of DATA";
    case 5: return "Illegal function call";
    case 6: return "Overflow";
    case 7: return "Out of memory";
    case 9: return "Subscript out of range";
    case 10: return "Duplicate definition";
    case 11: return "Division by zero";
    case 13: return "Type mismatch";
    case 14: return "Out of string space";
    case 16: return "String formula too complex";
    case 19: return "No RESUME";
    case 20: return "RESUME without error";
    case 24: return "Device timeout";
    case 25: return "Device fault";
    case 27: return "Out of paper";
    case 39: return "CASE ELSE expected";
    case 40: return "Variable required";
    case 50: return "FIELD overflow";
    case 51: return "Internal error";
    case 52: return "Bad file name or number";
    case 53: return "File not found";
    case 54: return "Bad file mode";
    case 55: return "File already open";
    case 56: return "FIELD statement active";
    case 57: return "Device I/O error";
    case 58: return "File already exists";
    case 59: return "Bad record length";
    case 61: return "Disk full";
    case 62: return "Input past end of file";
    case 63: return "Bad record number";
    case 64: return "Bad file name";
    case 67: return "Too many files";
    case 68: return "Device unavailable";
    case 69: return "Communication-buffer overflow";
    case 70: return "Permission denied";
    case 71: return "Disk not ready";
    case 72: return "Disk-media error";
    case 73: return "Advanced feature unavailable";
    case 74: return "Rename across disks";
    case 75: return "Path/File access error";
    case 76: return "Path not found";
    default: return "Unprintable error";
  }
}

// Prints the place as two halves of four hex digits, so 0x00120345 becomes 0012:0345. The module
// names are padded to eight characters. With `interactive` it only asks for the key and sets
// wait_for_key_at_end; it does not wait itself.
void WriteFatalReport(machine::Pc& pc, const machine::Error& failure, bool interactive) {
  char place[48];
  std::snprintf(place, sizeof place, " at address %04X:%04X", (failure.place >> 16) & 0xFFFF, failure.place & 0xFFFF);
  const char* module = failure.module == machine::Module::kWindow ? "Q4WIND  " : "NADRO   ";
  console::ConsoleLine(pc, "");
  console::ConsoleText(pc, MessageText(failure.number));
  console::ConsoleText(pc, " in module ");
  console::ConsoleText(pc, module);
  console::ConsoleLine(pc, place);
  if (interactive) {
    console::ConsoleLine(pc, "");
    console::ConsoleText(pc, "Hit any key to return to system");
    pc.wait_for_key_at_end = true;
  }
}

namespace {

std::string Number(uint64_t n) {
  // The largest uint64_t has 20 digits, so 24 bytes are always enough and the result of to_chars
  // needs no check.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  return std::string(digits, end);
}

// A uid, with its user's name where there is one: "uid 995 (bbs)".
std::string Owner(uint64_t uid, std::string_view name) {
  std::string owner = "uid " + Number(uid);
  if (!name.empty()) (owner += " (") += std::string(name) + ")";
  return owner;
}

std::string RefusalText(host::Refusal why, uint64_t detail, std::string_view owner_name) {
  using host::Refusal;
  switch (why) {
    case Refusal::kForeignLink:
      return "a symbolic link owned by " + Owner(detail, owner_name) +
             ", not followed: a link to the bulletin must be made by root or by the user running nadro";
    case Refusal::kForeignLogLink:
      return "a symbolic link owned by " + Owner(detail, owner_name) +
             ", not followed: a link to the log must be made by root, by the user running nadro or by the "
             "directory's owner";
    case Refusal::kForeignFifo:
      return "a FIFO owned by " + Owner(detail, owner_name) +
             ", not read: a FIFO as the log must be made by root, by the user running nadro or by the directory's "
             "owner";
    case Refusal::kForeignHardLink:
      return "a file with " + Number(detail) +
             " hard links, one of them perhaps made by another user, not read: read it by its own name";
    case Refusal::kFifo: return "a FIFO, not a regular file";
    case Refusal::kDevice: return "a device or socket, not a regular file";
    case Refusal::kDirectory: return "a directory, not a file";
    case Refusal::kHardLinks: return "a file with " + Number(detail) + " hard links, not written through";
    case Refusal::kReadOnly: return "read-only: no write permission bit for anyone";
    case Refusal::kReadOnlyAttribute: return "read-only: its read-only attribute is set";
    case Refusal::kSameFile: return "the log and the bulletin are one file";
    case Refusal::kLocked:
      return "locked by another process, still after " + Number(host::kHeldWaitMs / 1000) + " s of tries";
    case Refusal::kKeptChanging: return "the entry kept changing while it was opened";
    case Refusal::kReparsePoint: return "a reparse point (a link or junction), not followed";
    case Refusal::kOthersBulletin:
      return "owned by " + Owner(detail, owner_name) +
             ", and the user running nadro may not write it: run nadro as that user, or hand the bulletin over "
             "(chown)";
    case Refusal::kNone: break;
  }
  return {};
}

// A byte as the sysop can type or look for it: printable ASCII quoted, any
// other in hexadecimal.
std::string ByteText(uint64_t byte) {
  if (byte >= 0x21 && byte < 0x7F) return std::string("'") + static_cast<char>(byte) + "'";
  char hex[16];
  std::snprintf(hex, sizeof hex, "the byte %02Xh", static_cast<unsigned>(byte & 0xFF));
  return hex;
}

std::string RuleText(machine::Rule rule, uint64_t detail) {
  switch (rule) {
    case machine::Rule::kNotADosName:
      return "no file of that name exists there (a name that is no DOS name must name a file that exists)";
    case machine::Rule::kDosPathTooLong:
      return "its DOS path would be " + Number(detail) + " bytes, longer than the " + Number(machine::kMaxFullPath) +
             " bytes DOS allows";
    case machine::Rule::kNoSuchDrive:
      return std::string("there is no drive ") + static_cast<char>(detail) + ": on this host";
    case machine::Rule::kNotALogDevice:
      return "a device that reads no log: PIPE:, KYBD: and CONS: read one, from standard input";
    case machine::Rule::kForbiddenCharacter:
      return "a DOS name cannot hold " + ByteText(detail) +
             ": rename the file, or give it on standard input (nadro PIPE: < FILE)";
    case machine::Rule::kDirectoryMissing: return "no such directory, on the way to the file";
    case machine::Rule::kNetworkPath:
      return "a network path names no file on a drive: map a drive letter to the share and name the log by it";
    case machine::Rule::kNetworkWorkingDirectory:
      return "the working directory is a network path, which has no DOS path: run nadro in a folder of a drive "
             "letter (map one to the share)";
    case machine::Rule::kNone: break;
  }
  return {};
}

// `text` with every control shown as '?': C0, DEL, and C1 both as raw bytes
// 80h-9Fh and as UTF-8 (U+0080-U+009F, C2 80-C2 9F; C2 9B is CSI). Other
// UTF-8 stays as it is.
std::string Shown(std::string_view text) {
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char c = byte(0);
    // The length of the well-formed UTF-8 sequence that begins here, 0 when
    // none does: a byte of an ill-formed one is shown on its own, so that
    // none of 80h-9Fh passes inside one.
    size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    // The second byte's range: no overlong form, surrogate or code past U+10FFFF.
    const unsigned low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
    const unsigned high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    for (size_t k = 1; k < length; ++k) {
      if (i + k >= text.size() || (byte(k) & 0xC0) != 0x80 || (k == 1 && (byte(1) < low || byte(1) > high))) length = 0;
    }
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || (c == 0xC2 && length == 2 && byte(1) <= 0x9F)) {
      shown += '?';
      i += c == 0xC2 && length == 2 ? 1 : 0;
    } else if (length > 1) {
      shown.append(text.substr(i, length));
      i += length - 1;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

}  // namespace

std::string ReasonLine(const machine::Error& failure, const FailurePlace& place, bool fatal) {
  std::string why;
  const std::string at_line = " at line " + Number(place.line);
  if (host::RefusalOf(failure) != host::Refusal::kNone) {
    why = RefusalText(host::RefusalOf(failure), failure.detail, failure.owner);
  } else if (failure.rule != machine::Rule::kNone) {
    why = RuleText(failure.rule, failure.detail);
  } else if (failure.host_error != 0) {
    why = host::HostErrorText(failure.host_error);
  } else if (failure.number == machine::kIllegalFunctionCall && place.scanning) {
    why = "a line of more than " + Number(scan::kMaxLineLength) + " bytes" + at_line;
  } else if (failure.number == machine::kOverflow) {
    why = place.scanning ? "an overflow" + at_line : "an overflow: a total too large for the bulletin";
  } else if (failure.number == machine::kTypeMismatch && place.scanning) {
    why = "a count marked as a whole number (with % or &) that has a fraction or is too large for its kind" + at_line;
  } else {
    why = MessageText(failure.number);
    if (place.scanning) why += at_line;
  }
  std::string line = "nadro: error " + Number(static_cast<uint64_t>(failure.number)) + ": ";
  // A name is the user's bytes: none of them may reach a terminal as a control.
  const std::string_view subject = failure.where.empty() ? place.subject : std::string_view(failure.where);
  line += Shown(subject);
  // A subject that ends in a colon (a device, a drive) takes no second one.
  if (!subject.empty()) line += subject.back() == ':' ? " " : ": ";
  line += why;
  if (fatal) line += " (fatal)";
  return line + "\n";
}

std::string FateWords(BulletinFate fate) {
  const char* what = "";
  switch (fate) {
    case BulletinFate::kUntouched: what = "the bulletin left as it was"; break;
    case BulletinFate::kKept: what = "yesterday's bulletin kept"; break;
    case BulletinFate::kNoneWritten: what = "no bulletin written"; break;
    case BulletinFate::kPartlyWritten: what = "the bulletin was being written and is incomplete"; break;
    case BulletinFate::kWritten: what = "today's bulletin written"; break;
  }
  return what;
}

std::string SignalLine(std::string_view signal_name, BulletinFate fate) {
  return SignalLine(signal_name, FateWords(fate));
}

std::string SignalLine(std::string_view signal_name, std::string_view fate_words) {
  return "nadro: ended by " + std::string(signal_name) + "; " + std::string(fate_words) + "\n";
}

// An ending by signal gives 128 plus its number, so signal 2 gives 130. A number outside 1 to 255
// becomes 255, because an exit status has only one byte and 256 would arrive as 0, which means
// success.
int ExitStatusOf(const machine::Error& failure) {
  if (failure.signal != 0) return 128 + failure.signal;
  return failure.number >= 1 && failure.number <= 255 ? failure.number : 255;
}

namespace {

// Closes what is still open when nothing is left to report a failure to:
// whatever goes wrong meanwhile (a failed write, a signal, no memory), the
// files end up closed.
void EndOfRunQuietly(Run& run) {
  try {
    EndOfRun(run);
  } catch (...) {
    host::Close(run.log);
    host::DropOutput(run.bulletin_file);
  }
}

}  // namespace

machine::Error CurrentFailure() {
  try {
    throw;
  } catch (const machine::Error& failure) {
    return failure;
  } catch (const std::bad_alloc&) {
    return machine::Error{.number = machine::kOutOfMemory};
  } catch (...) {
    return machine::Error{.number = machine::kFirstInternal};
  }
}

namespace {

// The sysop's line on standard error for `failure`, once per run: a failure
// met while ending after another is not what the sysop must look at.
void Report(Run& run, const machine::Error& failure, bool fatal) {
  if (!run.pc.stderr_bytes.empty()) return;
  // The line in hand is counted already when a rule refuses it.
  const FailurePlace place{
      .subject = run.subject, .scanning = run.scanning, .line = std::max<uint64_t>(run.lines.lines, 1)};
  run.pc.stderr_bytes = ReasonLine(failure, place, fatal);
}

}  // namespace

BulletinFate FateOf(const Run& run) {
  if (run.bulletin_written) return BulletinFate::kWritten;
  if (run.bulletin_file.in_place && run.bulletin_file.cut) return BulletinFate::kPartlyWritten;
  if (!run.bulletin_opened) return BulletinFate::kUntouched;
  return run.bulletin_file.existed ? BulletinFate::kKept : BulletinFate::kNoneWritten;
}

// The one way every failure and every ending signal takes to the end of the
// run. A signal closes the files with no message; a failure gets the
// handler's message, or the fatal report when the handler is running
// already or cannot take its number.
int FailureHandler(Run& run, const machine::Error& failure) {
  if (failure.signal != 0) {
    EndOfRunQuietly(run);
    // Replaces a line that Report may have left, so a signal that arrives while a failure is being
    // handled has the last word. The fate is read after the files are closed.
    run.pc.stderr_bytes = SignalLine(host::SignalName(failure.signal), FateOf(run));
    return ExitStatusOf(failure);
  }
  if (run.handler == HandlerState::kRunning || failure.number >= machine::kFirstInternal) {
    Report(run, failure, true);
    try {
      WriteFatalReport(run.pc, failure, run.pc.stdin_is_console && run.pc.stdout_is_console);
    } catch (...) {  // nothing is left to report to: the files are still closed
    }
    EndOfRunQuietly(run);
    return ExitStatusOf(failure);
  }
  // Set before anything that can throw, since this is what turns a failure inside the handler into
  // the fatal report instead of another round.
  run.handler = HandlerState::kRunning;
  Report(run, failure, false);
  try {
    ShowProgress(run);  // the message goes over the screen as the scan left it
    WriteFailureMessage(run.pc, failure.number);
    // Stays inside the try, so an error while the files are being finished is reported as fatal
    // and not lost.
    EndOfRun(run);
  } catch (...) {
    return FailureHandler(run, CurrentFailure());
  }
  return ExitStatusOf(failure);
}

}  // namespace nadro
