// The debug dumps of the filter chains: after a step, its image goes to
// the temporary folder while the step's switch (a file counter in the
// driver's debug key) is set.
#pragma once

class SDK_DRIVERC;
class CImageInfo;

// "<name><counter in three digits>.bmp" (".tif" for 16-bit images); the
// counter is then incremented.
void DebugDump(SDK_DRIVERC& driver, const CImageInfo* image, const char* name);
