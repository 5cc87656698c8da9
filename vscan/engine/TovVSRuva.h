// The virtual scanner of the VX-2200A: the one object behind the exports.
#pragma once

#include "engine/TovVSZel.h"

class CTovVSRuva : public CTovVSZel {
 public:
  CTovVSRuva() = default;
  ~CTovVSRuva() override = default;
};

// The process's virtual scanner, made on the first call; null when it
// cannot be made (the next call tries again).
CTovVSRuva* GetVirtualScanner();
