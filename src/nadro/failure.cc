// SPDX-License-Identifier: MIT
#include "nadro/failure.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <new>

#include "console/console.h"
#include "host/errno_numbers.h"
#include "host/signals.h"
#include "nadro/run_state.h"
#include "numtext/numform.h"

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

// The meaning of `detail` depends on the rule: an owner's uid for a foreign link or FIFO, a number
// of links for kHardLinks, and unused for the rest.
std::string RuleText(machine::Rule rule, uint64_t detail) {
  switch (rule) {
    case machine::Rule::kForeignLink: return "a symbolic link owned by uid " + Number(detail) + ", not followed";
    case machine::Rule::kForeignFifo: return "a FIFO owned by uid " + Number(detail) + ", not read";
    case machine::Rule::kFifo: return "a FIFO, not a regular file";
    case machine::Rule::kDevice: return "a device or socket, not a regular file";
    case machine::Rule::kDirectory: return "a directory, not a file";
    case machine::Rule::kHardLinks: return "a file with " + Number(detail) + " hard links, not written through";
    case machine::Rule::kReadOnly: return "read-only: no write permission bit for anyone";
    case machine::Rule::kSameFile: return "the log and the bulletin are one file";
    case machine::Rule::kLocked: return "locked by some other process";
    case machine::Rule::kKeptChanging: return "the entry kept changing while it was opened";
    case machine::Rule::kReparsePoint: return "a reparse point (a link or junction), not followed";
    case machine::Rule::kNone: break;
  }
  return {};
}

}  // namespace

// Takes the most exact reason there is: first a rule that refused the file, then the host's own
// error, then what the number means in this program, and last the general message text. The order
// matters, as a refused file also carries a number whose general text would say less.
std::string ReasonLine(const machine::Error& failure, const FailurePlace& place, bool fatal) {
  std::string why;
  const std::string at_line = " at line " + Number(place.line);
  if (failure.rule != machine::Rule::kNone) {
    why = RuleText(failure.rule, failure.detail);
  } else if (failure.host_error != 0) {
    why = host::HostErrorText(failure.host_error);
  } else if (failure.number == machine::kIllegalFunctionCall && place.scanning) {
    // The same number can come from elsewhere, so it is read as an overlong line only while the
    // log is being scanned.
    why = "a line of more than 32767 bytes" + at_line;
  } else if (failure.number == machine::kOverflow) {
    why = place.scanning ? "an overflow" + at_line : "an overflow: a total too large for the bulletin";
  } else if (failure.number == machine::kTypeMismatch && place.scanning) {
    why = "a figure that is not a whole number of its kind" + at_line;
  } else {
    why = MessageText(failure.number);
    if (place.scanning) why += at_line;
  }
  std::string line = "nadro: error " + Number(static_cast<uint64_t>(failure.number)) + ": ";
  // A name is the user's bytes: none of them may reach a terminal as a control.
  for (char c : place.subject) line += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  if (!place.subject.empty()) line += ": ";
  line += why;
  if (fatal) line += " (fatal)";
  return line + "\n";
}

std::string SignalLine(const char* signal_name, BulletinFate fate) {
  const char* what = fate == BulletinFate::kPartlyWritten  ? "the bulletin was being written and is incomplete"
                     : fate == BulletinFate::kCreatedEmpty ? "no bulletin written"
                                                           : "yesterday's bulletin kept";
  return std::string("nadro: ended by ") + signal_name + "; " + what + "\n";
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
    // EndOfRun may have thrown before it reached either file, so both are closed here directly.
    host::Close(run.log);
    host::Close(run.bulletin_file.file);
  }
}

}  // namespace

machine::Error CurrentFailure() {
  try {
    // Throws the exception being handled once more to sort it by type. It may only be called from
    // inside a catch block; with no exception in flight, a bare throw ends the program.
    throw;
  } catch (const machine::Error& failure) {
    return failure;
  } catch (const std::bad_alloc&) {
    return machine::Error{machine::kOutOfMemory};
  } catch (...) {
    // An exception of an unknown kind becomes kFirstInternal, which sends FailureHandler straight
    // to the fatal report.
    return machine::Error{machine::kFirstInternal};
  }
}

// The one way every failure and every ending signal takes to the end of the
// run. A signal closes the files with no message; a failure gets the
// handler's message, or the fatal report when the handler is running
// already or cannot take its number.
namespace {

// The sysop's line on standard error for `failure`, once per run.
void Report(Run& run, const machine::Error& failure, bool fatal) {
  // The first failure keeps the line. If a second one strikes while the handler runs, the sysop
  // still reads what went wrong first.
  if (!run.pc.stderr_bytes.empty()) return;
  // The line in hand is counted already when a rule refuses it.
  const FailurePlace place{run.subject, run.scanning,
                           std::max<uint64_t>(static_cast<uint64_t>(run.record.line_count), 1)};
  run.pc.stderr_bytes = ReasonLine(failure, place, fatal);
}

BulletinFate FateOf(const Run& run) {
  // `cut` is tested first, because a bulletin created by this run and then cut short counts as
  // incomplete, not as empty.
  if (run.bulletin_file.cut) return BulletinFate::kPartlyWritten;
  return run.bulletin_file.file.created ? BulletinFate::kCreatedEmpty : BulletinFate::kKept;
}

}  // namespace

// Calls itself once at most: the nested call finds the handler running, or a signal, and neither
// of those paths calls it again. The status returned is then that of the second failure.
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
