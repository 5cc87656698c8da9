// The roller message's shared memory, one mapped view per access.
#include "UserMessageMemory.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "platform/shared_memory.h"

namespace {

// Guards g_memory: the handle is replaced at attach and dropped at detach
// while other threads may read a field.
std::mutex g_memoryLock;
// Null until CreateSharedMemory succeeds and again after CloseSharedMemory, so the field helpers
// test it under the lock at every access.
std::unique_ptr<platform::SharedMemory> g_memory;

// False covers both no memory and a failed read; `out` may then be unset and must not be used. The
// lock is held through the read so that a detach can't drop the mapping halfway.
bool ReadField(size_t offset, void* out, size_t size) {
  std::lock_guard<std::mutex> guard(g_memoryLock);
  return g_memory && g_memory->Read(offset, out, size);
}

void WriteField(size_t offset, const void* in, size_t size) {
  std::lock_guard<std::mutex> guard(g_memoryLock);
  if (g_memory) g_memory->Write(offset, in, size);
}

uint32_t ReadWord(size_t offset, uint32_t fallback = 0) {
  uint32_t value;
  return ReadField(offset, &value, sizeof value) ? value : fallback;
}

void WriteWord(size_t offset, uint32_t value) { WriteField(offset, &value, sizeof value); }

}  // namespace

bool CreateSharedMemory() {
  // Opened before the lock is taken, so other threads keep the old handle meanwhile. The move then
  // closes the old one, also when the new one is null: after a failure the earlier memory is gone
  // too.
  std::unique_ptr<platform::SharedMemory> memory =
      platform::SharedMemory::Create(kUserMessageMemoryName, kUserMessageMemorySize);
  std::lock_guard<std::mutex> guard(g_memoryLock);
  g_memory = std::move(memory);
  return g_memory != nullptr;
}

void CloseSharedMemory() {
  std::lock_guard<std::mutex> guard(g_memoryLock);
  g_memory.reset();
}

uint32_t GetSharedArrivalFlag() { return ReadWord(kShmArrivalFlag); }
void SetSharedArrivalFlag(uint32_t value) { WriteWord(kShmArrivalFlag, value); }
uint32_t GetSharedShowFlag() { return ReadWord(kShmShowFlag); }
void SetSharedShowFlag(uint32_t value) { WriteWord(kShmShowFlag, value); }
uint32_t GetSharedRollerCount() { return ReadWord(kShmRollerCount); }
void SetSharedRollerCount(uint32_t value) { WriteWord(kShmRollerCount, value); }
// 100000 stands in just for a failed read; a mapped field that holds 0 gives 0.
uint32_t GetSharedWarnCount() { return ReadWord(kShmWarnCount, kDefaultWarnCount); }
void SetSharedWarnCount(uint32_t value) { WriteWord(kShmWarnCount, value); }
uint32_t GetSharedShutdownFlag() { return ReadWord(kShmShutdownFlag); }
void SetSharedShutdownFlag(uint32_t value) { WriteWord(kShmShutdownFlag, value); }

int64_t GetSharedRollerResetTime() {
  int64_t value;
  return ReadField(kShmResetTime, &value, sizeof value) ? value : 0;
}

void SetSharedRollerResetTime(int64_t value) { WriteField(kShmResetTime, &value, sizeof value); }

std::string GetSharedDeviceName() {
  // 72 - 36 = 36 bytes. The search for the end stops after 35, so a field without a zero still
  // gives a bounded text.
  char name[kUserMessageMemorySize - kShmDeviceName] = {};
  if (!ReadField(kShmDeviceName, name, sizeof name)) return {};
  return std::string(name, strnlen(name, sizeof name - 1));
}

void SetSharedDeviceName(const char* name) {
  // Zero-filled and written whole, so a shorter name leaves no tail of the one before. `name` must
  // not be null.
  char field[kUserMessageMemorySize - kShmDeviceName] = {};
  std::strncpy(field, name, sizeof field - 1);
  WriteField(kShmDeviceName, field, sizeof field);
}
