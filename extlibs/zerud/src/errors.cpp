// The thread's last error, as the library's callers may ask for it.
#include "extlibs/export.h"
#include "image.h"

VX_EXTLIB_EXPORT int32_t IpGetLastError() {
  const int32_t error = zerud::LastError();
  return error == kZerudNoMemory ? kZerudLastErrorNoMemory : error;
}
