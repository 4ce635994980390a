// SPDX-License-Identifier: MIT
#include "nadro/failure.h"

#include <cstdio>

#include "bulletin/numform.h"
#include "console/console.h"

namespace nadro {

bool IsCommandLineError(int32_t number) {
  return number == 52 || number == 53 || number == 76 || number == 68 || number == 64;
}

void WriteFailureMessage(machine::Pc& pc, int32_t number) {
  if (IsCommandLineError(number)) {
    console::ConsoleClear(pc);
    console::ConsoleLine(pc, " ");
    console::ConsoleLine(pc, "              Error on command line!");
    console::ConsoleLine(pc, "     Please check your path and filename........");
    return;
  }
  console::ConsoleText(pc, "Error ");
  console::ConsoleText(pc, bulletin::PrintForm(static_cast<int16_t>(number)));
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

void WriteFatalReport(machine::Pc& pc, const machine::Error& failure, bool interactive) {
  char place[48];
  std::snprintf(place, sizeof place, " at address %04X:%04X", (failure.place >> 16) & 0xFFFF,
                failure.place & 0xFFFF);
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

int ExitStatusOf(const machine::Error& failure) {
  if (failure.signal != 0) return 128 + failure.signal;
  return failure.number >= 1 && failure.number <= 255 ? failure.number : 255;
}

}  // namespace nadro
