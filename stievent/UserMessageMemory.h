// The shared memory between the event service's plug-in and the watching
// processes that show the roller-replacement message: 72 bytes named
// "Global\VX2200A Shared Memory for UserMessage", one field per access.
// Without the memory, reads give the defaults (0; the warning count
// 100000) and writes are lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr const char* kUserMessageMemoryName = "Global\\VX2200A Shared Memory for UserMessage";
inline constexpr size_t kUserMessageMemorySize = 72;
// Field offsets, little-endian.
inline constexpr size_t kShmArrivalFlag = 4;
inline constexpr size_t kShmShowFlag = 12;
inline constexpr size_t kShmRollerCount = 16;
inline constexpr size_t kShmWarnCount = 20;
inline constexpr size_t kShmResetTime = 24;  // 8 bytes
inline constexpr size_t kShmShutdownFlag = 32;
inline constexpr size_t kShmDeviceName = 36;  // 36 bytes, zero-ended
inline constexpr uint32_t kDefaultWarnCount = 100000;

// Creates the memory, or opens it when another process holds it, closing
// a handle this process had; false when it cannot be had.
bool CreateSharedMemory();
void CloseSharedMemory();

uint32_t GetSharedArrivalFlag();
void SetSharedArrivalFlag(uint32_t value);
uint32_t GetSharedShowFlag();
void SetSharedShowFlag(uint32_t value);
uint32_t GetSharedRollerCount();
void SetSharedRollerCount(uint32_t value);
uint32_t GetSharedWarnCount();
void SetSharedWarnCount(uint32_t value);
int64_t GetSharedRollerResetTime();
void SetSharedRollerResetTime(int64_t value);
uint32_t GetSharedShutdownFlag();
void SetSharedShutdownFlag(uint32_t value);
// The device name as a text of at most 35 characters: whatever the memory
// holds, the read stops at its 36 bytes.
std::string GetSharedDeviceName();
void SetSharedDeviceName(const char* name);
