// SPDX-License-Identifier: MIT
// What one run owns, shared by the run sequence and the failure handler of
// this room; not for other rooms.
#pragma once

#include <string>

#include "bulletin/bulletin.h"
#include "host/files.h"
#include "machine/pc.h"
#include "nadro/choreography.h"
#include "nadro/failure.h"
#include "scan/lines.h"
#include "scan/tally.h"

namespace nadro {

// Installed from the first step of the run; running once a failure has been
// handed over, and never back.
enum class HandlerState { kInstalled, kRunning };

// Everything one run owns; the end of the run puts all of it back.
struct Run {
  machine::Pc& pc;
  std::string log_path = {};
  host::OpenFile log = {};              // read from start to end
  host::OutputFile bulletin_file = {};  // written once the log is read
  bool bulletin_opened = false;
  bool bulletin_written = false;  // and closed
  bulletin::Bulletin bulletin = {};
  scan::TallyRecord record = {};
  scan::LineScan lines = {};  // the log's split into lines, with the exact count
  ScanWindows windows = {};
  HandlerState handler = HandlerState::kInstalled;  // from the first step of the run on
  std::string subject = {};                         // the file in hand, for the sysop's report of a failure
  bool scanning = false;
};

// Brings the line counter up to the scan's count: done whenever someone can
// look, never per line.
void ShowProgress(Run& run);

// Writes out what is buffered and closes the bulletin; one that nothing was
// written to is closed as it was.
void CloseBulletin(Run& run);

// Closes every file that is still open, writing out what is buffered. Safe to
// call more than once: a file is marked closed before a failure is raised.
void EndOfRun(Run& run);

// The one way every failure and every ending signal takes to the end of the
// run; returns the exit status.
int FailureHandler(Run& run, const machine::Error& failure);

// What became of the bulletin by now.
BulletinFate FateOf(const Run& run);

// The failure in flight, as the one failure type: no memory left is 7, and
// anything unforeseen an internal failure, which no handler takes.
machine::Error CurrentFailure();

}  // namespace nadro
