// The light-curve measurement as the main dialog starts it: the worker of a
// wait dialog.
#pragma once

// The worker procedure: `mode` points at a 32-bit mode, 0 for the sheet
// procedure, else the plate. 0 when the curves went into the scanner's
// flash; 1 when the lamp adjustment gave up (nothing written). A command
// error passes to the wait dialog, which shows it.
int DokotaiMeasureProc(void* mode);
