// tovctrl: the maker's control library. The driver only keeps it loaded;
// its version is what a support tool may ask of it.
#include <cstdint>

#include "extlibs/export.h"

namespace {

// Major version in the high word, minor in the low word.
constexpr uint32_t kVersion = (1u << 16) | 0u;

}  // namespace

VX_EXTLIB_EXPORT uint32_t TovCtrlGetVersion() { return kVersion; }
