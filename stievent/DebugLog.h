// The plug-in's debug lines: to the debugger output only.
#pragma once

// One line as it stands.
void DebugLog(const char* text);
// A line formatted printf-style into 1024 bytes first (cut there).
void DebugLogF(const char* format, ...) __attribute__((format(printf, 1, 2)));
