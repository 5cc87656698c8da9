// The batch's custom gamma and the page gamma record the filter thread's
// tone step reads when the host applies a side's gamma.
#pragma once

#include <cstdint>

class SDK_DRIVERC;

// Both sides' gamma sets made from the gamma tags, then the tables sent to
// the scanner; errors are thrown.
void SendGammaData(SDK_DRIVERC& driver);

// Custom curves switched off after a batch that sent them: the scanner
// keeps a curve until it is told another, so each table sent goes back to
// the identity and the sets are let go. Nothing while no custom curve was
// sent; errors are thrown.
void ResetGammaData(SDK_DRIVERC& driver);

// A new page gamma record of a side's set (0 front, 1 back) that the filter
// thread owns and frees with delete[]: five table addresses (the set's
// tables: the second grey, then red, green and blue) and the 256-byte
// tables behind them. Null when the side's set has no table.
uint8_t* GetGammaDataPointer(SDK_DRIVERC& driver, int side);
