// Fuzz target of the virtual scanner's command exports: ExecWrite, ExecRead
// and ExecNone with command blocks, lengths and device answers all taken
// from the input. Every buffer is exactly as long as the caller says, so
// that a read or write past one is caught.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/TovVS.h"
#include "vscan/exports.h"

namespace {

// Larger buffers cost time and open no further paths.
constexpr size_t kMostData = 2048;
constexpr size_t kMostCdb = 16;
constexpr size_t kMostSense = 24;
constexpr int kMostSteps = 24;
constexpr uint32_t kMaxTransfer = 0x10000;
// A failing device callback answers with one of the driver's codes.
constexpr int kDeviceFailure = kTovDeviceEndOfMedium;

// The operation codes the library serves, and two it refuses, so that most
// inputs get past the first switch.
constexpr uint8_t kOpcodes[] = {0x00, 0x03, 0x12, 0x15, 0x16, 0x17, 0x1A, 0x1B, 0x1C,
                                0x1D, 0x24, 0x25, 0x28, 0x2A, 0x31, 0xC3, 0xC4, 0xD5,
                                0xD6, 0xD8, 0xD9, 0xE0, 0xE1, 0xFF, 0xC6, 0x3B};
constexpr uint8_t kReadTypes[] = {0x00, 0x80, 0x81, 0x84, 0x86, 0x8C, 0xA0};

FuzzedDataProvider* g_input = nullptr;
int g_driver;  // what the context word points at
std::filesystem::path g_home;
// Keeps the device's reads of the library's buffers from being optimised away.
volatile uint32_t g_sink;

// Exactly `length` bytes on the heap. An empty buffer points just past a
// byte of its own, because AddressSanitizer lets a zero-byte allocation be
// read.
class Buffer {
 public:
  explicit Buffer(size_t length)
      : storage_(new uint8_t[length == 0 ? 1 : length]),
        data_(length == 0 ? storage_.get() + 1 : storage_.get()) {}
  uint8_t* get() const { return data_; }
  uint8_t& operator[](size_t i) const { return data_[i]; }

 private:
  std::unique_ptr<uint8_t[]> storage_;
  uint8_t* data_;
};

// `length` bytes from the input (zeros when it runs out).
Buffer TakeBuffer(FuzzedDataProvider& in, size_t length) {
  Buffer buffer(length);
  std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(length);
  bytes.resize(length, 0);
  if (length) std::memcpy(buffer.get(), bytes.data(), length);
  return buffer;
}

// The device reads every byte it was told of, as a real transport would.
uint32_t Touch(const uint8_t* bytes, size_t length) {
  uint32_t sum = 0;
  for (size_t i = 0; i < length; ++i) sum += bytes[i];
  return sum;
}

size_t BlockLength(const uint8_t* cdb, uint32_t given) {
  return given != 0 ? given : CommandBlockLength(cdb[0]);
}

// The device's answer: success, or a failure with sense data stored
// through the export as the driver stores it.
int Answer(uint8_t* data, uint32_t length) {
  if (!g_input) return 0;
  FuzzedDataProvider& in = *g_input;
  if (data && length) {
    Buffer fill = TakeBuffer(in, length);
    std::memcpy(data, fill.get(), length);
  }
  if (!in.ConsumeBool()) return 0;
  const size_t senseLength = in.ConsumeIntegralInRange<size_t>(0, kMostSense);
  Buffer sense = TakeBuffer(in, senseLength);
  SetSenseData(in.ConsumeBool() ? sense.get() : nullptr, static_cast<uint32_t>(senseLength));
  return kDeviceFailure - in.ConsumeIntegralInRange<int>(0, 3);
}

int DeviceWrite(const uint8_t* cdb, const uint8_t* data, uint32_t length, void*) {
  g_sink = Touch(cdb, BlockLength(cdb, 0)) + Touch(data, length);
  return Answer(nullptr, 0);
}

int DeviceRead(const uint8_t* cdb, uint8_t* data, uint32_t length, void*) {
  g_sink = Touch(cdb, BlockLength(cdb, 0)) + Touch(data, length);
  return Answer(data, length);
}

int DeviceNone(const uint8_t* cdb, uint32_t cdbLength, void*) {
  g_sink = Touch(cdb, BlockLength(cdb, cdbLength));
  return Answer(nullptr, 0);
}

void Notify(int, void*) {}

VirtualScanInfo DriverInfo() {
  return VirtualScanInfo{&DeviceWrite, &DeviceRead, &DeviceNone, &g_driver, kMaxTransfer};
}

void Connect() {
  const VirtualScanInfo info = DriverInfo();
  CreateVirtualScan();
  SetDriverInformation(&info);
  SetNotifyErrorInfo(&Notify, &g_driver);
}

void RemoveHome() {
  std::error_code ec;
  std::filesystem::remove_all(g_home, ec);
}

// A command block for ExecWrite and ExecRead: as long as its operation
// code says, which is all the driver's caller promises.
Buffer TakeCommandBlock(FuzzedDataProvider& in, size_t& length) {
  const uint8_t opcode = in.ConsumeBool() ? in.PickValueInArray(kOpcodes)
                                          : in.ConsumeIntegral<uint8_t>();
  length = CommandBlockLength(opcode);
  Buffer cdb = TakeBuffer(in, length);
  cdb[0] = opcode;
  if (opcode == 0x28 && length > 2 && in.ConsumeBool()) cdb[2] = in.PickValueInArray(kReadTypes);
  return cdb;
}

void ExecData(FuzzedDataProvider& in, bool write) {
  size_t cdbLength = 0;
  Buffer cdb = TakeCommandBlock(in, cdbLength);
  const size_t length = in.ConsumeIntegralInRange<size_t>(0, kMostData);
  Buffer data = TakeBuffer(in, length);
  const uint8_t* block = in.ConsumeProbability<double>() < 0.02 ? nullptr : cdb.get();
  uint8_t* bytes = in.ConsumeProbability<double>() < 0.02 ? nullptr : data.get();
  const auto count = static_cast<uint32_t>(length);
  if (write)
    ExecWrite(block, bytes, count);
  else
    ExecRead(block, bytes, count);
}

void ExecNoData(FuzzedDataProvider& in) {
  const size_t length = in.ConsumeIntegralInRange<size_t>(0, kMostCdb);
  Buffer cdb = TakeBuffer(in, length);
  if (length && in.ConsumeBool()) cdb[0] = in.PickValueInArray(kOpcodes);
  ExecNone(in.ConsumeProbability<double>() < 0.02 ? nullptr : cdb.get(),
           static_cast<uint32_t>(length));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The library's registry and temporary files go to a home of our own.
  char pattern[] = "/tmp/vscan-fuzz-XXXXXX";
  if (char* made = mkdtemp(pattern)) {
    g_home = made;
    setenv("VX_HOME", made, 1);
    atexit(&RemoveHome);
  }
  Connect();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider in(bytes, size);
  g_input = &in;
  for (int step = 0; step < kMostSteps && in.remaining_bytes() > 0; ++step) {
    switch (in.ConsumeIntegralInRange<int>(0, 15)) {
      case 0: case 1: case 2: case 3:
        ExecData(in, true);
        break;
      case 4: case 5: case 6: case 7:
        ExecData(in, false);
        break;
      case 8: case 9: case 10:
        ExecNoData(in);
        break;
      case 11: {
        const size_t length = in.ConsumeIntegralInRange<size_t>(0, kMostSense);
        Buffer sense = TakeBuffer(in, length);
        SetSenseData(sense.get(), static_cast<uint32_t>(length));
        break;
      }
      case 12: {
        const size_t length = in.ConsumeIntegralInRange<size_t>(0, kMostSense);
        Buffer buffer = TakeBuffer(in, length);
        GetSenseData(in.ConsumeBool() ? buffer.get() : nullptr, static_cast<uint32_t>(length));
        break;
      }
      case 13: {
        // A record with holes, or the driver's again.
        VirtualScanInfo info = DriverInfo();
        const uint8_t holes = in.ConsumeIntegral<uint8_t>();
        if (holes & 0x01) info.write = nullptr;
        if (holes & 0x02) info.read = nullptr;
        if (holes & 0x04) info.none = nullptr;
        if (holes & 0x08) info.context = nullptr;
        if (holes & 0x10) info.maxTransferBytes = 0;
        SetDriverInformation(&info);
        break;
      }
      case 14:
        SetSimulationMode(in.ConsumeIntegral<uint32_t>());
        IsSimulationMode();
        break;
      default:
        // Commands may also come before the driver is connected.
        DestroyVirtualScan();
        if (in.ConsumeBool()) Connect();
        break;
    }
  }
  g_input = nullptr;
  return 0;
}
