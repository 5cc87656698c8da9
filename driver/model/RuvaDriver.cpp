// The model's driver class and the factory the kit calls on open.
#include "model/RuvaDriver.h"

#include <new>

#include "kit/pixerr.h"

RuvaDriverC::RuvaDriverC() = default;

RuvaDriverC::~RuvaDriverC() = default;

SDKDriverBaseC* CreateDriver() {
  auto* driver = new (std::nothrow) RuvaDriverC;
  if (!driver) throw int{PIX_ERR_NOMEM};
  return driver;
}
