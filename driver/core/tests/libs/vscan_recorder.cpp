// A virtual scanner library for the driver's tests: answers the driver's
// calls as the tests set it up and records what it was given. Built once
// whole and once without IsSimulationMode, for the binding's failure.
#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <vector>

#include "vscan_recorder.h"

namespace {

// Keeps one process-wide recorder that both sides share: the test controls put answers in, the
// driver's calls leave their traces. ExecWrite, ExecRead and ExecNone all go through Record, which
// files the command and picks its result, and a read's bytes, by the first CDB byte. The other
// driver exports count or keep their arguments in the state directly. Answers have to be set
// before the driver's call that should get them, and a reset wipes answers and records together.
struct Recorder {
  Recorder() { Reset(); }
  void Reset() {
    state = vstest::State{};
    // These two come after State{} because that zeroes the whole state; until a test changes them,
    // both calls answer 1.
    state.createResult = 1;
    state.driverInformationResult = 1;
    calls.clear();
    results.fill(0);
    for (auto& bytes : readData) bytes.clear();
    sense.clear();
  }
  std::mutex lock;
  vstest::State state{};
  std::vector<vstest::Call> calls;
  std::array<int, 256> results{};
  std::array<std::vector<uint8_t>, 256> readData;
  std::vector<uint8_t> sense;
};

// Built on the first call, so the exports may be called in any order.
Recorder& R() {
  static Recorder recorder;
  return recorder;
}

// The first test has already taken 0x00 to 0x1F, so the second one covers 0x20 to 0x5F: 0x12 gives
// 6, 0x28 gives 10, 0xC5 gives 6 and 0x88 gives 12.
uint32_t OpcodeGroupLength(uint8_t opcode) {
  if (opcode <= 0x1F || (opcode >= 0xC0 && opcode <= 0xDF)) return 6;
  if (opcode <= 0x5F || (opcode >= 0xE0 && opcode <= 0xEF)) return 10;
  return 12;
}

int Record(vstest::CallKind kind, const uint8_t* cdb, uint32_t cdbLength, uint8_t* data,
           uint32_t length) {
  // A command without a CDB is refused before the lock and leaves no record, so callCount doesn't
  // move.
  if (!cdb) return -4998;
  Recorder& r = R();
  std::lock_guard<std::mutex> hold(r.lock);
  vstest::Call call{};
  call.kind = kind;
  call.cdbLength = cdbLength;
  // Only the copy is capped at 16 bytes; cdbLength keeps the length as given.
  std::memcpy(call.cdb, cdb, std::min<size_t>(cdbLength, sizeof call.cdb));
  call.data = data;
  call.length = length;
  if (kind == vstest::CallKind::Write && data)
    std::memcpy(call.written, data, std::min<size_t>(length, sizeof call.written));
  if (kind == vstest::CallKind::Read && data) {
    const std::vector<uint8_t>& bytes = r.readData[cdb[0]];
    // With 8 bytes set and a length of 36, the first 8 are overwritten and the other 28 stay as
    // the caller had them.
    if (!bytes.empty()) std::memcpy(data, bytes.data(), std::min<size_t>(length, bytes.size()));
  }
  r.calls.push_back(call);
  r.state.callCount = static_cast<uint32_t>(r.calls.size());
  return r.results[cdb[0]];
}

}  // namespace

extern "C" {

VSCAN_EXPORT int ExecWrite(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  // The opcode is read here, ahead of Record's own null check, so null has to be caught here too.
  return Record(vstest::CallKind::Write, cdb, cdb ? OpcodeGroupLength(cdb[0]) : 0, data, length);
}

VSCAN_EXPORT int ExecRead(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  return Record(vstest::CallKind::Read, cdb, cdb ? OpcodeGroupLength(cdb[0]) : 0, data, length);
}

VSCAN_EXPORT int ExecNone(const uint8_t* cdb, uint32_t cdbLength) {
  return Record(vstest::CallKind::None, cdb, cdbLength, nullptr, 0);
}

VSCAN_EXPORT int CreateVirtualScan(void) {
  std::lock_guard<std::mutex> hold(R().lock);
  ++R().state.createCount;
  return R().state.createResult;
}

VSCAN_EXPORT int SetDriverInformation(const VirtualScanInfo* info) {
  std::lock_guard<std::mutex> hold(R().lock);
  ++R().state.infoCalls;
  // A null record still counts as a call, but the info kept from an earlier call stays.
  if (!info) return 0;
  R().state.info = *info;
  return R().state.driverInformationResult;
}

VSCAN_EXPORT int DestroyVirtualScan(void) {
  std::lock_guard<std::mutex> hold(R().lock);
  ++R().state.destroyCount;
  return 1;
}

VSCAN_EXPORT int SetSenseData(const uint8_t* sense, uint32_t length) {
  std::lock_guard<std::mutex> hold(R().lock);
  vstest::State& s = R().state;
  ++s.setSenseCalls;
  if (!sense) return -4998;
  // A length of 40 is kept as 32, and keptSenseLength says 32.
  s.keptSenseLength = std::min<uint32_t>(length, sizeof s.keptSense);
  std::memcpy(s.keptSense, sense, s.keptSenseLength);
  return 0;
}

VSCAN_EXPORT int GetSenseData(uint8_t* buffer, uint32_t length) {
  std::lock_guard<std::mutex> hold(R().lock);
  ++R().state.getSenseCalls;
  if (!buffer) return -4998;
  if (!R().sense.empty())
    std::memcpy(buffer, R().sense.data(), std::min<size_t>(length, R().sense.size()));
  return 0;
}

VSCAN_EXPORT void SetNotifyErrorInfo(TovNotifyErrorCallback callback, void* context) {
  std::lock_guard<std::mutex> hold(R().lock);
  R().state.notify = callback;
  R().state.notifyContext = context;
}

VSCAN_EXPORT void SetSimulationMode(uint32_t on) {
  std::lock_guard<std::mutex> hold(R().lock);
  R().state.simulationMode = on;
  ++R().state.simulationModeCalls;
}

#ifndef VS_RECORDER_WITHOUT_IS_SIMULATION_MODE
VSCAN_EXPORT uint32_t IsSimulationMode(void) {
  std::lock_guard<std::mutex> hold(R().lock);
  return R().state.simulationMode;
}
#endif

// The test controls.

VSCAN_EXPORT void VsTestReset() {
  std::lock_guard<std::mutex> hold(R().lock);
  // Reset takes no lock itself: the mutex is not recursive, so the caller holds it.
  R().Reset();
}

// The address stays the same across resets, since Reset assigns the state in place.
VSCAN_EXPORT vstest::State* VsTestState() { return &R().state; }

// The pointer holds only until the next command or reset, as the vector may move its elements;
// past the end the answer is null.
VSCAN_EXPORT const vstest::Call* VsTestCallAt(uint32_t index) {
  std::lock_guard<std::mutex> hold(R().lock);
  return index < R().calls.size() ? &R().calls[index] : nullptr;
}

VSCAN_EXPORT void VsTestSetResult(uint8_t opcode, int result) {
  std::lock_guard<std::mutex> hold(R().lock);
  R().results[opcode] = result;
}

VSCAN_EXPORT void VsTestSetReadData(uint8_t opcode, const uint8_t* bytes, uint32_t count) {
  std::lock_guard<std::mutex> hold(R().lock);
  R().readData[opcode].assign(bytes, bytes + count);
}

VSCAN_EXPORT void VsTestSetSense(const uint8_t* bytes, uint32_t count) {
  std::lock_guard<std::mutex> hold(R().lock);
  R().sense.assign(bytes, bytes + count);
}

}  // extern "C"
