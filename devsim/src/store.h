// The device's non-volatile store: service pages, adjust data, the fixed
// pattern's seed and the flash memory, in one file per device that
// processes share under a lock and replace atomically.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace devsim {

constexpr size_t kServicePageSize = 128;
constexpr size_t kAdjustDataSize = 32;
constexpr uint32_t kFlashBase = 0x10000000;
constexpr uint32_t kFlashSize = 0x200000;  // 32 blocks of 64 KiB
constexpr uint32_t kLightCurveArea = 0x10080000;
constexpr uint32_t kLightCurveAreaSize = 0x80000;
constexpr uint32_t kMemoryPageSize = 4096;  // unit in which written flash is stored
// The second flash bank, of small blocks, which the store keeps too.
constexpr uint32_t kSecondBankBase = 0x40000000;
constexpr uint32_t kSecondBankSize = 0x40000;
// Whether [address, address + count) lies within one bank of the flash.
bool InFlash(uint32_t address, uint32_t count);

// Field offsets of the counter page the device itself updates.
// The distance of the back sensor behind the front along the paper path,
// signed micrometres.
constexpr size_t kFrontBackOffsetOffset = 0;
constexpr size_t kPaperSupplyOffset = 4;
constexpr size_t kFeedCountOffset = 28;
constexpr size_t kJamCount1Offset = 32;
constexpr size_t kRollerStartCountOffset = 68;
constexpr size_t kSerialNumberOffset = 108;
constexpr size_t kSerialNumberSize = 16;

// The setting page's longest document, in micrometres, and the lengths the
// device knows: 14 inches, 1 m and 3 m.
constexpr size_t kMaxDocumentLengthOffset = 16;
constexpr uint32_t kFactoryMaxDocumentLength = 355600;
constexpr uint32_t kLongDocumentLengths[] = {355600, 1000000, 3000000};

// The service settings the device keeps in flash beyond the erase blocks
// the service tool knows of, so that no firmware or data image overwrites
// them.
constexpr uint32_t kServiceArea = 0x101F0000;
constexpr uint32_t kLightAdjustAt = kServiceArea + 0x000;
constexpr size_t kLightAdjustSize = 176;
// The analog front end's registers per colour (gain red, green, blue, then
// offset red, green, blue; front, then back), beside the one per side that
// the adjust data carry.
constexpr uint32_t kColourRegistersAt = kServiceArea + 0x148;
constexpr size_t kColourRegistersSize = 12;
// The two registration values (signed, 1/600 inch: the frame's end past
// the paper's trailing edge, then the frame's start before its leading
// edge, negated) and the paper sensor's threshold.
constexpr uint32_t kRegistrationAt = kServiceArea + 0x140;
constexpr size_t kRegistrationSize = 4;
constexpr uint32_t kDocumentSensorAt = kServiceArea + 0x144;

struct NvData {
  std::array<uint8_t, kServicePageSize> counterPage{};
  std::array<uint8_t, kServicePageSize> settingPage{};
  std::array<uint8_t, kAdjustDataSize> adjustData{};
  uint64_t patternSeed = 0;
  // Flash is erased (0xFF) except in the pages present here.
  std::map<uint32_t, std::vector<uint8_t>> memory;

  void ReadMemory(uint32_t address, uint8_t* out, size_t count) const;
  void WriteMemory(uint32_t address, const uint8_t* bytes, size_t count);
};

// The contents of a new device's store; `name` makes its serial number,
// from which come the sensor's pattern and the light curves.
NvData FactoryData(std::string_view name);

// Serialised form; Decode fails (with a reason) on any damage. A store of
// an older format is brought up to date, and *migrated says so: it should
// be written back.
std::string EncodeStore(const NvData& data);
bool DecodeStore(const std::string& bytes, NvData* data, std::string* reason,
                 bool* migrated = nullptr);

// Holds the device's lock file in Folder::Run, across threads and
// processes, for as long as it lives.
class StoreLock {
 public:
  explicit StoreLock(const std::filesystem::path& lockFile);
  ~StoreLock();
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

class NvStore {
 public:
  enum class Load { Ok, Created, Damaged, Failed };

  NvStore(std::filesystem::path file, std::filesystem::path lockFile);

  const std::filesystem::path& File() const { return file_; }
  const std::filesystem::path& LockFile() const { return lockFile_; }

  // With the lock held: brings `data` up to the file when the file changed
  // since this object last read or wrote it. A missing file is created from
  // `data` (or from `factory` on the first load). A damaged file is moved
  // aside and reported in *problem; `data` keeps the last good contents.
  // Failed when the file cannot be read, or is damaged and cannot be moved
  // aside; the file is then left as it is.
  Load Refresh(NvData* data, const NvData& factory, std::string* problem);
  // With the lock held: replaces the file by `data` atomically (a temporary
  // renamed over it), so every reader and every crash of the program sees
  // the old contents or the new, whole. The disk is not waited for: the
  // counters change with nearly every sheet, and a wait per save held the
  // scan. Sync makes the saves so far durable.
  bool Save(const NvData& data, std::string* problem);
  // Waits until the saves since the last Sync are on the disk (the file and
  // its folder's entry), as the device does when it is closed: only a power
  // cut before then can lose them. Does nothing when nothing is pending.
  void Sync();
  // Saves not yet made durable, and the disk waits made so far.
  bool SyncPending() const { return syncPending_; }
  int Syncs() const { return syncs_; }

 private:
  struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    int64_t mtimeNs = 0;
    bool operator==(const Identity&) const = default;
  };
  std::filesystem::path file_;
  std::filesystem::path lockFile_;
  Identity known_;
  bool loaded_ = false;
  bool syncPending_ = false;
  int syncs_ = 0;
};

}  // namespace devsim
