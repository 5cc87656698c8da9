// A batch scanned through the library's exports on the emulated device, the
// way the driver runs one: the device's callbacks guarded by one lock (the
// scan thread calls them beside the test's thread), windows and scan-mode
// pages, SCAN, and the pages read with READ data type 0x00 until the short
// read at each page end.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devsim/device.h"
#include "emulated_device_fixture.h"
#include "engine/TovCdbData.h"
#include "engine/TovVS.h"
#include "engine/TovVSRuva.h"
#include "home_fixture.h"
#include "vscan/exports.h"

namespace scantest {

using Bytes = std::vector<uint8_t>;

constexpr int kDeviceCheckCondition = vstest::kDeviceCheckCondition;
constexpr uint32_t kUnitsPerInch = 1200;

// The emulated device's callbacks, one command at a time: the scan thread
// calls them beside the test's thread.
class LockedDevice {
 public:
  bool Open(std::string* error) { return inner_.Open(error); }
  devsim::Device* operator->() const { return inner_.operator->(); }
  VirtualScanInfo Info(uint32_t maxTransfer) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      innerInfo_ = inner_.Info(maxTransfer);
    }
    return VirtualScanInfo{&Write, &Read, &None, this, maxTransfer};
  }

  // The operation codes that reached the device, in order.
  std::vector<uint8_t> Forwarded() {
    std::lock_guard<std::mutex> guard(lock_);
    return inner_.forwarded;
  }
  void ClearForwarded() {
    std::lock_guard<std::mutex> guard(lock_);
    inner_.forwarded.clear();
  }
  // The callbacks made on a thread other than the test's.
  size_t CallsFromOtherThreads() {
    std::lock_guard<std::mutex> guard(lock_);
    return otherThreadCalls_;
  }
  // Under the lock: the scan thread may be in a callback, reading it.
  void SetTestThread() {
    std::lock_guard<std::mutex> guard(lock_);
    testThread_ = std::this_thread::get_id();
  }

 private:
  std::unique_lock<std::mutex> Enter() {
    std::unique_lock<std::mutex> guard(lock_);
    if (std::this_thread::get_id() != testThread_) ++otherThreadCalls_;
    return guard;
  }
  static int Write(const uint8_t* cdb, const uint8_t* data, uint32_t length, void* context) {
    auto* self = static_cast<LockedDevice*>(context);
    const auto guard = self->Enter();
    return self->innerInfo_.write(cdb, data, length, self->innerInfo_.context);
  }
  static int Read(const uint8_t* cdb, uint8_t* data, uint32_t length, void* context) {
    auto* self = static_cast<LockedDevice*>(context);
    const auto guard = self->Enter();
    return self->innerInfo_.read(cdb, data, length, self->innerInfo_.context);
  }
  static int None(const uint8_t* cdb, uint32_t cdbLength, void* context) {
    auto* self = static_cast<LockedDevice*>(context);
    const auto guard = self->Enter();
    return self->innerInfo_.none(cdb, cdbLength, self->innerInfo_.context);
  }

  vstest::EmulatedDevice inner_;
  VirtualScanInfo innerInfo_{};
  std::mutex lock_;
  std::thread::id testThread_;
  size_t otherThreadCalls_ = 0;
};

// What one READ sequence of a page side gave.
struct Page {
  Bytes data;
  int end = 0;         // the result that ended it: -4999 at a page end
  uint8_t key = 0;     // the driver-side sense data then
  uint8_t asc = 0;
  uint8_t ascq = 0;
  bool ili = false;
  uint32_t residue = 0;
};

// One scan's settings, as the driver's tags would make them.
struct Batch {
  uint32_t dpi = 300;
  uint32_t yDpi = 0;  // down the page; 0: as across
  bool colour = false;
  bool duplex = false;
  bool batchMode = true;
  uint32_t maxDocuments = 0;
  uint32_t widthUnits = 10200;  // 8.5 inches: the sensor's whole width at 300 dpi
  uint32_t lengthUnits = 15 * kUnitsPerInch;  // longer than every generated sheet
};

// The errors the library notified.
inline std::vector<int>& Notified() {
  static std::vector<int> codes;
  return codes;
}
inline std::mutex& NotifiedLock() {
  static std::mutex lock;
  return lock;
}
inline void RecordNotified(int code, void*) {
  std::lock_guard<std::mutex> guard(NotifiedLock());
  Notified().push_back(code);
}

class ScanOnDeviceTest : public OwnHomeTest {
 protected:
  void SetUp() override {
    OwnHomeTest::SetUp();
    {
      std::lock_guard<std::mutex> guard(NotifiedLock());
      Notified().clear();
    }
    std::string error;
    ASSERT_TRUE(device_.Open(&error)) << error;
    device_.SetTestThread();
  }
  void TearDown() override {
    DestroyVirtualScan();
    OwnHomeTest::TearDown();
  }

  // The library bound to the device, with the sheets of `feeder` in the hopper.
  void Connect(const std::string& feeder, uint32_t maxTransfer = 0x10000) {
    device_->SetFeederSource(feeder);
    ASSERT_EQ(CreateVirtualScan(), 1);
    SetNotifyErrorInfo(&RecordNotified, nullptr);
    const VirtualScanInfo info = device_.Info(maxTransfer);
    ASSERT_EQ(SetDriverInformation(&info), 1);
    scanner_ = GetVirtualScanner();
    ASSERT_NE(scanner_, nullptr);
  }

  static int Write(const Bytes& cdb, Bytes data) {
    return ExecWrite(cdb.data(), data.data(), static_cast<uint32_t>(data.size()));
  }

  void SendWindow(uint8_t id, const Batch& b) {
    Bytes bytes(52, 0);
    bytes[7] = 44;
    CTovWindowData w;
    ASSERT_TRUE(w.Copy(bytes.data(), bytes.size()));
    w.SetDataContent(CTovWindowData::WindowIdentifier, id);
    w.SetDataContent(CTovWindowData::XAxisResolution, b.dpi);
    w.SetDataContent(CTovWindowData::YAxisResolution, b.yDpi ? b.yDpi : b.dpi);
    w.SetDataContent(CTovWindowData::WindowWidth, b.widthUnits);
    w.SetDataContent(CTovWindowData::Length, b.lengthUnits);
    w.SetDataContent(CTovWindowData::ImageComposition, b.colour ? CTovWindowData::kCompositionColor : 2);
    w.SetDataContent(CTovWindowData::BitsPerPixel, b.colour ? 24 : 8);
    ASSERT_EQ(Write({0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0}, Bytes(w.Bytes().begin(), w.Bytes().end())), 0);
  }

  // MODE SELECT, the windows and the read-control page of a batch.
  void SetUpBatch(const Batch& b) {
    ASSERT_EQ(Write({0x15, 0x10, 0, 0, 12, 0},
                    {0, 0, 0, 0, 0x03, 0x06, 0, 0, kUnitsPerInch >> 8, kUnitsPerInch & 0xFF, 0, 0}),
              0);
    SendWindow(0, b);
    if (b.duplex) SendWindow(1, b);
    Bytes page(20, 0);
    page[4] = 0x32;
    page[5] = 14;
    page[6] = b.duplex ? 2 : 0;
    page[10] = b.batchMode ? 0x40 : 0;
    page[12] = static_cast<uint8_t>(b.maxDocuments >> 8);
    page[13] = static_cast<uint8_t>(b.maxDocuments);
    ASSERT_EQ(Write({0xD6, 0x10, 0, 0, 20, 0}, page), 0);
  }

  static int Scan(bool duplex) {
    return duplex ? Write({0x1B, 0, 0, 0, 2, 0}, {0, 1}) : Write({0x1B, 0, 0, 0, 1, 0}, {0});
  }

  // READ data type 0x00 in pieces of `piece` bytes until one ends short.
  static Page ReadPage(uint32_t piece = 0x8000) {
    Page page;
    Bytes buffer(piece);
    const uint8_t cdb[10] = {0x28, 0, 0x00, 0, 0, 0, static_cast<uint8_t>(piece >> 16),
                             static_cast<uint8_t>(piece >> 8), static_cast<uint8_t>(piece), 0};
    for (;;) {
      const int result = ExecRead(cdb, buffer.data(), piece);
      if (result == 0) {
        page.data.insert(page.data.end(), buffer.begin(), buffer.end());
        continue;
      }
      page.end = result;
      uint8_t sense[14] = {};
      GetSenseData(sense, sizeof sense);
      page.ili = (sense[2] & 0x20) != 0;
      page.key = sense[2] & 0x0F;
      page.asc = sense[12];
      page.ascq = sense[13];
      page.residue = uint32_t{sense[3]} << 24 | uint32_t{sense[4]} << 16 | uint32_t{sense[5]} << 8 | sense[6];
      if (page.ili && page.residue <= piece)
        page.data.insert(page.data.end(), buffer.begin(), buffer.begin() + (piece - page.residue));
      return page;
    }
  }

  static int LoadNext() {
    const uint8_t cdb[10] = {0x31, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    return ExecNone(cdb, sizeof cdb);
  }

  std::vector<int> NotifiedCodes() {
    std::lock_guard<std::mutex> guard(NotifiedLock());
    return Notified();
  }

  LockedDevice device_;
  CTovVSRuva* scanner_ = nullptr;
};

}  // namespace scantest
