// The model layer of the virtual scanner: the settings store beside the
// command engine, the set-up once the driver is connected, and the commands
// that carry settings, kept as the driver sent them and translated for the
// device.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "engine/TovCdbData.h"
#include "engine/TovSetting.h"
#include "engine/TovVS.h"
#include "pipeline/TovAutoPtr.h"
#include "pipeline/TovDriverProcess.h"
#include "pipeline/TovFilter.h"
#include "platform/registry.h"

// What the set-up asks of the device.
constexpr uint32_t kStandardInquiryLength = 36;
constexpr uint32_t kInquiryExLength = 30;
constexpr uint32_t kScanModePageLength = 20;

class CTovVSZel : public CTovVS, public CTovSetting {
 public:
  CTovVSZel();
  ~CTovVSZel() override;

  // The device's inquiry answers and scan-mode pages into the store, and
  // the driver process; false when any of them cannot be had.
  bool SetUp() override;

  int OnModeSelect(const uint8_t* cdb, uint8_t* data, uint32_t length) override;
  int OnDefineReadControl(const uint8_t* cdb, CTovDefineScanModeData& page) override;
  int OnDefineFilterControl(const uint8_t* cdb, CTovDefineScanModeData& page) override;
  int OnDefineAddOn(const uint8_t* cdb, CTovDefineScanModeData& page) override;
  int OnSetWindow(const uint8_t* cdb, uint8_t* data, uint32_t length) override;
  int OnInquiry(const uint8_t* cdb, uint8_t* data, uint32_t length) override;

  // The extended inquiry page into both copies.
  virtual bool ReadScannerInquiry();
  // The read-control, filter-control and add-on pages into both copies.
  virtual bool ReadScanModePages();
  virtual std::unique_ptr<CTovFilter> CreateResamplingFilterObject();
  // Run at every SCAN before the device is told to scan.
  virtual int PrepareScanSettings() { return CheckScanSettings(); }
  // --- Scan preparation (the SCAN handler calls PrepareScanSettings, then this)
  // A new resampling filter and driver process for the next batch: kTovErrHandlerThrew
  // without a filter (the old process kept) or without the process (none
  // kept then).
  virtual int PrepareScanProcess() {
    std::unique_ptr<CTovFilter> filter = CreateResamplingFilterObject();
    if (!filter) return kTovErrHandlerThrew;
    std::unique_ptr<CTovDriverProcess> process(
        new (std::nothrow) CTovDriverProcess(*this, m_RequestSense[DRIVER], &m_qOutputImage, std::move(filter)));
    const bool made = process != nullptr;
    m_DriverProcess.Set(std::move(process));
    return made ? kTovSuccess : kTovErrHandlerThrew;
  }
  // --- end of the scan preparation.
  // The driver's window made into the one the device scans.
  virtual bool ChangeSetWindow(CTovWindowData& window);
  virtual bool ChangeReadControlData(CTovDefineScanModeData&) { return true; }
  virtual bool ChangeFilterControlData(CTovDefineScanModeData&) { return true; }
  // The add-on page without its resampling request.
  virtual bool ChangeAddOnData(CTovDefineScanModeData& page);

  // The device's capability pages that a scan needs: the extended inquiry
  // (when the set-up left none) and the service page.
  int CheckScanSettings();

  // --- Scan, page and table commands (TovVSCommands.cpp)
  int OnScan(const uint8_t* cdb, uint8_t* data, uint32_t length) override;
  int Rescan(const uint8_t* cdb, uint8_t* data, uint32_t length) override;
  int Discard(const uint8_t* cdb, uint8_t* data, uint32_t length) override;
  int OnReadImage(const uint8_t* cdb, uint8_t* data, uint32_t length) override;
  int OnReadAutoSizeResult(const uint8_t* cdb, uint8_t* data, uint32_t length) override;
  int OnReadMarginResult(const uint8_t* cdb, uint8_t* data, uint32_t length) override;
  int OnReadServiceData(const uint8_t* cdb, uint8_t* data, uint32_t length) override;
  int OnUnloadObject(const uint8_t* cdb, uint32_t cdbLength) override;
  int OnLoadObject(const uint8_t* cdb, uint32_t cdbLength) override;
  int OnSendGammaData(const uint8_t* cdb, uint8_t* data, uint32_t length) override;
  // The side of the page the driver reads next.
  TovSide CurrentSide() const { return m_ResamplingSide == FRONT ? FRONT : BACK; }

  // --- Scan and edit threads (TovVSScanThread.cpp)
  void ScanImageThread() override;
  void EditImageThread() override;
  // The raster one group of READs fills; null when none can be made.
  virtual std::unique_ptr<CTovImageRaster> CreateImageRasterObject();
  // The page's result blocks into the scan queue; 0 or the first failure.
  virtual int PushPageResults();
  // The message that hands the page filter to the edit thread; null
  // without a filter.
  virtual TovMsgPtr CreateFilterObjectMsg();
  // How many pages the scan thread may read ahead of the driver.
  virtual uint32_t GetPagesAhead();
  // Whether the scan thread stops after the current page; counts the page.
  virtual bool IsBatchEnd();
  // The generic page filter.
  std::unique_ptr<CTovFilter> CreateFilterObject();
  int PushAutoSizeResult();
  int PushMarginResult();
  // --- end of the scan and edit threads.

  CTovDriverProcess* GetDriverProcess() const { return m_DriverProcess.Get(); }

 protected:
  CTovAutoPtr<CTovDriverProcess> m_DriverProcess;
  // Set when the scan thread must stop reading pages. (Atomic, as the
  // scan thread reads what the caller's thread writes.)
  std::atomic<uint8_t> m_bStop{0};
  // Set while an unload is on its way to the device.
  std::atomic<uint8_t> m_bUnload{0};
  // Set while the scan thread's page loop runs.
  std::atomic<uint8_t> m_bScanRunning{0};
  platform::RegKey m_hGeneralKey;
  // Pages read in the current batch.
  uint32_t m_PageCount = 1;
  // The current page goes into a raw dump (read at the page's start; the
  // scan thread's own).
  bool m_bRawScanImage = false;

  // --- The scan thread's steps (TovVSScanThread.cpp)
  void RequestScanStop(bool stop) override;
  // The scanner's sense block and its companion value as they are now.
  void ScannerSense(CTovRequestSenseData& copy);
  void ScanPage();
  void ReadImageProcess();
  bool ImageDataStart();
  bool ImageData(std::unique_ptr<CTovImageRaster>& raster, bool& firstPending);
  bool ImageDataEnd(std::unique_ptr<CTovImageRaster>& raster);
  // The raster into the page's raw dump while the "RawScanImage" switch is on.
  void AppendRawScanImage(CTovImageRaster& raster);
  bool ScannerError();
  void SendMemoryError();
  bool AbortScan();
  // Ends the batch after a page whose results the library itself could not
  // make: the unknown-error sense, since the scanner's own sense block
  // still tells of the page's end.
  bool SendUnknownError();
  // A page result that failed: the device's own sense for a device error,
  // the unknown error for a failure of the library.
  bool PageResultError(int result);
  bool AfterPage();
  // Into the scan queue, waiting as long as it takes for a place.
  bool PushScan(TovMsgPtr message);
  bool PushScanNew(int32_t id);
  // A result block read from the device, pushed under `tag`.
  int PushResult(uint32_t qualifier, int32_t tag, const char* who);
  // --- end of the scan thread's steps.

 private:
  bool ReadStandardInquiry();
  // One pass over the three pages; false at the first that fails.
  bool ReadScanModePagesOnce();
  bool ScannerReportsPowerOnReset();
  // The translated page kept as the scanner's and written to the device.
  int SendScanModePage(const uint8_t* cdb, CTovDefineScanModeData& page, CTovDefineScanModeData* copies,
                       bool (CTovVSZel::*change)(CTovDefineScanModeData&), const char* failure);
};
