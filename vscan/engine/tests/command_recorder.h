// A record of the commands the library sends to the device through the
// driver's callbacks: each command block, its result and, for a read, the
// bytes the device delivered, and whether the library's scan thread (not
// the driver's thread) sent it.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/TovVS.h"
#include "engine/TovVSBase.h"
#include "scan_device_fixture.h"
#include "vscan/exports.h"

namespace scantest {

struct SentCommand {
  std::vector<uint8_t> cdb;
  int result = 0;
  std::vector<uint8_t> delivered;
  bool fromOtherThread = false;

  uint8_t Opcode() const { return cdb.empty() ? 0 : cdb[0]; }
  uint32_t Be32At(size_t at) const {
    return cdb.size() < at + 4 ? 0
                               : uint32_t{cdb[at]} << 24 | uint32_t{cdb[at + 1]} << 16 |
                                     uint32_t{cdb[at + 2]} << 8 | cdb[at + 3];
  }
  // The transfer length of a ten-byte block.
  uint32_t TransferLength() const { return cdb.size() < 10 ? 0 : Be32At(5) & 0xFFFFFF; }
};

class CommandRecorder {
 public:
  // The callbacks to give the library: each goes on to `inner`'s.
  VirtualScanInfo Wrap(const VirtualScanInfo& inner) {
    inner_ = inner;
    testThread_ = std::this_thread::get_id();
    return VirtualScanInfo{&Write, &Read, &None, this, inner.maxTransferBytes};
  }
  // Where a short read's residue is found once the sense data are stored.
  void SetScanner(CTovVSBase* scanner) { scanner_ = scanner; }

  std::vector<SentCommand> Commands() {
    std::lock_guard<std::mutex> guard(lock_);
    return commands_;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    commands_.clear();
  }

 private:
  void Record(const uint8_t* cdb, uint32_t cdbLength, int result, const uint8_t* data, size_t delivered) {
    SentCommand c;
    c.cdb.assign(cdb, cdb + cdbLength);
    c.result = result;
    if (data) c.delivered.assign(data, data + delivered);
    c.fromOtherThread = std::this_thread::get_id() != testThread_;
    std::lock_guard<std::mutex> guard(lock_);
    commands_.push_back(std::move(c));
  }
  // What a read that ended in check condition still delivered: the part
  // before the residue of an incorrect length.
  size_t DeliveredBeforeResidue(uint32_t length) const {
    if (!scanner_) return 0;
    const std::vector<uint8_t> sense = scanner_->SenseSnapshot(SCANNER);
    if (sense.size() < 7 || (sense[2] & 0x20) == 0) return 0;
    const uint32_t residue =
        uint32_t{sense[3]} << 24 | uint32_t{sense[4]} << 16 | uint32_t{sense[5]} << 8 | sense[6];
    return residue <= length ? length - residue : 0;
  }

  static int Write(const uint8_t* cdb, const uint8_t* data, uint32_t length, void* context) {
    auto* self = static_cast<CommandRecorder*>(context);
    const int result = self->inner_.write(cdb, data, length, self->inner_.context);
    self->Record(cdb, CommandBlockLength(cdb[0]), result, nullptr, 0);
    return result;
  }
  static int Read(const uint8_t* cdb, uint8_t* data, uint32_t length, void* context) {
    auto* self = static_cast<CommandRecorder*>(context);
    const int result = self->inner_.read(cdb, data, length, self->inner_.context);
    self->Record(cdb, CommandBlockLength(cdb[0]), result, data,
                 result == 0 ? length : self->DeliveredBeforeResidue(length));
    return result;
  }
  static int None(const uint8_t* cdb, uint32_t cdbLength, void* context) {
    auto* self = static_cast<CommandRecorder*>(context);
    const int result = self->inner_.none(cdb, cdbLength, self->inner_.context);
    self->Record(cdb, cdbLength ? cdbLength : CommandBlockLength(cdb[0]), result, nullptr, 0);
    return result;
  }

  VirtualScanInfo inner_{};
  CTovVSBase* scanner_ = nullptr;
  std::thread::id testThread_;
  std::mutex lock_;
  std::vector<SentCommand> commands_;
};

// A batch on the emulated device with every command the library sends
// recorded.
class RecordedScanTest : public ScanOnDeviceTest {
 protected:
  void ConnectRecorded(const std::string& feeder) {
    device_->SetFeederSource(feeder);
    ASSERT_EQ(CreateVirtualScan(), 1);
    const VirtualScanInfo info = recorder_.Wrap(device_.Info(0x10000));
    ASSERT_EQ(SetDriverInformation(&info), 1);
    scanner_ = GetVirtualScanner();
    ASSERT_NE(scanner_, nullptr);
    recorder_.SetScanner(scanner_);
  }

  CommandRecorder recorder_;
};

}  // namespace scantest
