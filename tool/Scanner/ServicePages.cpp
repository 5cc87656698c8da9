// The service pages, the serial number, the type 0x99 block and the motor
// check. A change is a read of the whole page, a patch and a send.
#include <cstring>

#include "Scanner/CommandRows.h"
#include "Scanner/Scanner.h"
#include "platform/clock.h"
#include "sti/device_pages.h"

namespace {

// The counter words a reset clears.
constexpr size_t kResetWords[] = {
    sti::kCounterTotal,       sti::kCounterFeed,        sti::kCounterJam1,        sti::kCounterJam2,
    sti::kCounterJam3,        sti::kCounterRollerBase1, sti::kCounterRollerReset1, sti::kCounterRollerBase2,
    sti::kCounterRollerReset2, sti::kCounterRollerBase3, sti::kCounterRollerReset3,
};

// The high-speed pass of MotorCheck uses the smaller number and the low-speed pass the larger one.
constexpr uint16_t kSpeedHigh = 100;
constexpr uint16_t kSpeedLow = 600;

}  // namespace

// Any qualifier other than the setting page's selects the counter page. The caller's array is
// resized only after the command has returned.
void CScanner::ReadServiceData(uint8_t qualifier, CByteArray& page) {
  CServiceData data(nullptr, 0);
  data.SetSize(kServicePageLength);
  ExecIn(Cdb(qualifier == sti::kSettingPageQualifier ? rows::kReadSettingPage : rows::kReadCounterPage), data);
  page.SetSize(kServicePageLength);
  std::memcpy(page.GetData(), data.GetData(), kServicePageLength);
}

void CScanner::SendServiceData(uint8_t qualifier, const CByteArray& page) {
  CServiceData data(nullptr, 0);
  data.SetSize(kServicePageLength);
  // A page longer than kServicePageLength loses its tail; one from ReadServiceData has exactly
  // that length.
  std::memcpy(data.GetData(), page.GetData(), std::min<uint32_t>(page.GetSize(), kServicePageLength));
  ExecOut(Cdb(qualifier == sti::kSettingPageQualifier ? rows::kSendSettingPage : rows::kSendCounterPage), data);
}

namespace {
// Reads a page into a buffer whose big-endian accessors serve the patch.
CMsgBuffer ReadPage(CScanner& s, uint8_t qualifier) {
  // The page is filled through its CByteArray base, and the same object then offers GetLong and
  // SetLong to the callers.
  CMsgBuffer page;
  s.ReadServiceData(qualifier, page);
  return page;
}
}  // namespace

// The whole page goes back to the device, so everything outside kResetWords, the serial number
// included, is returned as it was read.
void CScanner::ResetCounters() {
  CMsgBuffer page = ReadPage(*this, sti::kCounterPageQualifier);
  for (size_t at : kResetWords) page.SetLong(static_cast<uint32_t>(at), 0);
  SendServiceData(sti::kCounterPageQualifier, page);
}

uint32_t CScanner::GetPaperSupplyCount() {
  // Nothing is cached: each getter of this kind costs one full page read.
  return ReadPage(*this, sti::kCounterPageQualifier).GetLong(sti::kCounterTotal);
}

uint32_t CScanner::GetMaximumDocumentLength() {
  return ReadPage(*this, sti::kSettingPageQualifier).GetLong(sti::kSettingMaxDocumentLength);
}

void CScanner::SetMaximumDocumentLength(uint32_t micrometres) {
  // The setting page also holds the sleep mode. Starting from a fresh read keeps that and the
  // other fields unchanged when the page is sent.
  CMsgBuffer page = ReadPage(*this, sti::kSettingPageQualifier);
  page.SetLong(sti::kSettingMaxDocumentLength, micrometres);
  SendServiceData(sti::kSettingPageQualifier, page);
}

uint32_t CScanner::GetSleepMode() {
  return ReadPage(*this, sti::kSettingPageQualifier).GetLong(sti::kSettingSleepMode);
}

void CScanner::SetSleepMode(uint32_t value) {
  // Read first for the same reason as in SetMaximumDocumentLength: the two settings share one
  // page.
  CMsgBuffer page = ReadPage(*this, sti::kSettingPageQualifier);
  page.SetLong(sti::kSettingSleepMode, value);
  SendServiceData(sti::kSettingPageQualifier, page);
}

uint32_t CScanner::GetLongDocumentLength() {
  // The page content is dropped; the returned length is a constant and does not depend on it.
  ReadPage(*this, sti::kCounterPageQualifier);
  return sti::kDocumentLengthLong;
}

uint32_t CScanner::GetNormalDocumentLength() {
  ReadPage(*this, sti::kCounterPageQualifier);
  return sti::kDocumentLengthStandard;
}

void CScanner::SetSerialNumber(const std::string& serial) {
  CMsgBuffer page = ReadPage(*this, sti::kCounterPageQualifier);
  // At most kSerialLength bytes are copied, so a longer string is cut and cannot run into the
  // neighbouring counter fields.
  std::memcpy(page.GetData() + sti::kCounterSerial, serial.data(), std::min(serial.size(), sti::kSerialLength));
  SendServiceData(sti::kCounterPageQualifier, page);
}

std::string CScanner::GetSerialNumber() {
  const CMsgBuffer page = ReadPage(*this, sti::kCounterPageQualifier);
  const char* p = reinterpret_cast<const char*>(page.GetData() + sti::kCounterSerial);
  // A serial number that fills its field has no terminating zero, so the search for the end is
  // bounded by the field length.
  return std::string(p, strnlen(p, sti::kSerialLength));
}

bool CScanner::HasSerialNumber() {
  // In boot mode the answer is yes without reading the counter page.
  if (IsBootMode()) return true;
  const CMsgBuffer page = ReadPage(*this, sti::kCounterPageQualifier);
  const uint8_t* p = page.GetData() + sti::kCounterSerial;
  // A field counts as blank only when it is filled throughout with one of these three values;
  // zeros followed by a single other digit are a serial number.
  for (uint8_t blank : {uint8_t{'0'}, uint8_t{0x00}, uint8_t{0xFF}}) {
    bool all = true;
    for (size_t i = 0; i < sti::kSerialLength && all; ++i) all = p[i] == blank;
    if (all) return false;
  }
  return true;
}

void CScanner::ReadType99Data(CMsgBuffer& buffer) {
  buffer.SetSize(0);
  buffer.SetSize(16);
  ExecIn(Cdb(rows::kReadType99), buffer);
}

uint16_t CScanner::ReadType99Word() {
  CMsgBuffer block;
  ReadType99Data(block);
  // The firmware revision selects which word is returned. The comparison is by characters, so
  // "0.12" takes word 3, while "0.13" and "1.00" take word 7.
  return m_firmwareRevision.compare("0.13") < 0 ? block.GetWord(3) : block.GetWord(7);
}

std::string CScanner::GetBoardPartNumber(const char* kind) const {
  // A null kind is treated as an empty string and goes on to the lookup by product name.
  const std::string k = kind ? kind : "";
  if (k == "MAIN") return "QB2-????";
  // The product name occupies characters 8 to 23, so a shorter identification yields an empty part
  // number.
  if (m_identification.size() < 24) return {};
  std::string product = m_identification.substr(8, 16);
  const size_t first = product.find_first_not_of(' ');
  const size_t last = product.find_last_not_of(' ');
  // Padding has to go before the exact comparisons below: an 8-character name arrives with 8
  // blanks behind it. A field of blanks only becomes empty and ends at the fallback.
  product = first == std::string::npos ? std::string() : product.substr(first, last - first + 1);
  if (product == "VX-2600A") return "QA7-2210";
  if (product == "VX-2200A") return "QA7-2228";
  return "QA7-????";
}

void CScanner::MotorCheck() {
  const uint32_t wait = static_cast<uint32_t>(Profile(kMotorCheckWaitTime));
  ShowStatus("Motor Check Start.");
  // Both motors are stopped before the first start, so the check does not depend on what ran
  // before.
  MainMotorOff();
  PickMotorOff();
  ShowStatus("Motor Check Hi Speed.");
  MainMotorOn(kSpeedHigh, false, false);
  PickMotorOn(kSpeedHigh, false, false);
  // Both motors run together for the time taken from the profile, and the same time is used for
  // the low-speed pass.
  platform::SleepScaled(wait);
  // The motors are stopped between the passes, so each speed is set from a standstill command
  // rather than on top of the other.
  MainMotorOff();
  PickMotorOff();
  ShowStatus("Motor Check Low Speed.");
  MainMotorOn(kSpeedLow, false, false);
  PickMotorOn(kSpeedLow, false, false);
  platform::SleepScaled(wait);
  MainMotorOff();
  PickMotorOff();
  ShowStatus("Motor Check End.");
}
