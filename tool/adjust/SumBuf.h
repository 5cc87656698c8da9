// The value arrays live with the scanner object, which holds the engine's
// fifteen; the engine's code names them from here.
#pragma once

#include "Scanner/SumBuf.h"
