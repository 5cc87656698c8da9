// A library with one export that the wrappers look for, planted by the tests
// wherever a search step looks; which copy was loaded is told by its path.
// The tests set what its IpGetLastError reports through ProbeSetLastError.
#include "extlibs/export.h"

namespace {
int g_lastError = 0;
}  // namespace

VX_EXTLIB_EXPORT int IpGetLastError() { return g_lastError; }
VX_EXTLIB_EXPORT void ProbeSetLastError(int error) { g_lastError = error; }
