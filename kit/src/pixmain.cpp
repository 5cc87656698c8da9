// The ISIS entry of the driver library: open and close create and destroy
// the driver object; every other message goes to it.
#include <new>

#include "kit/driverbase.h"
#include "kit/pixerr.h"

extern "C" __attribute__((visibility("default"))) int32_t PixMain(PixInstance* instance,
                                                                  uint16_t message,
                                                                  uint32_t value,
                                                                  void* pointer) {
  if (!instance) return PIX_ERR_UNKNOWN;
  try {
    if (message == PIX_DRV_OPEN) {
      if (instance->driver) return PIX_ERR_DRIVERBUSY;
      instance->driver = CreateDriver();
      return 0;
    }
    auto* driver = static_cast<SDKDriverBaseC*>(instance->driver);
    if (!driver) return PIX_ERR_UNKNOWN;
    if (message == PIX_DRV_CLOSE) {
      instance->driver = nullptr;
      driver->EndScan();
      delete driver;
      return 0;
    }
    return driver->HandleMessage(instance, message, value, pointer);
  } catch (int code) {
    return code;
  } catch (const std::bad_alloc&) {
    return PIX_ERR_NOMEM;
  } catch (...) {
    return PIX_ERR_SOFTWARE;
  }
}
