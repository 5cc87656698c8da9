// The model layer of the virtual scanner: set-up and settings commands.
#include "engine/TovVSZel.h"

#include <iterator>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "engine/TovRegistry.h"
#include "engine/TovTraceLog.h"
#include "pipeline/TovZelFilter.h"

namespace {

// The scan-mode pages in the order the set-up reads them.
constexpr uint32_t kScanModePages[] = {
    CTovDefineScanModeData::kReadControlPage,
    CTovDefineScanModeData::kFilterControlPage,
    CTovDefineScanModeData::kAddOnPage,
};

// Window identifiers 2 (front) and 3 (back) name a resampling window.
constexpr uint32_t kFrontWindow = 0;
constexpr uint32_t kFrontResamplingWindow = 2;
constexpr uint32_t kBackResamplingWindow = 3;

// What the device scans: full width, and grey unless colour, at 8 bits.
constexpr uint32_t kScannerBitsPerPixel = 8;

constexpr uint32_t kServiceQualifier = 0;

CTovTraceLog& TovVSZelLog() { return CTovTraceLog::Instance(); }

// Replaces `to` by the bytes of `from`; false when `from` is empty.
bool CopyBlock(CTovCdbData& to, CTovCdbData& from) { return to.Copy(from.GetPointer(), from.GetSize()); }

// Identifiers 0 and 2 give FRONT, and every other value gives BACK, so 1 and 3 share the back
// slot. The result picks the side only; the caller chooses between the DRIVER, SCANNER and
// RESAMPLING rows.
TovSide WindowSide(const CTovWindowData& window) {
  const uint32_t id = window.GetDataContent(CTovWindowData::WindowIdentifier);
  return id != kFrontWindow && id != kFrontResamplingWindow ? BACK : FRONT;
}

}  // namespace

CTovVSZel::CTovVSZel() {
  // This device delivers both sides of a duplex page interleaved in one
  // data stream.
  m_ComplexedDuplex = 1;
  // The key stays open for the life of the object, and the destructor closes it.
  OpenUserRegKey(GetRegKeyPath() + "\\" + kRegSubKeyGeneral, m_hGeneralKey);
}

CTovVSZel::~CTovVSZel() { CloseRegKey(m_hGeneralKey); }

// --- Set-up ------------------------------------------------------------------

bool CTovVSZel::SetUp() {
  // The reads run in this order and stop at the first failure, so neither the filter nor the
  // driver process is built until the inquiry data and the mode pages are in place.
  if (!ReadStandardInquiry() || !ReadScannerInquiry() || !ReadScanModePages()) return false;
  std::unique_ptr<CTovFilter> filter = CreateResamplingFilterObject();
  if (!filter) return false;
  // Without the allocation the filter is not handed on and goes with this
  // scope.
  std::unique_ptr<CTovDriverProcess> process(
      new (std::nothrow) CTovDriverProcess(*this, m_RequestSense[DRIVER], &m_qOutputImage, std::move(filter)));
  // Noted before the move, because a moved-from unique_ptr is null and could no longer tell
  // whether the allocation worked.
  const bool made = process != nullptr;
  m_DriverProcess.Set(std::move(process));
  return made;
}

// Asks for kStandardInquiryLength bytes into a buffer sized to match, then duplicates the answer:
// the SCANNER copy is what the device sent, the DRIVER copy a separate block.
bool CTovVSZel::ReadStandardInquiry() {
  CTovInquiryCDB inquiry;
  if (!inquiry.SetDataContent(CTovInquiryCDB::AllocationLength, kStandardInquiryLength) ||
      !m_Inquiry[SCANNER].SetSize(kStandardInquiryLength))
    return false;
  if (DeviceRead(inquiry, m_Inquiry[SCANNER]) != kTovSuccess) return false;
  return CopyBlock(m_Inquiry[DRIVER], m_Inquiry[SCANNER]) && m_Inquiry[DRIVER].GetSize() != 0;
}

bool CTovVSZel::ReadScannerInquiry() {
  CTovInquiryCDB inquiry;
  // MakeCDBEx comes first and the length after it, since the template it lays down asks for no
  // data.
  if (!inquiry.MakeCDBEx() || !inquiry.SetDataContent(CTovInquiryCDB::AllocationLength, kInquiryExLength) ||
      !m_InquiryEx[SCANNER].SetSize(kInquiryExLength))
    return false;
  // A page the device did not give would be read as the device's limits.
  if (DeviceRead(inquiry, m_InquiryEx[SCANNER]) != kTovSuccess) return false;
  if (!CopyBlock(m_InquiryEx[DRIVER], m_InquiryEx[SCANNER])) return false;
  // m_Values is carried over element by element in addition to the raw bytes. The bound comes from
  // the array itself, so the loop follows a change of its size.
  for (size_t i = 0; i < std::size(m_InquiryEx[DRIVER].m_Values); ++i)
    m_InquiryEx[DRIVER].m_Values[i] = m_InquiryEx[SCANNER].m_Values[i];
  return m_InquiryEx[DRIVER].GetSize() != 0;
}

// Allows one retry at most, and only when the stored sense data reports a power-on or reset. The
// second attempt starts again from the first page, overwriting any pages the first one had already
// read.
bool CTovVSZel::ReadScanModePages() {
  if (ReadScanModePagesOnce()) return true;
  // A device that has just restarted answers its first command with unit
  // attention; the pages are there when asked again.
  return ScannerReportsPowerOnReset() && ReadScanModePagesOnce();
}

bool CTovVSZel::ReadScanModePagesOnce() {
  for (const uint32_t pageCode : kScanModePages) {
    // Points at the member array for this page, which is then indexed by SCANNER and DRIVER. Any
    // code other than the first two falls through to m_AddOn, so a page added to kScanModePages
    // needs a branch of its own here.
    CTovDefineScanModeData* copies = pageCode == CTovDefineScanModeData::kReadControlPage ? m_ReadControl
                                     : pageCode == CTovDefineScanModeData::kFilterControlPage
                                         ? m_FilterControl
                                         : m_AddOn;
    CTovGetScanModeCDB getScanMode;
    if (!WriteCdbField(getScanMode, CTovGetScanModeCDB::kPageCode, pageCode) ||
        !WriteCdbField(getScanMode, CTovGetScanModeCDB::kAllocationLength, kScanModePageLength) ||
        !copies[SCANNER].SetSize(kScanModePageLength))
      return false;
    if (DeviceRead(getScanMode, copies[SCANNER]) != kTovSuccess) return false;
    // An empty block counts as a failure, so a true result means each page has a non-empty DRIVER
    // copy.
    if (!CopyBlock(copies[DRIVER], copies[SCANNER]) || copies[DRIVER].GetSize() == 0) return false;
  }
  return true;
}

// Parses a local copy of the SCANNER sense bytes. Bytes that the sense object refuses count as "no
// reset", which makes ReadScanModePages give up without a retry.
bool CTovVSZel::ScannerReportsPowerOnReset() {
  const std::vector<uint8_t> bytes = SenseSnapshot(SCANNER);
  CTovRequestSenseData sense;
  return sense.Copy(bytes.data(), bytes.size()) && sense.IsPowerOnReset();
}

std::unique_ptr<CTovFilter> CTovVSZel::CreateResamplingFilterObject() {
  // A failed allocation yields a null pointer instead of an exception, and SetUp turns that into
  // its own failure.
  return std::unique_ptr<CTovFilter>(new (std::nothrow) CTovZelFilter(*this));
}

// --- Settings commands -----------------------------------------------------------

int CTovVSZel::OnInquiry(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  CTovInquiryCDB inquiry;
  // The number of bytes taken from the caller's block is set by the command class, not by the
  // caller. The answer goes straight into the caller's buffer and leaves the stored m_Inquiry
  // copies untouched.
  if (!inquiry.Copy(cdb, inquiry.GetCDBLen())) {
    TovVSZelLog().Write(
        "CTovVSZel::OnInquiry tmpInquiryCdb.Copy(lpCDB,tmpInquiryCdb.GetCDBLen() failed");
    return kTovErrBadCommand;
  }
  return DeviceRead(inquiry.GetPointer(), data, length);
}

int CTovVSZel::OnModeSelect(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  // The parameters are kept before they are sent, so m_ModeSelect holds them even if the device
  // then rejects the command. The device gets the caller's data unchanged.
  if (!m_ModeSelect.Copy(data, length)) {
    TovVSZelLog().Write("CTovVSZel::OnModeSelect m_ModeSelect.Copy(lpData, dwDataLen) failed");
    return kTovErrBadCommand;
  }
  return DeviceWrite(cdb, data, length);
}

int CTovVSZel::OnSetWindow(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  CTovWindowData window;
  if (!window.Copy(data, length)) {
    TovVSZelLog().Write("CTovVSZel::OnSetWindow tmpSetWindow.Copy(lpData,dwDataLen) failed");
    return kTovErrBadCommand;
  }
  const uint32_t id = window.GetDataContent(CTovWindowData::WindowIdentifier);
  if (id == kFrontResamplingWindow || id == kBackResamplingWindow) {
    // Kept for the resampling pass; the device never sees it.
    return CopyBlock(m_WindowData[RESAMPLING][WindowSide(window)], window) ? kTovSuccess : kTovErrBadCommand;
  }
  // Must precede ChangeSetWindow, which edits the window in place. With a requested width of 1000
  // and a device maximum of 3000, the DRIVER copy keeps 1000 while the SCANNER copy and the device
  // get 3000.
  if (!CopyBlock(m_WindowData[DRIVER][WindowSide(window)], window)) return kTovErrBadCommand;
  if (!ChangeSetWindow(window)) {
    TovVSZelLog().Write("CTovVSZel::OnSetWindow ChangeSetWindow(tmpSetWindow) failed");
    return kTovErrBadCommand;
  }
  if (!CopyBlock(m_WindowData[SCANNER][WindowSide(window)], window)) return kTovErrBadCommand;
  return DeviceWrite(cdb, window.GetPointer(), static_cast<uint32_t>(window.GetSize()));
}

// Turns the requested window into the one the device scans. A width equal to the maximum passes
// and a larger one is refused; anything narrower is widened to the maximum.
bool CTovVSZel::ChangeSetWindow(CTovWindowData& window) {
  const uint32_t maxWidth = GetMaxScanWidth(SCANNER);
  if (window.GetDataContent(CTovWindowData::WindowWidth) > maxWidth) {
    TovVSZelLog().Write(
        "ChangeSetWindow(CTovWindowData &setWindow) error : MaxWindowSize < SetWindow.Width");
    return false;
  }
  return window.SetDataContent(CTovWindowData::WindowWidth, maxWidth) &&
         window.SetCompositionAndDepth(kScannerBitsPerPixel);
}

int CTovVSZel::OnDefineReadControl(const uint8_t* cdb, CTovDefineScanModeData& page) {
  return SendScanModePage(cdb, page, m_ReadControl, &CTovVSZel::ChangeReadControlData,
                          "CTovVSZel::OnDefineReadControl ChangeReadControlData(readControlData) failed");
}

int CTovVSZel::OnDefineFilterControl(const uint8_t* cdb, CTovDefineScanModeData& page) {
  return SendScanModePage(cdb, page, m_FilterControl, &CTovVSZel::ChangeFilterControlData,
                          "CTovVSZel::OnDefineFilterControl ChangeFilterControlData(filterControlData) failed");
}

// Shared path of the read and filter control pages. `copies` is the page's member array and
// `change` the member function that adapts the page in place, so the DRIVER copy is taken before
// the call and the SCANNER copy after it.
int CTovVSZel::SendScanModePage(const uint8_t* cdb, CTovDefineScanModeData& page,
                                CTovDefineScanModeData* copies,
                                bool (CTovVSZel::*change)(CTovDefineScanModeData&), const char* failure) {
  if (page.GetModeField(CTovDefineScanModeData::Renewal) == 1) {
    // A renewed page only describes the resampling pass.
    return CopyBlock(copies[RESAMPLING], page) ? kTovSuccess : kTovErrBadCommand;
  }
  if (!CopyBlock(copies[DRIVER], page)) return kTovErrBadCommand;
  if (!(this->*change)(page)) {
    TovVSZelLog().Write(failure);
    return kTovErrBadCommand;
  }
  // Reached only once the change has succeeded, so the SCANNER copy matches the bytes passed to
  // DeviceWrite below.
  if (!CopyBlock(copies[SCANNER], page)) return kTovErrBadCommand;
  return DeviceWrite(cdb, page.GetPointer(), static_cast<uint32_t>(page.GetSize()));
}

// Only stores the page as requested; no command goes to the device from here, which is why the
// command block is unnamed.
int CTovVSZel::OnDefineAddOn(const uint8_t*, CTovDefineScanModeData& page) {
  return CopyBlock(m_AddOn[DRIVER], page) ? kTovSuccess : kTovErrBadCommand;
}

// Clears the resampling field in the caller's own page, so a caller that still needs the requested
// value must copy the page first.
bool CTovVSZel::ChangeAddOnData(CTovDefineScanModeData& page) {
  // Refused by a page too short to hold the field.
  return page.SetModeField(CTovDefineScanModeData::ReSampling, 0);
}

// --- Before a scan -----------------------------------------------------------------

int CTovVSZel::CheckScanSettings() {
  // Size zero marks data not yet read, here and for m_ReadServiceData below. Once both blocks are
  // filled, this method succeeds without sending a command.
  if (m_InquiryEx[SCANNER].GetSize() == 0) {
    CTovInquiryCDB inquiry;
    // The page's template asks for nothing; the set-up's length serves.
    if (!inquiry.MakeCDBEx() || !inquiry.SetDataContent(CTovInquiryCDB::AllocationLength, kInquiryExLength)) {
      TovVSZelLog().Write("CTovVSZel::CheckScanSettings InquiryExCdb.MakeCDBEx() failed");
      return kTovErrBadCommand;
    }
    // The buffer takes its size from the command itself, so it matches the length the device is
    // asked for.
    if (!m_InquiryEx[SCANNER].SetSize(inquiry.GetAllocationLength())) {
      TovVSZelLog().Write(
          "CTovVSZel::CheckScanSettings "
          "m_InquiryEx[SCANNER].SetSize(InquiryExCdb.GetAllocationLength()) "
          "failed");
      return kTovErrBadCommand;
    }
    // The device's own result code is passed on, unlike the local failures above, which all return
    // kTovErrBadCommand.
    if (const int result = DeviceRead(inquiry, m_InquiryEx[SCANNER]); result != kTovSuccess) {
      // Left empty, so that the next scan asks again instead of reading
      // what the device never sent as its limits.
      m_InquiryEx[SCANNER].SetSize(0);
      return result;
    }
  }
  if (m_ReadServiceData.GetSize() != 0) return kTovSuccess;
  CTovReadCDB read;
  if (!read.MakeCDB(CTovReadCDB::kDataTypeService, kServiceQualifier)) return kTovErrBadCommand;
  if (!m_ReadServiceData.SetSize(read.GetTransferLength())) {
    TovVSZelLog().Write(
        "CTovVSZel::CheckScanSettings m_ReadServiceData.SetSize(readCDB.GetTransferLength()) "
        "failed");
    return kTovErrBadCommand;
  }
  const int result = DeviceRead(read, m_ReadServiceData);
  // Emptied on failure because the size test above would otherwise take the buffer for valid data
  // and never ask again.
  if (result != kTovSuccess) m_ReadServiceData.SetSize(0);
  return result;
}
