// The device's generic commands: readiness, identification, sense data,
// reservation, the measurement-unit mode page, diagnostics and sleep.
#include <cstring>

#include "bytes.h"
#include "engine.h"

namespace devsim {
namespace {

constexpr uint8_t kTestUnitReady = 0x00;
constexpr uint8_t kRequestSense = 0x03;
constexpr uint8_t kInquiry = 0x12;
constexpr uint8_t kModeSelect = 0x15;
constexpr uint8_t kReserveUnit = 0x16;
constexpr uint8_t kReleaseUnit = 0x17;
constexpr uint8_t kModeSense = 0x1A;
constexpr uint8_t kReceiveDiagnostic = 0x1C;
constexpr uint8_t kSendDiagnostic = 0x1D;
constexpr uint8_t kSleepControl = 0xD9;

constexpr uint8_t kEvpdBit = 0x01;
constexpr uint8_t kModelInquiryPage = 0xF0;
constexpr uint8_t kUnitsPage = 0x03;
constexpr uint8_t kAllPages = 0x3F;
constexpr uint8_t kPageCodeMask = 0x3F;
constexpr uint8_t kUnitsPageLength = 6;
constexpr uint8_t kLargestUnit = 2;  // inch, millimetre, point
constexpr uint8_t kSelfTestBit = 0x04;
constexpr size_t kModeHeaderSize = 4;
constexpr uint8_t kScannerDeviceType = 0x06;

// The standard inquiry: a scanner of SCSI-2 form, vendor, product, revision
// (the running program's own, in place of the last four bytes).
constexpr uint8_t kStandardInquiry[36] = {
    kScannerDeviceType, 0x00, 0x02, 0x02, 0x1F, 0x00, 0x00, 0x10,
    'T', 'O', 'R', 'V', 'I', ' ', ' ', ' ',
    'V', 'X', '-', '2', '2', '0', '0', 'A', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
    '0', '.', '0', '2'};

// The model page: geometry in 1/600 inch, resolutions, options, memory.
struct ModelPage {
  uint16_t basicResolution = 600;
  uint8_t resolutionSteps = 0x11;
  uint16_t maximumResolution = 600;
  uint16_t minimumResolution = 100;
  uint16_t standardResolution = 300;
  uint32_t windowWidth = kSensorWidth600;  // the whole sensor: 3 x 1872 steps
  uint32_t windowLength = 8400;  // 14 inches; the setting page may allow more
  uint8_t ultrasonicSensor = 0x40;
  uint32_t imageMemory = kWorkMemorySize;
};
constexpr size_t kModelPageSize = 40;

// The longest window follows the longest document that the setting page
// allows (in micrometres), as a service tool or the maintenance page set
// it; a length the device does not know leaves the standard 14 inches.
uint32_t WindowLengthOf(const NvData& nv) {
  constexpr uint32_t kUnitsPerInch = 600, kMicrometresPerInch = 25400;
  const uint32_t micrometres = GetBe32(nv.settingPage.data() + kMaxDocumentLengthOffset);
  for (uint32_t known : kLongDocumentLengths)
    if (micrometres == known)
      return static_cast<uint32_t>(uint64_t{known} * kUnitsPerInch / kMicrometresPerInch);
  return ModelPage{}.windowLength;
}

std::array<uint8_t, kModelPageSize> EncodeModelPage(const NvData& nv) {
  ModelPage m;
  m.windowLength = WindowLengthOf(nv);
  std::array<uint8_t, kModelPageSize> b{};
  b[0] = kScannerDeviceType;
  b[1] = kModelInquiryPage;
  b[4] = kModelPageSize - 5;
  PutBe16(&b[5], m.basicResolution);
  PutBe16(&b[7], m.basicResolution);
  b[9] = m.resolutionSteps;
  PutBe16(&b[10], m.maximumResolution);
  PutBe16(&b[12], m.maximumResolution);
  PutBe16(&b[14], m.minimumResolution);
  PutBe16(&b[16], m.minimumResolution);
  PutBe16(&b[18], m.standardResolution);
  PutBe32(&b[20], m.windowWidth);
  PutBe32(&b[24], m.windowLength);
  b[31] = m.ultrasonicSensor;
  PutBe32(&b[34], m.imageMemory);
  return b;
}

void TestUnitReady(Engine&, Command&) {}

// The boot program names itself by its own revision, which begins with 'B'.
constexpr size_t kRevisionOffset = 32;
constexpr char kBootRevision[4] = {'B', '0', '.', '1'};

void Inquiry(Engine& e, Command& cmd) {
  const bool evpd = cmd.Byte(1) & kEvpdBit;
  const uint8_t page = cmd.Byte(2);
  const size_t allocation = cmd.Byte(4);
  const bool boot = e.program == Program::Boot;
  if (!evpd && page == 0) {
    uint8_t b[sizeof kStandardInquiry];
    std::memcpy(b, kStandardInquiry, sizeof b);
    if (boot)
      std::memcpy(b + kRevisionOffset, kBootRevision, sizeof kBootRevision);
    else
      std::memcpy(b + kRevisionOffset, e.revisionOverride ? e.revisionOverride->data() : e.firmwareRevision.data(),
                  e.firmwareRevision.size());
    return cmd.ReturnData(b, sizeof b, allocation);
  }
  // The boot program knows nothing of the model it would drive.
  if (evpd && page == kModelInquiryPage && !boot) {
    const auto b = EncodeModelPage(e.nv);
    return cmd.ReturnData(b.data(), b.size(), allocation);
  }
  cmd.Fail(sense::kInvalidFieldInCdb);
}

// Reports the kept sense data, or else the condition the device is in, once.
void RequestSense(Engine& e, Command& cmd) {
  Sense s;
  if (e.keptSense) {
    s = *e.keptSense;
  } else if (e.faults.unitAttention) {
    s.code = sense::kPowerOnReset;
    e.faults.unitAttention = false;
  } else if (e.faults.notReady) {
    s.code = sense::kNotReady;
  }
  e.keptSense.reset();
  const auto b = s.Encode();
  cmd.ReturnData(b.data(), b.size(), cmd.Byte(4));
}

void ReserveUnit(Engine& e, Command& cmd) {
  if (!e.Reserve()) cmd.SetStatus(Status::Busy);
}

void ReleaseUnit(Engine& e, Command&) { e.Release(); }

// Only the units page is known; all pages are checked before any applies.
void ModeSelect(Engine& e, Command& cmd) {
  const size_t length = cmd.Byte(4);
  const uint8_t* p = cmd.TakeData(length);
  if (!p || length == 0) return;
  if (length < kModeHeaderSize) return cmd.Fail(sense::kParameterListLength);
  size_t pos = kModeHeaderSize + p[3];  // skip block descriptors
  VolatileState next = e.state;
  while (pos < length) {
    if (length - pos < 2 || length - pos - 2 < p[pos + 1])
      return cmd.Fail(sense::kParameterListLength);
    const uint8_t code = p[pos] & kPageCodeMask;
    const uint8_t pageLength = p[pos + 1];
    const uint8_t* page = p + pos + 2;
    if (code != kUnitsPage || pageLength < kUnitsPageLength || page[0] > kLargestUnit ||
        GetBe16(page + 2) == 0)
      return cmd.Fail(sense::kInvalidFieldInParameters);
    next.measurementUnit = page[0];
    next.measurementDivisor = static_cast<uint16_t>(GetBe16(page + 2));
    pos += 2 + pageLength;
  }
  if (pos > length) return cmd.Fail(sense::kParameterListLength);
  e.state = next;
}

void ModeSense(Engine& e, Command& cmd) {
  const uint8_t page = cmd.Byte(2) & kPageCodeMask;
  if (page != kUnitsPage && page != kAllPages) return cmd.Fail(sense::kInvalidFieldInCdb);
  uint8_t b[kModeHeaderSize + 2 + kUnitsPageLength] = {};
  b[0] = sizeof b - 1;
  b[kModeHeaderSize] = kUnitsPage;
  b[kModeHeaderSize + 1] = kUnitsPageLength;
  b[kModeHeaderSize + 2] = e.state.measurementUnit;
  PutBe16(&b[kModeHeaderSize + 4], e.state.measurementDivisor);
  cmd.ReturnData(b, sizeof b, cmd.Byte(4));
}

// The device's self test finds nothing wrong; a failure found elsewhere
// (the store) stays reported until the next self test.
void SendDiagnostic(Engine& e, Command& cmd) {
  if (cmd.Be16(3) != 0) return cmd.Fail(sense::kInvalidFieldInCdb);
  if (cmd.Byte(1) & kSelfTestBit) e.state.diagnosticCode = 0;
}

// The code of the last failure found: a self test's, the store's, or the
// part of the mechanism that did not move.
void ReceiveDiagnostic(Engine& e, Command& cmd) {
  uint8_t b[8] = {0x80, 0x00, 0x00, 0x04};
  PutBe32(&b[4], e.state.diagnosticCode);
  cmd.ReturnData(b, sizeof b, cmd.Be16(3));
}

// The device wakes for every command; the request itself needs no answer.
void SleepControl(Engine&, Command&) {}

}  // namespace

void AddGenericCommands(CommandTable& t) {
  t.commands[kTestUnitReady] = {TestUnitReady, 6, Direction::None, 0};
  t.commands[kRequestSense] = {RequestSense, 6, Direction::FromDevice,
                               kAnswersAnyState | kKeepsSense | kAnswersReserved};
  t.commands[kInquiry] = {Inquiry, 6, Direction::FromDevice, kAnswersAnyState | kAnswersReserved};
  t.commands[kModeSelect] = {ModeSelect, 6, Direction::ToDevice, 0};
  t.commands[kReserveUnit] = {ReserveUnit, 6, Direction::None, 0};
  t.commands[kReleaseUnit] = {ReleaseUnit, 6, Direction::None, kAnswersReserved};
  t.commands[kModeSense] = {ModeSense, 6, Direction::FromDevice, 0};
  t.commands[kReceiveDiagnostic] = {ReceiveDiagnostic, 6, Direction::FromDevice, 0};
  t.commands[kSendDiagnostic] = {SendDiagnostic, 6, Direction::None, 0};
  t.commands[kSleepControl] = {SleepControl, 6, Direction::None, 0};
}

}  // namespace devsim
