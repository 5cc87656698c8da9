// The bridge to kvinfo, a library of the maker that a host program may
// have loaded into the process: it keeps a small state block of the driver
// across a failed page, says whether the single-user check is wanted, and
// can install an exception handler.
#pragma once

#include <cstdint>

class CPixProfile;

// The state block handed to the library.
struct KvInfoBlock {
  uint32_t size = 0;               // the block's own size, 8
  uint32_t twainExecBatchSep = 0;  // the pending TWAIN batch separation when saved
};
static_assert(sizeof(KvInfoBlock) == 8, "the library is handed 8 bytes");

// The library's exports, bound by name.
using KvSaveBufferProc = int32_t (*)(void* buffer, uint32_t size);
using KvRestoreBufferProc = int32_t (*)(void* buffer, uint32_t size);
using KvIsMultiStartCheckedProc = int32_t (*)();
using KvSetExceptionHandlerProc = int32_t (*)(int32_t install, int32_t notifyHost,
                                              int32_t chainPrevious);

inline constexpr const char* kKvInfoLibrary = "kvinfo.dll";

// These three only use the library when the process has it loaded already;
// without it they do nothing.
// Hands the block (its value word set by the caller) to the library.
void KvSaveBuffer(KvInfoBlock& block);
// Clears the block and lets the library fill it with what it kept.
void KvRestoreBuffer(KvInfoBlock& block);
// Whether the single-user check is wanted: true unless the library says no.
bool KvIsMultiStartChecked();

// When "ExceptionHandler" of section "Options" is set, loads the library by
// the system's search for bare names and has it install its exception
// handler; the library then stays for the life of the process. A library
// without the handler export is freed again at once.
void InstallExceptionHandler(const CPixProfile& profile);
