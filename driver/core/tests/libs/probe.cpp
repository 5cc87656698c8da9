// A library with one export, planted by the tests wherever a search step
// looks; which copy was loaded is told by its path.
#include "extlibs/export.h"

VX_EXTLIB_EXPORT int IpGetLastError() { return 0; }
