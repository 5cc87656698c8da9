// The model layer of the virtual scanner: the settings store beside the
// command engine, the set-up once the driver is connected, and the commands
// that carry settings, kept as the driver sent them and translated for the
// device.
#pragma once

#include <cstdint>
#include <memory>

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
  // The driver's window made into the one the device scans.
  virtual bool ChangeSetWindow(CTovWindowData& window);
  virtual bool ChangeReadControlData(CTovDefineScanModeData&) { return true; }
  virtual bool ChangeFilterControlData(CTovDefineScanModeData&) { return true; }
  // The add-on page without its resampling request.
  virtual bool ChangeAddOnData(CTovDefineScanModeData& page);

  // The device's capability pages that a scan needs: the extended inquiry
  // (when the set-up left none) and the service page.
  int CheckScanSettings();

  CTovDriverProcess* GetDriverProcess() const { return m_DriverProcess.Get(); }

 protected:
  CTovAutoPtr<CTovDriverProcess> m_DriverProcess;
  // Set when the scan thread must stop reading pages.
  uint8_t m_bStop = 0;
  // Set while an unload is on its way to the device.
  uint8_t m_bUnload = 0;
  // Set while the scan thread's page loop runs.
  uint8_t m_bScanRunning = 0;
  platform::RegKey m_hGeneralKey;
  // Pages read in the current batch.
  uint32_t m_PageCount = 1;

 private:
  bool ReadStandardInquiry();
  // One pass over the three pages; false at the first that fails.
  bool ReadScanModePagesOnce();
  bool ScannerReportsPowerOnReset();
  // The translated page kept as the scanner's and written to the device.
  int SendScanModePage(const uint8_t* cdb, CTovDefineScanModeData& page, CTovDefineScanModeData* copies,
                       bool (CTovVSZel::*change)(CTovDefineScanModeData&), const char* failure);
};
