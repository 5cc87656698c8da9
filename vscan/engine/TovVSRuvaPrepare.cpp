// What the model's virtual scanner does before a SCAN reaches the device:
// the scanner-side windows and pages, the recovery after a device error,
// the light curves, the sensor adjustment and a fresh driver process; and
// the scanner's inquiry, which tells how long to wait for a flatbed.
#include "engine/TovVSRuva.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "engine/TovTraceLog.h"
#include "pipeline/TovRuvaDriverProcess.h"
#include "platform/clock.h"

namespace {

// The extended inquiry: the long form carries the maximum window.
constexpr uint32_t kInquiryExLong = 48;
constexpr uint32_t kInquiryExShort = 40;
constexpr uint32_t kInquiryExMaxWindowEnd = 44;
// Byte of the standard inquiry that starts the product revision.
constexpr size_t kRevisionByte = 32;
// A revision below this one has neither the long inquiry nor the wait.
constexpr char kFirstWaitingRevision = '2';
// What a short extended inquiry lacks, in window units of 1/1200 inch.
constexpr uint32_t kPresetResolution = 1200;
constexpr uint32_t kPresetMaxWidth = 10208;
constexpr uint32_t kPresetMaxLength = 14028;

constexpr int kScanReadyRounds = 20;
constexpr uint32_t kScanReadyPauseMs = 500;
constexpr uint8_t kDataTypePaperCheck = 0x8B;
// OBJECT POSITION function that clears the device's error state.
constexpr uint32_t kPositionRecover = 4;

CTovTraceLog& TovVSRuvaPrepareLog() { return CTovTraceLog::Instance(); }

// Equal over the shorter of the two blocks, as the scanner's copy is
// compared with what would be sent.
bool SameOverShorter(const CTovCdbData& a, const CTovCdbData& b) {
  const size_t n = std::min(a.GetSize(), b.GetSize());
  return n == 0 || std::memcmp(a.Bytes().data(), b.Bytes().data(), n) == 0;
}

}  // namespace

bool CTovVSRuva::SetSenseData(const uint8_t* sense, uint32_t length) {
  if (!CTovVSBase::SetSenseData(sense, length)) return false;
  CTovRequestSenseData copy;
  const std::vector<uint8_t> bytes = SenseSnapshot(SCANNER);
  if (copy.Copy(bytes.data(), bytes.size()) && copy.IsError()) m_bDeviceError = true;
  return true;
}

int CTovVSRuva::OnDefineAddOn(const uint8_t* cdb, CTovDefineScanModeData& page) {
  if (!m_AddOn[DRIVER].Copy(page.GetPointer(), page.GetSize())) return kTovErrBadCommand;
  if (!ChangeAddOnData(page)) return kTovErrNoCallback;
  if (!m_AddOn[SCANNER].Copy(page.GetPointer(), page.GetSize())) return kTovErrBadCommand;
  return DeviceWrite(cdb, page.GetPointer(), static_cast<uint32_t>(page.GetSize()));
}

int CTovVSRuva::OnSetWindow(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  if (IsFlatbed()) {
    if (const int result = WaitScannerReady(); result != kTovSuccess) return result;
  }
  return CTovVSZel::OnSetWindow(cdb, data, length);
}

bool CTovVSRuva::ReadScannerInquiry() {
  CTovInquiryExData& scanner = m_InquiryEx[SCANNER];
  scanner.m_Values[0] = kPresetResolution;
  scanner.m_Values[1] = kPresetResolution;
  scanner.m_Values[2] = kPresetMaxWidth;
  scanner.m_Values[3] = kPresetMaxLength;
  const auto inquiry = m_Inquiry[SCANNER].Bytes();
  // The revision is compared as a signed byte, as the firmware's text is.
  const bool early = inquiry.size() > kRevisionByte &&
                     static_cast<int8_t>(inquiry[kRevisionByte]) < static_cast<int8_t>(kFirstWaitingRevision);
  const uint32_t length = IsSimulationMode() != 0 || early ? kInquiryExShort : kInquiryExLong;
  CTovInquiryCDB cdb;
  if (!cdb.MakeCDBEx() || !cdb.SetDataContent(CTovInquiryCDB::AllocationLength, length) || !scanner.SetSize(length))
    return false;
  if (DeviceRead(cdb, scanner) != kTovSuccess) return false;
  CTovInquiryExData& driver = m_InquiryEx[DRIVER];
  if (!driver.Copy(scanner.GetPointer(), scanner.GetSize())) return false;
  std::copy(std::begin(scanner.m_Values), std::end(scanner.m_Values), std::begin(driver.m_Values));
  return true;
}

int CTovVSRuva::WaitScannerReady() {
  if (m_bScanReady) return kTovSuccess;
  const auto inquiry = m_Inquiry[SCANNER].Bytes();
  if (IsSimulationMode() != 0 || (inquiry.size() > kRevisionByte && static_cast<int8_t>(inquiry[kRevisionByte]) <
                                                                         static_cast<int8_t>(kFirstWaitingRevision))) {
    m_bScanReady = true;
    return kTovSuccess;
  }
  for (int round = 0; round < kScanReadyRounds; ++round) {
    CTovReadCDB read(kDataTypePaperCheck, 0);
    uint8_t paper = 0;
    if (!read.SetTransferLength(1)) return kTovErrBadCommand;
    if (const int result = DeviceRead(read.GetPointer(), &paper, 1); result != kTovSuccess) return result;
    if (!ReadScannerInquiry()) return kTovErrNoCallback;
    const CTovInquiryExData& ex = m_InquiryEx[SCANNER];
    const bool long_form = ex.GetSize() > kInquiryExMaxWindowEnd;
    const uint32_t width = long_form ? ex.GetDataContent(CTovInquiryExData::Value40) : ex.m_Values[2];
    const uint32_t height = long_form ? ex.GetDataContent(CTovInquiryExData::Value44) : ex.m_Values[3];
    if (width != 0 && height != 0) {
      m_bScanReady = true;
      return kTovSuccess;
    }
    platform::SleepScaled(kScanReadyPauseMs);
  }
  // Not ready yet: the next flatbed window waits again.
  return kTovSuccess;
}

std::unique_ptr<CTovFilter> CTovVSRuva::CreateResamplingFilterObject() {
  std::unique_ptr<CTovFilter> filter(new (std::nothrow) CTovRuvaFilter(*this));
  // A RESCAN runs on the driver's thread, which the driver waits on: the
  // chain's resolution, tone and edge steps go to a second thread, a piece
  // behind.
  if (filter) filter->SetPipelined(true);
  return filter;
}

int CTovVSRuva::SendWindowIfChanged(TovSide side, CTovWindowData& window) {
  if (SameOverShorter(window, m_WindowData[SCANNER][side])) {
    TovVSRuvaPrepareLog().Write("Avairable SetWindow has already been set.");
    return kTovSuccess;
  }
  CTovSetWindowCDB cdb;
  if (const int result = DeviceWrite(cdb, window); result != kTovSuccess) return result;
  // Kept only once the device has it: a refused window goes out again at
  // the next SCAN.
  return m_WindowData[SCANNER][side].Copy(window.GetPointer(), window.GetSize()) ? kTovSuccess : kTovErrBadCommand;
}

int CTovVSRuva::PrepareScanSettings() {
  TovVSRuvaPrepareLog().Write("CTovVSRuva::PrepareScanSettings start");
  if (const int result = CheckScanSettings(); result != kTovSuccess) return result;
  for (int s = FRONT; s < SidesInUse(); ++s) {
    const TovSide side = static_cast<TovSide>(s);
    CTovWindowData window;
    const CTovWindowData& driver = m_WindowData[DRIVER][side];
    if (!window.Copy(driver.Bytes().data(), driver.Bytes().size()) || !ChangeSetWindow(window)) {
      TovVSRuvaPrepareLog().Write(
          "CTovVSRuva::PrepareScanSettings ChangeSetWindow(tmpSetWindow) failed");
      return kTovErrBadCommand;
    }
    AdjustDriverWindows();
    if (const int result = SendWindowIfChanged(side, window); result != kTovSuccess) return result;
  }
  TovVSRuvaPrepareLog().Write("CTovVSRuva::PrepareScanSettings 0");
  if (IsDuplex() && !DuplexAreaChangeWindowData()) {
    TovVSRuvaPrepareLog().Write(
        "CTovVSRuva::PrepareScanSettings DuplexAreaChangeWindowData() failed");
    return kTovErrBadCommand;
  }
  TovVSRuvaPrepareLog().Write("CTovVSRuva::PrepareScanSettings 1");
  CTovDefineScanModeData page;
  const CTovDefineScanModeData& driverPage = m_FilterControl[DRIVER];
  if (page.Copy(driverPage.Bytes().data(), driverPage.Bytes().size())) {
    ChangeFilterControlData(page);
    if (!SameOverShorter(page, m_FilterControl[SCANNER])) {
      CTovDefineScanModeCDB cdb;
      if (const int result = DeviceWrite(cdb, page); result != kTovSuccess) return result;
      m_FilterControl[SCANNER].Copy(page.GetPointer(), page.GetSize());
    }
  }
  // The resampling pass reads the pages the driver asked for.
  for (auto* copies : {m_ReadControl, m_FilterControl, m_AddOn})
    copies[RESAMPLING].Copy(copies[DRIVER].GetPointer(), copies[DRIVER].GetSize());
  TovVSRuvaPrepareLog().Write("CTovVSRuva::PrepareScanSettings end");
  return kTovSuccess;
}

int CTovVSRuva::PrepareScanProcess() {
  if (m_bDeviceError) {
    CTovObjectPositionCDB recover(kPositionRecover);
    if (const int result = DeviceNone(recover); result != kTovSuccess) return result;
    m_bDeviceError = false;
  }
  if (const int result = LoadLightCurveData(); result != kTovSuccess) return result;
  if (const int result = AdjustImageSensor(); result != kTovSuccess) return result;
  std::unique_ptr<CTovFilter> filter = CreateResamplingFilterObject();
  if (!filter) return kTovErrHandlerThrew;
  // The old process goes in any case; without the allocation the filter
  // goes with this scope.
  std::unique_ptr<CTovDriverProcess> process(new (std::nothrow) CTovRuvaDriverProcess(
      *this, m_RequestSense[DRIVER], &m_qOutputImage, std::move(filter)));
  const bool made = process != nullptr;
  m_DriverProcess.Set(std::move(process));
  return made ? kTovSuccess : kTovErrHandlerThrew;
}
