// The tool's scanner on the emulated VX-2200A, with every command it sends
// recorded as it goes out.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Scanner/Scanner.h"
#include "devsim/device.h"
#include "sti/sti.h"

namespace tooltest {

using Bytes = std::vector<uint8_t>;

inline const char* kStiName = "STI\\TORVI VX-2200A USB";

struct Sent {
  Bytes cdb;
  char direction;  // 'i' data in, 'o' data out, 'n' none
  Bytes data;      // what went out; for data in, the length asked for as zeros
};

class RecordingScanner : public CScannerRuva {
 public:
  using CScannerRuva::ExecIn;
  using CScannerRuva::ExecOut;
  int ExecIn(const CCDB& cdb, void* data, uint32_t length) override {
    Note(cdb, 'i', nullptr, length);
    return CScannerRuva::ExecIn(cdb, data, length);
  }
  int ExecOut(const CCDB& cdb, const void* data, uint32_t length) override {
    Note(cdb, 'o', data, length);
    return CScannerRuva::ExecOut(cdb, data, length);
  }
  int Exec(const CCDB& cdb) override {
    Note(cdb, 'n', nullptr, 0);
    return CScannerRuva::Exec(cdb);
  }
  std::vector<Sent> TakeSent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::move(sent_);
  }

 private:
  void Note(const CCDB& cdb, char direction, const void* data, uint32_t length) {
    Sent s{Bytes(cdb.GetData(), cdb.GetData() + cdb.GetSize()), direction, Bytes(length, 0)};
    if (data && length) s.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    std::lock_guard<std::mutex> lock(mutex_);
    sent_.push_back(std::move(s));
  }
  std::mutex mutex_;  // guards sent_
  std::vector<Sent> sent_;
};

// A scanner connected over Still Image, its profile loaded as at start-up.
class ConnectedScanner : public ::testing::Test {
 protected:
  void SetUp() override {
    scanner_.LoadProfileOptions();
    ASSERT_EQ(scanner_.AddDeviceAndConnect(kStiName), 1);
    scanner_.TakeSent();
  }
  void TearDown() override { scanner_.Close(); }
  // The emulator behind the listed device, for faults and its store.
  devsim::Device& Emulator() {
    if (!peer_) peer_ = sti::Device::Create(sti::kDefaultInternalName);
    return peer_->Emulator();
  }
  RecordingScanner scanner_;
  std::unique_ptr<sti::Device> peer_;
};

// Runs a command and hands back its error (null when it succeeded).
template <class F>
std::unique_ptr<CCmdError> Failure(F f) {
  try {
    f();
  } catch (CCmdError* e) {
    return std::unique_ptr<CCmdError>(e);
  }
  return nullptr;
}

}  // namespace tooltest
