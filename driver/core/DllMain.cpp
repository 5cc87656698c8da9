// Load and unload of the driver library.
#include "core/TraceLog.h"

namespace {

// The trace file that WriteLog 2 keeps open lives until the library goes.
__attribute__((destructor)) void CloseLogsAtUnload() { CloseTraceLog(); }

}  // namespace
