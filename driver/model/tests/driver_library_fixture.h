// The model driver bound to the real virtual scanner library on the
// emulated scanner, with every write the driver hands to the library kept
// as it crossed: the view from the library's side of the boundary.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/StiPassthrough.h"
#include "devsim/device.h"
#include "driver_test_libs.h"
#include "kit/driverbase.h"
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

// Puts `value` big-endian into `n` bytes at `at`.
inline void PutBig(Bytes& b, size_t at, uint32_t value, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * (n - 1 - i)));
}

inline uint32_t Big32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace vslibtest

#endif  // VX_TEST_TOVVSRUVA_LIB
