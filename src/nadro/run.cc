// SPDX-License-Identifier: MIT
#include "nadro/run.h"

#include <algorithm>
#include <exception>
#include <new>

#include "bulletin/bulletin.h"
#include "console/console.h"
#include "host/files.h"
#include "host/log_source.h"
#include "host/signals.h"
#include "host/terminal.h"
#include "machine/dospath.h"
#include "machine/error.h"
#include "nadro/choreography.h"
#include "nadro/failure.h"
#include "nadro/run_state.h"
#include "nadro/scan_log.h"
#include "scan/lines.h"

namespace nadro {

namespace {

// The view drawn again when a redraw is due (a frame's time, a resume, a
// resize).
void KeepTheViewUp(Run& run) {
  if (machine::RedrawDue(run.pc)) {
    ShowProgress(run);
    machine::Present(run.pc);
  }
}

// While an open waits out another process's hold on a file, the view is
// kept up as anywhere else; with no view there is nothing to look at.
host::WhileWaiting WhileWaitingFor(Run& run) {
  if (!machine::Shown(run.pc)) return {};
  return {&run, [](void* self) { KeepTheViewUp(*static_cast<Run*>(self)); }};
}

// Between blocks: a signal from outside noticed (so that the run ends within
// milliseconds, also in the middle of a large file), a redraw when one is
// due, and before a read that would wait for its writer, the latest state on
// the display for as long as it waits.
void LookBeforeBlock(Run& run) {
  host::CheckPendingSignal();
  KeepTheViewUp(run);
  if (!host::LogWouldWait(run.log)) return;
  // The latest state is shown while the scan waits, at the view's pace: a
  // frame not due yet waits for its time within the wait.
  for (;;) {
    if (machine::RedrawDue(run.pc)) {
      ShowProgress(run);
      machine::Present(run.pc);
    }
    if (host::WaitForLog(run.log, machine::Shown(run.pc))) return;
    host::CheckPendingSignal();
  }
}

// The log read to its end, a block at a time, into the record.
void ScanTheLog(Run& run) {
  host::LogSource source = host::OpenLogSource(run.log);
  run.lines = scan::MakeLineScan(run.record);
  ScanLog(source, run.lines, run.record, {[](void* self) { LookBeforeBlock(*static_cast<Run*>(self)); }, &run});
}

// The usage text, as the console writes it and as --help does.
constexpr std::string_view kUsage[] = {
    " ",
    " Nadro - Needs path and file name of Palvane's log file.",
    "            Example :  NADRO C:\\DB\\PV.LOG",
};

void WriteUsage(machine::Pc& pc) {
  for (std::string_view line : kUsage) console::ConsoleLine(pc, line);
}

// Opens "nadro.bbs" in the working directory for replacing, or creates it;
// its blocks go to that file.
void OpenBulletin(Run& run) {
  run.bulletin_file =
      host::OpenForWriting(bulletin::kBulletinName, bulletin::kBulletinName, run.log, WhileWaitingFor(run));
  run.bulletin_opened = true;
  run.bulletin.sink = {&run.bulletin_file, [](void* file, const char* bytes, size_t size) {
                         host::WriteBlock(*static_cast<host::OutputFile*>(file), bytes, size);
                       }};
}

}  // namespace

void ShowProgress(Run& run) { ShowLineCount(run.pc, run.windows, run.record.line_count); }

void CloseBulletin(Run& run) {
  if (!host::IsOpen(run.bulletin_file.file.handle)) return;
  // Written in place, what is buffered goes out as the close writes it; a new
  // file that was not finished is dropped, and yesterday's stays.
  if (run.bulletin_file.in_place) bulletin::FlushBulletin(run.bulletin);
  host::CloseOutput(run.bulletin_file);
}

void EndOfRun(Run& run) {
  host::Close(run.log);
  CloseBulletin(run);
}

namespace {

// The run from its command tail to the bulletin written.
void MakeTheBulletin(Run& run, std::string_view tail) {
  // The host's two conventions come before the command-line rule.
  // They are a Unix tool's, not the console's: plain lines on standard
  // output with LF ends, so that a script can compare them.
  if (host::AsksForHelp(tail)) {
    for (std::string_view line : kUsage) (run.pc.stdout_bytes += line) += '\n';
    run.pc.stdout_bytes += host::HelpLines();
    return;
  }
  if (tail == "--version") {
    run.pc.stdout_bytes += "nadro " NADRO_VERSION "\n";
    return;
  }
  run.log_path = LogPathFrom(tail);
  if (run.log_path.empty()) {
    WriteUsage(run.pc);
    return;
  }
  OpenScanWindows(run.pc, run.windows, run.log_path);
  run.subject = machine::DeviceOf(run.log_path) == machine::Device::kStandardInput
                    ? "standard input"
                    : host::HostPathOf(tail.substr(std::min(tail.find_first_not_of(' '), tail.size())));
  run.log = host::OpenForReading(run.log_path, WhileWaitingFor(run));
  const std::string log_subject = run.log.host_path.empty() ? run.subject : run.log.host_path;
  run.subject = host::HostPathOf(bulletin::kBulletinName);
  OpenBulletin(run);
  run.subject = log_subject;
  run.scanning = true;
  ScanTheLog(run);
  run.scanning = false;
  ShowProgress(run);
  host::Close(run.log);
  CloseScanWindows(run.pc, run.windows);
  scan::TakeSnapshot(run.record);
  run.subject = run.bulletin_file.file.host_path;
  bulletin::WriteBulletin(run.bulletin, run.record);
  bulletin::FlushBulletin(run.bulletin);
  host::FinishOutput(run.bulletin_file);
  // A signal that came while the bulletin was written let the writing
  // finish; it ends the run now.
  run.bulletin_written = true;
  host::CheckPendingSignal();
}

}  // namespace

std::string CommandTail(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

std::string LogPathFrom(std::string_view tail) {
  const size_t end = tail.find_first_of(std::string_view("\r\0", 2));
  if (end != std::string_view::npos) tail = tail.substr(0, end);
  const size_t first = tail.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  std::string path(tail.substr(first));
  for (char& c : path) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return path;
}

namespace {

// `tail_of` gives the command tail: it is formed inside the run, so that even
// its allocation failing ends in the handler.
template <typename TailOf>
int RunFromTail(const TailOf& tail_of, machine::Pc& pc) {
  Run run{.pc = pc};
  int status = 0;
  try {
    MakeTheBulletin(run, tail_of());
    EndOfRun(run);
  } catch (...) {
    status = FailureHandler(run, CurrentFailure());
  }
  pc.cursor_shape = pc.cursor_shape_at_start;  // every end gives the cursor its shape back
  pc.bulletin_fate = FateWords(FateOf(run));
  return status;
}

}  // namespace

int RunNadro(std::string_view tail, machine::Pc& pc) {
  return RunFromTail([tail] { return tail; }, pc);
}

int RunNadro(int argc, const char* const* argv, machine::Pc& pc) {
  return RunFromTail([argc, argv] { return CommandTail(argc, argv); }, pc);
}

}  // namespace nadro
