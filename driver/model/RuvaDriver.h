// The model's driver class: the VX-2200A's answers to the generic driver's
// hooks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/SDK_DRIVERC.h"
#include "flow/PageGeometry.h"
#include "model/ModelInquiry.h"
#include "model/RVVirtualScan.h"

class RuvaDriverC final : public SDK_DRIVERC {
 public:
  RuvaDriverC();
  ~RuvaDriverC() override;

  // --- Driver initialisation (RuvaNewDriver.cpp): the generic part, then
  // the model's capabilities and defaults; routing through the virtual
  // scanner library is on from here.
  int NewDriver() override;
  // --- end of driver initialisation.

  // --- The start of scanning (RuvaDriver.cpp): the generic start, then
  // the model's INQUIRY and the panel value's reset, whose failures the
  // start does not mind.
  int StartDriver() override;
  // --- end of the start of scanning.

  // Each side of a sheet comes as a page of its own.
  int SheetKind() override { return 4; }

  // Kit operations.
  void GetDialogName(int kind, std::string& name, uint8_t& flag) override;
  // Every setting of this model can be scanned: the state byte is cleared
  // and answered.
  int IsScanImpossible(int which) override;
  bool IsScannerMemoryShort() override;
  const uint32_t* GetSupportedList() const override;
  const StiDeviceEntry* GetStiDeviceList() const override;

  // The executors, routed through the virtual scanner library while the
  // routing flag is on (RVVirtualScan.cpp).
  void ExecNoDataBlock(CommandBlock* cdb) override;
  void ExecNoData(const uint8_t* cdb, uint32_t cdbLength) override;
  void ExecReadToMsgData(CommandBlock* cdb, SDKMsgDataC* data, uint32_t length) override;
  void ExecReadBlock(CommandBlock* cdb, void* data, uint32_t length) override;
  void ExecReadToBlock(CommandBlock* cdb, CommandBlock* data, uint32_t length) override;
  void ExecReadRaw(const uint8_t* cdb, void* data, uint32_t length) override;
  void ExecWriteBlock(CommandBlock* cdb, const void* data, uint32_t length) override;
  void ExecWriteFromBlock(CommandBlock* cdb, CommandBlock* data, uint32_t length) override;
  void ExecWriteRaw(const uint8_t* cdb, const void* data, uint32_t length) override;
  // The transport's check after a command; a command that the library
  // sent through a callback hands its sense data to the library.
  void CheckError(int32_t error, const uint8_t* status) override;

  // TEST UNIT READY, asked again while the scanner is not ready.
  int CheckUnitReady() override;
  // The connection's largest transfer, at most 4 MiB.
  int GetMaxTransfer(int hostAdapter) override;

  // The vendor page 0xF0 and the geometry read from it (ModelInquiry.cpp).
  InquiryInformation* Inquiry(InquiryInformation* out, bool refresh) override;
  int GetMaxWidth(int resolution) override;
  SDKRatC* GetMaxLengthInch(SDKRatC* out) override;
  // A user's page size: at least 50.0 mm wide and 53.9 mm long.
  void GetCustomPageSizeRange(SDKRatC width[2], SDKRatC length[2]) override;

  // --- Object position, scan, stop batch and the custom colour cells
  // (ScanCommands.cpp, ColorCells.cpp).
  int ObjectPosition(int function) override;
  int Scan(int duplex, int front) override;
  int StopBatch() override;
  // Sends the cells of the scanner's colour space whose hue lies within
  // `hueRange` degrees around the hue of `targetColor` (0x00BBGGRR), as the
  // drop-out or the emphasis colour of one side: a positive `window` is a
  // front window, any other a back one.
  void SendCustomColourCells(int window, bool dropOut, bool emphasis, uint32_t targetColor,
                             long hueRange);
  // --- end of object position, scan, stop batch and the colour cells.

  // --- Mode select, set window, batch and page hooks (SetWindow.cpp,
  // BatchHooks.cpp).
  int ModeSelect() override;
  int SetDefaultWindow() override;
  void ModeSelectAndDefaultWindow() override;
  int SetWindow(const WindowCondition& condition) override;
  // The scan area of a side in 1/1200 inch from the page extents (the
  // page geometry's true-image rectangle with the margin).
  virtual void ScanAreaWithMargin(int32_t area[4], const SDKRatC extents[4], long marginMm,
                                  bool back, long resolution);
  // What one READ of at most `total` bytes carries for lines of
  // `lineBytes` bytes: whole lines, the READ's line and the total.
  struct ReadTransfer {
    uint32_t lines = 0;
    uint32_t lineBytes = 0;
    uint32_t bytes = 0;
  };
  ReadTransfer ReadTransferByteCalc(uint32_t total, long resolution, long samples, long bits,
                                    int32_t lineBytes);
  int32_t GetSyncFromWidth(int32_t width, bool flag, long samples, long bits);
  // The bytes of one line of the scanned side at `resolution` (0: the
  // XResolution tag's).
  int32_t GetLineBytes(long resolution, bool flag, long samples, long bits) override;
  // The page's width and length, then the unrotated ones, in inches.
  void PageExtents(SDKRatC* out, bool keepOrientation);
  // The page-size dialog's two limit records.
  void PageSizeLimits(SDKRatC first[2], SDKRatC second[2], const SDKRatC& stored);
  // Whether pages may be re-sampled from the scanner's memory; `imageKind`
  // 0 black and white, 1 grey, 2 colour.
  bool CanReSample(int imageKind);
  // The same for the image the tags describe now.
  bool CanReSampleThisImage();
  static constexpr int kDuplexTransferKind = 4;
  static constexpr int kForwardedTagsKind = 1;
  // --- end of the mode select, set window, batch and page hooks.

  // --- Panel read and check size (PanelRead.cpp), panel events and
  // waits (PanelEvents.cpp).
  PanelKeyState* GetReadPanel(PanelKeyState* out) override;
  int ScanReadPanel() override;
  int CreateScanPanel(const int* state) override;
  // Labels the panel's job buttons before the status of `mode` is set.
  void PreparePanel(int mode) override;
  int SetPanelState(int state, bool resend) override;
  uint8_t CheckSize(bool cached, bool duplex, bool front) override;
  uint32_t ReadPanelEvents(int argument) override;
  void ReadOperationPanel(OperationPanelData* record) override;
  void SendOperationPanel(const OperationPanelData* record) override;
  int PrescanStopCheck(uint32_t* flags) override;
  int PanelPrescan() override;
  int WaitNextPageByPanel(PanelWaitCheck check, int status, uint32_t intervalMs) override;
  uint32_t PollPanelWait() override;
  int ReadPanelWhenIdle() override;
  // The last CHECK SCAN SIZE's answer, for the process.
  static uint8_t LastSizeCheck();
  // --- end of the panel read and check size.

  // --- Scan-mode pages (ScanModePages.cpp).
  int DefineScanMode(int batch, int samples, int third, int dropOutColor, long dropOutRgb,
                     long dropOutRange) override;
  // With `query`: the MF bit of the device's scan-mode page. Otherwise
  // sets MF (1 for `value` 1, else 0) on the device's page, sends it
  // back and answers `value`.
  int ScanModeManualFeed(int value, bool query) override;
  // --- end of the scan-mode pages.

  // --- The model's transfer sizes and forwarded image parameters
  // (flow/ForwardTags.cpp).
  void PageTransferCalc(uint32_t messageSize) override;
  int ScanForwardTagsProc() override;
  void FillPageForwardTags(ForwardTags* record) override;
  int32_t LineBytesAt(long resolution) override;
  // Posts the image tags and hands the record to the filter thread.
  void PostForwardTags(std::unique_ptr<ForwardTags> record);
  void GetImageParameter(ImageParameterRecord* record, long xResolution, long yResolution,
                         bool textEnhanced, long samples, long bits) override;
  // --- The model's rules of re-sampling (flow/ReSampling.cpp).
  bool MergeImageRequest(const ImageRequestParam& a, const ImageRequestParam& b,
                         ImageRequestParam* out) override;
  bool AllowsPageDetection() override;
  // --- The model's size notices (flow/ReScanNotices.cpp).
  bool SizeDetectedWithScan() override;
  bool AutoSizeBeforeScan() override;
  int GetDirectionAngle(int* out, bool use) override;
  bool BlankSkipByScanner() override;
  void ImageSizeNotice(CImageRequestList* list, const ImageRequestParam* request, CScanDataBuffer* buffer,
                       bool defaultRequest) override;
  void RescaleScanArea(int xResolution, CImageRequestList* list) override;
  // --- end of the model's transfer sizes and forwarded image parameters.

  // --- Page geometry (flow/PageGeometry.cpp). Records in dots at the
  // computation's resolution; `back` names the side whose size notice
  // counts.
  // The territory with `marginMm` around it; with `resolution2` computed
  // there and scaled back to `resolution`.
  void ImageTerritoryPLUS_Margin(ImageTerritoryRecord* out, ScanExtentRecord* extent,
                                 long marginMm, bool back, long resolution, long resolution2);
  // The same with one millimetre more.
  void GetTerritoryWithMargin(ImageTerritoryRecord* out, ScanExtentRecord* extent,
                              long marginMm, bool back, long resolution, long resolution2);
  // The territory, kept while a scan's pages share it.
  void ImageTerritory(ImageTerritoryRecord* out, ScanExtentRecord* extent, bool back,
                      long resolution);
  // The common body: both rectangles at `resolution` (0: XResolution).
  void ImageTerritoryPLUS_Ex(ImageTerritoryRecord* out, ScanExtentRecord* extent, bool back,
                             long resolution);
  // The image and the true-image rectangle; each returns the width before
  // the 65500 cap.
  int32_t ImageTerritory(ImageTerritoryRecord* out, const ScanExtentRecord* extent,
                         const InquiryInformation& inquiry, long resolution, long resolution2,
                         bool back);
  int32_t TrueImageTerritory(ImageTerritoryRecord* out, const ScanExtentRecord* extent,
                             const InquiryInformation& inquiry, long resolution, long resolution2,
                             bool back);
  // The page extents in dots at `resolution`.
  void GetScanExtent(ScanExtentRecord* out, long resolution);
  void ScanAreaExtents(SDKRatC extents[4]) override;
  bool FrontTerritorySize(int32_t* width, int32_t* length) override;
  // --- end of the page geometry.

  char* MaintenanceCommand(char* program, uint32_t programSize, char* arguments,
                           uint32_t argumentsSize) override;
  char* GetShadingFileName(char* buffer, size_t capacity) override;

  // Binding of the virtual scanner library (RVVirtualScan.cpp).
  int LoadVirtualScanner() override;
  void UnloadVirtualScanner() override;
  // Always 1: every command of this model goes through the library.
  uint8_t UsedVirtualScanner() override;

  // Turns a result of the library into the driver's code: returns for 0,
  // throws otherwise.
  virtual void CheckVirtualResult(int result);

  VirtualScanLibrary& Library() { return m_VirtualScanLibrary; }
  // The UseStandardISISUI setting as the dialog-name operation read it.
  int32_t UseStandardIsisUi() const { return m_nUseStandardISISUI; }

  static constexpr int kMaxTransferLimit = 0x400000;

 private:
  bool Routed() const { return m_pMembers->UsedVirtualScanner != 0; }
  void LabelJobButtons(uintptr_t window);

  VirtualScanLibrary m_VirtualScanLibrary;
  // Whether the library's object exists: created by LoadVirtualScanner,
  // destroyed by UnloadVirtualScanner.
  bool m_bVirtualScanCreated = false;
  int32_t m_nUseStandardISISUI = 0;
};
