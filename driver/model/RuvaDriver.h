// The model's driver class: the VX-2200A's answers to the generic driver's
// hooks.
#pragma once

#include "core/SDK_DRIVERC.h"

class RuvaDriverC final : public SDK_DRIVERC {
 public:
  RuvaDriverC();
  ~RuvaDriverC() override;
};
