#include "nadro/choreography.h"

namespace nadro {

void OpenScanWindows(host::Pc&, std::string_view) {}

void ShowLineCount(void*, float) {}

void CloseScanWindows(host::Pc&) {}

}  // namespace nadro
