// A barcode library with only its run zone: it counts how often it is
// entered and left, for the tests to ask.
#include <atomic>

#include "extlibs/export.h"

namespace {

std::atomic<int> g_enters{0}, g_leaves{0};

}  // namespace

VX_EXTLIB_EXPORT int DerOroEnterRunZone() { return ++g_enters; }

VX_EXTLIB_EXPORT int DerOroLeaveRunZone() { return ++g_leaves; }

VX_EXTLIB_EXPORT int RunZoneCalls(int leaves) { return leaves ? g_leaves.load() : g_enters.load(); }
