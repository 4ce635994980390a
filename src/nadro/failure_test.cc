// SPDX-License-Identifier: MIT
#include "nadro/failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "host/error_numbers.h"
#include "host/refusal.h"
#include "kit/testutil.h"
#include "nadro/choreography.h"
#include "nadro/run.h"
#include "nadro/run_state.h"

namespace nadro {
namespace {

using testutil::Padded;
using testutil::PcWithCursor;
using testutil::RowText;

// Every number of the command-line group must give the same screen. Since the message starts at
// row 1 after the clearing, the cursor's starting place has no effect.
TEST(FailureMessage, CommandLineNumbersClearTheScreenAndLeaveThreeRows) {
  for (int32_t number : {52, 53, 64, 68, 76}) {
    // A full screen and a cursor far from the top make a missing clear show up as leftover '#'
    // cells.
    machine::Pc pc = PcWithCursor(17, 33, '#', 0x4B);
    WriteFailureMessage(pc, number);
    EXPECT_EQ(RowText(pc, 1), Padded("")) << number;
    EXPECT_EQ(RowText(pc, 2), Padded("              Error on command line!"));
    EXPECT_EQ(RowText(pc, 3), Padded("     Please check your path and filename........"));
    for (int row = 4; row <= 25; ++row) EXPECT_EQ(RowText(pc, row), Padded("")) << row;
    EXPECT_EQ(pc.cursor_row, 4);
    EXPECT_EQ(pc.cursor_col, 1);
  }
}

TEST(FailureMessage, OtherNumbersWriteTheNumberedLineAtTheCursor) {
  machine::Pc pc = PcWithCursor(10, 1, '#', 0x4B);
  WriteFailureMessage(pc, 75);
  EXPECT_EQ(RowText(pc, 9), std::string(80, '#'));
  EXPECT_EQ(RowText(pc, 10), Padded(testutil::NumberedText(75), '#'));
  EXPECT_EQ(machine::ActiveScreen(pc)[machine::CellAt(10, 1) + 1], 0x07) << "in attribute 07h";
  EXPECT_EQ(machine::ActiveScreen(pc)[machine::CellAt(10, 61) + 1], 0x4B) << "the rest of the row stays";
  EXPECT_EQ(pc.cursor_row, 11);
}

TEST(FailureMessage, OnRow24TheMessageEndsOnRow23AndTheWindowsMoveUp) {
  machine::Pc pc = PcWithCursor(24, 1);
  ScanWindows windows;
  OpenScanWindows(pc, windows, "PV.LOG");
  machine::Pc before = pc;
  WriteFailureMessage(pc, 6);
  for (int row = 1; row <= 22; ++row) EXPECT_EQ(RowText(pc, row), RowText(before, row + 1)) << row;
  const std::string message = testutil::NumberedText(6);
  std::string edge;  // what the message leaves of window 1's bottom edge
  for (size_t col = message.size() + 1; col < 80; ++col) edge += "═";
  EXPECT_EQ(RowText(pc, 23), message + edge + "╝");
  EXPECT_EQ(RowText(pc, 24), Padded(""));
  EXPECT_EQ(RowText(pc, 25), RowText(before, 25)) << "row 25 does not move";
  EXPECT_EQ(pc.cursor_row, 24);
}

TEST(FailureMessage, RedirectedTheScreenIsClearedAndTheLinesGoOut) {
  machine::Pc pc = PcWithCursor(5, 1, '#');
  pc.stdout_is_console = false;
  WriteFailureMessage(pc, 53);
  EXPECT_EQ(pc.stdout_bytes, testutil::kCommandLineMessage);
  EXPECT_EQ(RowText(pc, 1), Padded(""));

  // A numbered failure leaves the screen alone when redirected: row 5, where the cursor stands,
  // keeps its fill.
  machine::Pc numbered = PcWithCursor(5, 1, '#');
  numbered.stdout_is_console = false;
  WriteFailureMessage(numbered, 61);
  EXPECT_EQ(numbered.stdout_bytes, testutil::Numbered(61));
  EXPECT_EQ(RowText(numbered, 5), std::string(80, '#'));
}

TEST(FatalReport, NamesTheMessageModuleAndPlace) {
  machine::Pc pc = PcWithCursor(1, 1);
  pc.stdout_is_console = false;
  WriteFatalReport(pc, machine::Error{.number = 7, .module = machine::Module::kWindow, .place = 0x0001ABCD}, false);
  EXPECT_EQ(pc.stdout_bytes, "\r\nOut of memory in module Q4WIND   at address 0001:ABCD\r\n");
  EXPECT_FALSE(pc.wait_for_key_at_end);

  machine::Pc asking = PcWithCursor(1, 1);
  asking.stdout_is_console = false;
  WriteFatalReport(asking, machine::Error{.number = 300}, true);
  EXPECT_EQ(asking.stdout_bytes,
            "\r\nUnprintable error in module NADRO    at address 0000:0000\r\n\r\nHit any key to return to system");
  EXPECT_TRUE(asking.wait_for_key_at_end);
  EXPECT_EQ(ExitStatusOf(machine::Error{.number = 300}), 255);
  EXPECT_EQ(ExitStatusOf(machine::Error{.number = 7}), 7);
  EXPECT_EQ(ExitStatusOf(machine::SignalFailure(15)), 143);
}

// The log is opened before the bulletin, so a missing log ends the run with 53 and no nadro.bbs is
// created.
TEST(FailureHandler, RunEndsWithTheNumberAsExitStatus) {
  testutil::TempDir dir;
  testutil::ChangeDir in(dir.path);
  machine::Pc pc = PcWithCursor(3, 1);
  EXPECT_EQ(RunNadro("no-such.log", pc), 53);
  EXPECT_EQ(RowText(pc, 2), Padded("              Error on command line!"));
  EXPECT_FALSE(testutil::Exists(dir / "nadro.bbs"));
}

// The sysop's line on standard error says why in words: the rule that
// refused, with what to do, the host's error text, or what the scan met at
// which line; it names what the sysop must look at.
TEST(ReasonLine, SaysTheNumberTheFileAndWhyInWords) {
  using host::Refusal;
  using machine::Error;
  using machine::Rule;
  // A failure as the host raises a refusal.
  const auto Refused = [](int32_t number, Refusal why, uint64_t detail = 0, std::string owner = {},
                          std::string where = {}) {
    return Error{
        .number = number, .refusal = why, .detail = detail, .owner = std::move(owner), .where = std::move(where)};
  };
  struct Case {
    Error failure;
    FailurePlace place;
    bool fatal;
    std::string line;
  };
  const Case cases[] = {
      {Refused(75, Refusal::kForeignLink, 995, "bbs", "/srv/www/wwwlink"),
       {.subject = "/srv/bbs/bb/nadro.bbs"},
       false,
       "nadro: error 75: /srv/www/wwwlink: a symbolic link owned by uid 995 (bbs), not followed: a link to the "
       "bulletin must be made by root or by the user running nadro\n"},
      {Refused(75, Refusal::kForeignLogLink, 1001),
       {.subject = "/srv/pv.log"},
       false,
       "nadro: error 75: /srv/pv.log: a symbolic link owned by uid 1001, not followed: a link to the log must be made "
       "by root, by the user running nadro or by the directory's owner\n"},
      {Refused(75, Refusal::kForeignFifo, 7, "tosser"),
       {.subject = "/srv/pv.log"},
       false,
       "nadro: error 75: /srv/pv.log: a FIFO owned by uid 7 (tosser), not read: a FIFO as the log must be made by "
       "root, "
       "by the user running nadro or by the directory's owner\n"},
      {Refused(75, Refusal::kHardLinks, 3),
       {.subject = "/b/nadro.bbs"},
       false,
       "nadro: error 75: /b/nadro.bbs: a file with 3 hard links, not written through\n"},
      {Refused(75, Refusal::kForeignHardLink, 2),
       {.subject = "/tmp/pv.log"},
       false,
       "nadro: error 75: /tmp/pv.log: a file with 2 hard links, one of them perhaps made by another user, not read: "
       "read it by its own name\n"},
      {Refused(55, Refusal::kSameFile),
       {.subject = "/b/nadro.bbs"},
       false,
       "nadro: error 55: /b/nadro.bbs: the log and the bulletin are one file\n"},
      {Refused(70, Refusal::kLocked),
       {.subject = "/b/nadro.bbs"},
       false,
       "nadro: error 70: /b/nadro.bbs: locked by another process, still after 5 s of tries\n"},
      // A missing name that is no DOS name names no file: said so, for a
      // sysop who would look at the name instead.
      {Error{.number = 64, .rule = Rule::kNotADosName},
       {.subject = "/srv/logs/palvane-2026.log"},
       false,
       "nadro: error 64: /srv/logs/palvane-2026.log: no file of that name exists there (a name that is no DOS name "
       "must name a file that exists)\n"},
      // The entry as it was found, not as it was typed.
      {Error{.number = 75, .host_error = EACCES, .where = "/srv/Sub/Pv.Log"},
       {.subject = "/srv/sub/pv.log"},
       false,
       "nadro: error 75: /srv/Sub/Pv.Log: " + host::HostErrorText(EACCES) + "\n"},
      {Error{.number = 57, .host_error = EIO},
       {.subject = "/srv/pv.log", .scanning = true, .line = 12},
       false,
       "nadro: error 57: /srv/pv.log: " + host::HostErrorText(EIO) + "\n"},
      // Line numbers are exact, also past what the screen's single counts.
      {Error{.number = 5},
       {.subject = "/srv/pv.log", .scanning = true, .line = 20000002},
       false,
       "nadro: error 5: /srv/pv.log: a line of more than 32767 bytes at line 20000002\n"},
      {Error{.number = 6},
       {.subject = "/srv/pv.log", .scanning = true, .line = 2},
       false,
       "nadro: error 6: /srv/pv.log: an overflow at line 2\n"},
      {Error{.number = 6},
       {.subject = "/b/nadro.bbs"},
       false,
       "nadro: error 6: /b/nadro.bbs: an overflow: a total too large for the bulletin\n"},
      {Error{.number = 64}, {.subject = "/srv/p*.log"}, false, "nadro: error 64: /srv/p*.log: Bad file name\n"},
      // The rules of DOS names say what is wrong and what to do, with what
      // they name: a byte, a drive, a length; a subject ending in a colon
      // takes no second one.
      {Error{.number = 64, .rule = machine::Rule::kForbiddenCharacter, .detail = '+'},
       {.subject = "/srv/pv+old.log"},
       false,
       "nadro: error 64: /srv/pv+old.log: a DOS name cannot hold '+': rename the file, or give it on standard input "
       "(nadro PIPE: < FILE)\n"},
      {Error{.number = 64, .rule = machine::Rule::kForbiddenCharacter, .detail = 0x1F},
       {.subject = "/srv/x"},
       false,
       "nadro: error 64: /srv/x: a DOS name cannot hold the byte 1Fh: rename the file, or give it on standard input "
       "(nadro PIPE: < FILE)\n"},
      {Error{.number = 68, .rule = machine::Rule::kNoSuchDrive, .detail = 'D'},
       {.subject = "d:pv.log"},
       false,
       "nadro: error 68: d:pv.log: there is no drive D: on this host\n"},
      {Error{.number = 68, .rule = machine::Rule::kNotALogDevice},
       {.subject = "COM1:"},
       false,
       "nadro: error 68: COM1: a device that reads no log: PIPE:, KYBD: and CONS: read one, from standard input\n"},
      {Error{.number = 64, .rule = machine::Rule::kDosPathTooLong, .detail = 131},
       {.subject = "C:\\A\\NADRO.BBS"},
       false,
       "nadro: error 64: C:\\A\\NADRO.BBS: its DOS path would be 131 bytes, longer than the 129 bytes DOS allows\n"},
      {Error{.number = 7},
       {.subject = "/srv/pv.log", .scanning = true, .line = 9},
       true,
       "nadro: error 7: /srv/pv.log: Out of memory at line 9 (fatal)\n"},
      // A name is the user's bytes: no control byte of it reaches a terminal,
      // C0, DEL and C1 alike (raw, and as UTF-8: C2 9B is CSI), while other
      // UTF-8 stays as it is.
      {Error{.number = 64},
       {.subject = "/srv/pv\x1b[2J\a\x7f.log"},
       false,
       "nadro: error 64: /srv/pv?[2J??.log: Bad file name\n"},
      {Error{.number = 53},
       {.subject = "/srv/a?b\xc2\x9b[31mc\x9b\x85\xc2\x85"
                   "d.log"},
       false,
       "nadro: error 53: /srv/a?b?[31mc???d.log: File not found\n"},
      // The C1 range's bounds, raw and as UTF-8: 80h and 9Fh are controls,
      // A0h is not (a lone byte of no sequence, shown as it is; C2 A0 is a
      // no-break space).
      {Error{.number = 53},
       {.subject = "/srv/\x7f\x80\x9f\xa0|\xc2\x80\xc2\x9f\xc2\xa0.log"},
       false,
       "nadro: error 53: /srv/???\xa0|??\xc2\xa0.log: File not found\n"},
      // An ill-formed sequence (no lead byte, overlong, a surrogate) takes no
      // C1 byte along, while a well-formed one whose bytes include 80h-9Fh
      // stays (U+0400, U+D7FF).
      {Error{.number = 53},
       {.subject = "/srv/a\xf5\x9b\x9b\xe0\x9b\x80\xed\xa0\x80\xd0\x80\xed\x9f\xbf.log"},
       false,
       "nadro: error 53: /srv/a\xf5??\xe0??\xed\xa0?\xd0\x80\xed\x9f\xbf.log: File not found\n"},
      {Error{.number = 53},
       {.subject = "/srv/p\xc3\xa4iv\xc3\xa4-\xc4\x81"
                   "\xe2\x82\xac.log"},
       false,
       "nadro: error 53: /srv/p\xc3\xa4iv\xc3\xa4-\xc4\x81"
       "\xe2\x82\xac.log: File not found\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReasonLine(c.failure, c.place, c.fatal), c.line);
  }
}

// A failure the handler cannot take (a number no message has, anything
// unforeseen) gets the fatal report and ends with 255, the line marked fatal.
TEST(FailureHandler, AnInternalFailureTakesTheFatalReport) {
  machine::Pc pc = PcWithCursor(3, 1);
  pc.stdout_is_console = false;
  nadro::Run run{.pc = pc, .subject = "pv.log"};
  EXPECT_EQ(FailureHandler(run, machine::Error{.number = machine::kFirstInternal}), 255);
  EXPECT_EQ(pc.stdout_bytes, "\r\nUnprintable error in module NADRO    at address 0000:0000\r\n");
  EXPECT_EQ(pc.stderr_bytes, "nadro: error 256: pv.log: Unprintable error (fatal)\n");
}

// The line of a run ended by a signal says what became of the bulletin, in
// words that are true.
TEST(ReasonLine, ASignalSaysWhatBecameOfTheBulletin) {
  const std::pair<BulletinFate, std::string> cases[] = {
      {BulletinFate::kUntouched, "nadro: ended by SIGTERM; the bulletin left as it was\n"},
      {BulletinFate::kKept, "nadro: ended by SIGTERM; yesterday's bulletin kept\n"},
      {BulletinFate::kNoneWritten, "nadro: ended by SIGTERM; no bulletin written\n"},
      {BulletinFate::kPartlyWritten, "nadro: ended by SIGTERM; the bulletin was being written and is incomplete\n"},
      {BulletinFate::kWritten, "nadro: ended by SIGTERM; today's bulletin written\n"},
  };
  for (const auto& [fate, line] : cases) EXPECT_EQ(SignalLine("SIGTERM", fate), line);
}

// The handler's own close of the bulletin fails after the failure it handles
// (a network file system's close, here a handle that names nothing on either
// host): that one gets the fatal report, but the line of why names the
// first, which is what the sysop must look at.
TEST(FailureHandler, ASecondFailureWhileEndingLeavesTheFirstOnesLine) {
  const intptr_t gone = intptr_t{1} << 20;
  const int first_error = 5;  // whatever it means on this host
  machine::Pc pc = PcWithCursor(3, 1);
  nadro::Run run{.pc = pc, .subject = "pv.log", .scanning = true};
  run.bulletin_opened = true;
  run.bulletin_file.file.handle = {gone};
  run.bulletin_file.file.host_path = "nadro.bbs";
  run.bulletin_file.cut = true;
  run.bulletin_file.in_place = true;
  FailureHandler(run, machine::Error{.number = 57, .host_error = first_error});
  EXPECT_EQ(pc.stderr_bytes, "nadro: error 57: pv.log: " + host::HostErrorText(first_error) + "\n");
}

}  // namespace
}  // namespace nadro
