// The virtual scanner's switches in the current user's registry: DWORD
// values under the library's own key and its subkeys.
#pragma once

#include <cstdint>
#include <string>

#include "platform/registry.h"

// Subkeys of the library's key.
constexpr const char kRegSubKeyGeneral[] = "General";
constexpr const char kRegSubKeyFilter[] = "Filter";

// Values the command engine reads.
constexpr const char kRegValueWriteLog[] = "WriteLog";         // library key
constexpr const char kRegValueRawScanImage[] = "RawScanImage";  // "General"

// The library's file title without its extension ("TovVSRuva").
std::string GetModuleTitle();
// "Software\Torvi Electronics Inc.\TovVScan\<module title>".
std::string GetRegKeyPath();

// Creates or opens the key below the current user's hive. On success the
// key held in `key` is replaced; on failure it stays as it was.
bool OpenUserRegKey(const std::string& path, platform::RegKey& key);
void CloseRegKey(platform::RegKey& key);
// The value, or `def` when the key is not open or the value is missing or
// not a DWORD.
uint32_t ReadRegDword(const platform::RegKey& key, const char* name, uint32_t def);
void WriteRegDword(uint32_t value, const char* name, platform::RegKey& key);
