// The settings file "setscan.ini": its per-user and all-users copies and
// the three-level lookup the driver and the kit read their keys through.
#pragma once

#include <cstdint>

// The per-user copy: <application data>/ISIS Drivers/setscan.ini. Built
// on the first call (the folder is created then) and kept for the life of
// the process.
const char* GetUserSetScanPath();
// The all-users copy: <common application data>/ISIS Drivers/setscan.ini.
const char* GetCommonSetScanPath();
// Builds both paths anew on their next call, for tests that need a process
// that has never asked; a path handed out before is no longer valid.
void ForgetSetScanPaths();

// The value of the key from the user copy, else the all-users copy, else
// the Windows-folder copy (with the caller's default there). Copies at
// most size - 1 characters and a zero; returns the number copied.
uint32_t ReadSetScanString(const char* section, const char* key, const char* def, char* buffer,
                           uint32_t size);
// The same lookup for a decimal value.
int32_t ReadSetScanInt(const char* section, const char* key, int32_t def);
// Writes the user copy only.
void WriteSetScanString(const char* section, const char* key, const char* value);
