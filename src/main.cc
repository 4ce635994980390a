// Wiring only: the host's terminal and signals around one run on a fresh PC.
#include "host/pc.h"
#include "host/signals.h"
#include "host/terminal.h"
#include "nadro/run.h"

int main(int argc, char** argv) {
  host::InstallSignalHandlers();
  host::Terminal terminal = host::OpenTerminal();
  host::EnterRawMode(terminal);
  host::Pc pc = host::MakePc();
  pc.stdout_is_console = terminal.stdout_is_console;
  pc.stdin_is_console = terminal.stdin_is_console;
  const int status = nadro::RunNadro(nadro::CommandTail(argc, argv), pc);
  host::FinishRun(terminal, pc);
  return status;
}
