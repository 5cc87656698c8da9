// Who said what about a scan, and which side of the sheet: the indexes of
// the settings copies and of the blocks kept per party.
#pragma once

// DRIVER: what the driver sent; SCANNER: what the library sent to the device
// or read back from it; RESAMPLING: what a resampling pass asks for.
enum TovWho : int { DRIVER = 0, SCANNER = 1, RESAMPLING = 2 };

enum TovSide : int { FRONT = 0, BACK = 1 };
