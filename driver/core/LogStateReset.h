// Puts the logs and the image dump back into their state at library load,
// for tests that run several cases in one process. Not for driver code.
#pragma once

// Closes the kept-open trace file, zeroes the line counters, forgets the
// current dump file, turns WriteLog, LogTimeMode and WriteImage off and
// takes a new time reference.
void ResetLogState();

// The parts of it, one per file that owns the state.
void ResetTraceLogState();
void ResetMessageLogState();
void ResetImageDumpState();
