// A virtual scanner library for the driver's tests: it answers the driver's
// eleven calls as the tests set it up and records what it was given. Its
// test controls are further exports, bound by name like the others.
#pragma once

#include <cstdint>

#include "vscan/exports.h"

namespace vstest {

// Which of the three command exports was called.
enum class CallKind : uint32_t { Write = 1, Read = 2, None = 3 };

// One command call as the library saw it.
struct Call {
  CallKind kind;
  uint8_t cdb[16];
  uint32_t cdbLength;  // given to ExecNone; the opcode group's for the others
  const void* data;
  uint32_t length;
  uint8_t written[2048];  // the first bytes of a write's data (a whole colour-cell list)
};

// What the controls set and the library kept.
struct State {
  int createResult;
  int driverInformationResult;
  uint32_t createCount;
  uint32_t destroyCount;
  uint32_t simulationMode;
  uint32_t simulationModeCalls;
  VirtualScanInfo info;
  uint32_t infoCalls;
  TovNotifyErrorCallback notify;
  void* notifyContext;
  uint8_t keptSense[32];
  uint32_t keptSenseLength;
  uint32_t setSenseCalls;
  uint32_t getSenseCalls;
  uint32_t callCount;
};

using ResetFn = void (*)();
using StateFn = State* (*)();
using CallAtFn = const Call* (*)(uint32_t index);
// The result of every command with this opcode (0 until set).
using SetResultFn = void (*)(uint8_t opcode, int result);
// The bytes a read with this opcode gets before it answers.
using SetReadDataFn = void (*)(uint8_t opcode, const uint8_t* bytes, uint32_t count);
// The sense bytes GetSenseData hands out.
using SetSenseFn = void (*)(const uint8_t* bytes, uint32_t count);

}  // namespace vstest
