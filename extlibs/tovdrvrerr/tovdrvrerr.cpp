// tovdrvrerr: the maker's texts for the scanner's hardware errors, chosen
// by the diagnostic code the scanner reports. The texts carry no code, so
// that a translation can take them as they are; the driver's message log
// keeps the code.
#include <cstdint>

#include "extlibs/export.h"

namespace {

// The driver's code for a scanner hardware error: the only error these
// texts explain.
constexpr int32_t kHardwareError = -4431;

struct CodeRange {
  uint32_t first;
  uint32_t last;
  const char* text;
};

// Diagnostic codes group by the unit that failed.
constexpr CodeRange kTexts[] = {
    {0x0E0, 0x0EF,
     "The scanner's memory failed. Turn the scanner off and on again; if the problem "
     "remains, call for service."},
    {0x100, 0x1FF,
     "The scanner's lamp or image sensor failed. Turn the scanner off and on again; if the "
     "problem remains, call for service."},
    {0x200, 0x2FF,
     "The scanner's paper transport failed. Open the feeder, remove any paper, close it and "
     "turn the scanner off and on again; if the problem remains, call for service."},
    {0x300, 0x3FF,
     "A paper sensor of the scanner failed. Clean the sensors and turn the scanner off and on "
     "again; if the problem remains, call for service."},
    {0x400, 0x4FF,
     "The scanner's controller failed. Turn the scanner off and on again; if the problem "
     "remains, call for service."},
};

}  // namespace

// The text for `error` with the scanner's diagnostic code `detail`; null
// when there is none, so that the caller uses its own. The text lives as
// long as the library is loaded.
VX_EXTLIB_EXPORT const char* TovGetMessage(const char* driverName, int32_t error,
                                           uint32_t detail, int32_t reserved) {
  (void)driverName;
  (void)reserved;
  if (error != kHardwareError) return nullptr;
  for (const CodeRange& range : kTexts)
    if (detail >= range.first && detail <= range.last) return range.text;
  return nullptr;
}
