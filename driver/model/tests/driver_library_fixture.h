// The model driver bound to the real virtual scanner library on the
// emulated scanner, with every write the driver hands to the library kept
// as it crossed: the view from the library's side of the boundary.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "FilterProcess/ImageRequestList.h"
#include "core/StiPassthrough.h"
#include "devsim/device.h"
#include "driver_test_libs.h"
#include "kit/driverbase.h"
#include "kit/pixerr.h"
#include "kit/queue.h"
#include "model/ModelInquiry.h"
#include "model/RVVirtualScan.h"
#include "model/RuvaDriver.h"
#include "model_test_support.h"
#include "sti/sti.h"
#include "vscan_test_support.h"

#ifdef VX_TEST_TOVVSRUVA_LIB

namespace vslibtest {

using Bytes = std::vector<uint8_t>;
using modeltest::Thrown;

// One write as the library received it, with the library's answer.
struct Handed {
  Bytes cdb;
  Bytes data;
  int result = 0;
};

inline std::vector<Handed>* g_handed = nullptr;
inline vscan::ExecWriteFn g_libraryWrite = nullptr;

// Stands between the driver's routing executors and the library's export:
// notes what goes over and passes it on unchanged.
inline int KeepAndWrite(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  Handed h;
  if (cdb) h.cdb.assign(cdb, cdb + CdbLengthOfOpcode(cdb[0]));
  if (data) h.data.assign(data, data + length);
  h.result = g_libraryWrite(cdb, data, length);
  if (g_handed) g_handed->push_back(h);
  return h.result;
}

class DriverLibraryTest : public vstest::VirtualScanTest {
 protected:
  void SetUp() override {
    VirtualScanTest::SetUp();
    ForgetModelInquiry();
    Plant(VX_TEST_TOVVSRUVA_LIB, false);
    device_ = sti::Device::Create(sti::kDefaultInternalName);
    device_->Emulator().SetFeederSource("generate:3");
    driver_ = std::make_unique<RuvaDriverC>();
    RuvaDriverC& d = *driver_;
    d.NewDriver();
    bypass_ = std::make_unique<BypassScope>(&d);
    d.Members()->m_MaxTransferBytes = 65504;
    StartRouted(d, "STI - 0000");
    VirtualScanLibrary& library = d.Library();
    g_libraryWrite = library.ExecWrite;
    library.ExecWrite = &KeepAndWrite;
    g_handed = &handed;
  }
  void TearDown() override {
    g_handed = nullptr;
    if (driver_) {
      driver_->Library().ExecWrite = g_libraryWrite;
      driver_->UnloadVirtualScanner();
    }
    bypass_.reset();
    driver_.reset();
    device_.reset();
    ForgetModelInquiry();
    VirtualScanTest::TearDown();
  }

  RuvaDriverC& D() { return *driver_; }
  DriverMembersC& M() { return *driver_->Members(); }
  devsim::Device& Emulator() { return device_->Emulator(); }
  static void SetLong(SDKTagLongC& tag, long v) { tag.SDKTagLongC::SetLong(0, v); }
  void SetResolution(int dpi) {
    D().XResolution.SDKTagRatC::SetRat(0, SDKRatC(dpi));
    D().YResolution.SDKTagRatC::SetRat(0, SDKRatC(dpi));
  }
  // Samples and bits are fields of the image mode: their own set writes it.
  void SetMode(long samples, long bits) {
    D().SamplesPerPixel.SetLong(0, samples);
    D().BitsPerSample.SetLong(0, bits);
  }

  // A plain page: grey at `dpi` from the feeder, one page a sheet, each
  // page read as the application asks for it, with nothing detected.
  void PlainPageSettings(int dpi) {
    RuvaDriverC& d = D();
    SetResolution(dpi);
    SetMode(1, 8);
    SetLong(d.ScanAhead, 0);
    d.ManualFeedEx.SetLong(0, 0);
    SetLong(d.DocumentPlace, 2);
    SetLong(d.Gamma, 0);
    d.TagReadPage.SetLongValue(0, 0);
    SetLong(d.TagAutoSize, 0);
    SetLong(d.TovDeskew, 0);
    SetLong(d.DetectPageType, 0);
  }

  // The page's data, read as the read loop does until the short last read.
  Bytes ReadPage() {
    Bytes page, chunk(65504);
    for (;;) {
      int error = 0;
      M().m_nResidualCount = 0;
      const int failed = D().ReadImageData(chunk.data(), static_cast<uint32_t>(chunk.size()), &error);
      size_t got = chunk.size();
      if (failed) {
        EXPECT_EQ(error, PIX_ERR_END_OF_MEDIUM);
        got = error == PIX_ERR_END_OF_MEDIUM ? chunk.size() - M().m_nResidualCount : 0;
      }
      page.insert(page.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
      if (failed) return page;
    }
  }

  // The data of every write of `opcode` the library received, in order.
  std::vector<Bytes> DataOf(uint8_t opcode) const {
    std::vector<Bytes> found;
    for (const Handed& h : handed)
      if (!h.cdb.empty() && h.cdb[0] == opcode) found.push_back(h.data);
    return found;
  }

  std::vector<Handed> handed;

 private:
  std::unique_ptr<sti::Device> device_;
  std::unique_ptr<RuvaDriverC> driver_;
  std::unique_ptr<BypassScope> bypass_;
};

// The page's list of extra images as the page flow handed it on; the
// queue is emptied.
inline std::vector<std::unique_ptr<CImageRequestList>> PostedLists(SDKQueueC& queue) {
  constexpr uint16_t kTagRequestList = 2159;
  std::vector<std::unique_ptr<CImageRequestList>> lists;
  while (SDKMsgPtr msg = queue.Get(0)) {
    if (msg->Kind() != SDKMsgKind::TagLong) continue;
    auto* tag = static_cast<SDKMsgTagLongC*>(msg.get());
    if (tag->m_nTag == kTagRequestList) lists.emplace_back(reinterpret_cast<CImageRequestList*>(tag->m_lValue));
  }
  return lists;
}

// Puts `value` big-endian into `n` bytes at `at`.
inline void PutBig(Bytes& b, size_t at, uint32_t value, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * (n - 1 - i)));
}

inline uint32_t Big32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace vslibtest

#endif  // VX_TEST_TOVVSRUVA_LIB
