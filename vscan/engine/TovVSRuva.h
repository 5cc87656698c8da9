// The virtual scanner of the VX-2200A: the one object behind the exports.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>

#include "engine/TovVSZel.h"
#include "pipeline/TovRuvaFilter.h"

// Registry switch under "General": the scanner delivers 12-bit samples.
constexpr const char kRegValueIs12BitTransfer[] = "Is12BitTransfer";

// Pixels the cut-off step takes off every line at the sensor's joints
// (left edge, the joint, right edge): at 600 dpi and at any other
// resolution.
constexpr uint32_t kRuvaJointLoss600 = 22 + 468 + 22;
constexpr uint32_t kRuvaJointLoss300 = 11 + 234 + 11;

// Turns a power interpolated for the light adjustment into the power of the
// scan mode the driver asked for, and says how far the LEDs may go.
class CTovPowerConverter {
 public:
  virtual ~CTovPowerConverter() = default;
  virtual int32_t ConvertPower(int32_t power, int32_t levelZeroPower, TovSide side) = 0;
  virtual int32_t GetPowerLimit() = 0;
};

// The light adjustment measures in colour without colour filters; the
// powers it finds are scaled to what the original mode lights.
class CTovVSRuva;
class CLightAdjustModeHandler : public CTovPowerConverter {
 public:
  // `orgColorMode` as GetColorMode gives it; `filterCode` per side: 0 none,
  // 1 to 3 drop-out colour, 4 to 6 emphasis colour. Touches no scanner.
  CLightAdjustModeHandler(uint32_t orgColorMode, uint32_t resolution, const uint32_t filterCode[2]);
  // Switches the scanner's windows to colour and takes its colour filters
  // off for as long as the handler lives; what the sends answer does not
  // stop the adjustment.
  explicit CLightAdjustModeHandler(CTovVSRuva& scanner);
  ~CLightAdjustModeHandler() override;
  CLightAdjustModeHandler(const CLightAdjustModeHandler&) = delete;
  CLightAdjustModeHandler& operator=(const CLightAdjustModeHandler&) = delete;
  // The side's code from its drop-out and emphasis colours.
  static uint32_t FilterCode(uint32_t dropOutColor, uint32_t emphasisColor);
  int32_t ConvertPower(int32_t power, int32_t levelZeroPower, TovSide side) override;
  int32_t GetPowerLimit() override;

  uint32_t m_orgColorMode;

 private:
  void Start();
  void End();
  int SendWindows();
  int SendFilterPage();

  CTovVSRuva* m_pVS = nullptr;
  bool m_bWindow = false;
  bool m_bFilter = false;
  uint32_t m_Resolution = 0;
  uint32_t m_FilterCode[2] = {0, 0};
  // Each side's colours as the scanner had them, put back whole.
  uint32_t m_DropOut[2] = {0, 0};
  uint32_t m_Emphasis[2] = {0, 0};
};

class CTovVSRuva : public CTovVSZel {
 public:
  CTovVSRuva() = default;
  ~CTovVSRuva() override = default;

  // The sensor's joints cost pixels of every line: the image is narrower
  // than the window by what the cut-off step removes.
  uint32_t GetImageWidth(TovWho who, TovSide side) const override;
  uint32_t GetMaxImageWidth(TovWho index, uint32_t resolution) const override;

  // The scanner only scans grey or colour at 300 or 600 dpi across its
  // full width; the pipeline makes the driver's image from that.
  bool ChangeSetWindow(CTovWindowData& window) override;
  // Both sides are always read together.
  bool ChangeReadControlData(CTovDefineScanModeData& page) override;
  // No emphasis, and no colour filter the scanner cannot apply.
  bool ChangeFilterControlData(CTovDefineScanModeData& page) override;
  // Every feature the pipeline does itself is switched off.
  bool ChangeAddOnData(CTovDefineScanModeData& page) override;
  // One window that covers what both sides of a duplex scan ask for, in
  // the scanner's copies only.
  bool DuplexAreaChangeWindowData();
  // With resampling on, the driver's windows of both sides become what the
  // pipeline delivers before resampling; a window too short keeps what it
  // cannot hold.
  void AdjustDriverWindows();

  // Adjust data, the light power and the analog front end's offset and gain
  // (TovVSRuvaAdjust.cpp).
  static void DumpAdjustData(const CTovAdjustData& data);
  static bool SetAdjustFieldRange(CTovAdjustData& data, int first, int last, uint32_t value);
  static int32_t GetLightPower(const CTovAdjustData& data, bool front, int pairA, int pairB);
  static int32_t GetLevelZeroPower(const CTovAdjustData& data, int pairA, int pairB);
  // Target levels from the dark and saturated measurements.
  void SetLightTargets(CTovAdjustData& data) const;
  // The LED fields from the reference measurements; false when a field
  // cannot hold its power (the block is then not to be sent).
  static bool SetLedPowers(CTovAdjustData& data, CTovPowerConverter& converter, bool colour);
  // The front end's model: new codes, clamped to 0 .. 255.
  static uint32_t FeederOffsetStep(int64_t level, int64_t target, int64_t gain, int64_t offset);
  static uint32_t FlatbedOffsetStep(int64_t level, int64_t target, int64_t gain, int64_t offset);
  static uint32_t GainStep(int64_t level, int64_t target, int64_t gain);
  // Flatbed grey: the levels of the two sensor halves, from the samples at
  // the positions whose distance to the last sample is odd.
  static void TwoLevelsOfEverySecondSample(const uint16_t* samples, size_t count, bool maxima, uint32_t& first,
                                           uint32_t& second);
  // New offset codes from the averaged dark line's levels: the feeder side,
  // or the flatbed's codes from the whole line.
  void SetFeederOffset(CTovAdjustData& data, TovSide side, uint32_t minLevel) const;
  void SetFlatbedOffsets(CTovAdjustData& data, const uint16_t* line, size_t count, bool colour) const;
  // New gain codes from the averaged lit line's levels.
  void SetFeederGain(CTovAdjustData& data, TovSide side, uint32_t maxLevel) const;
  void SetFlatbedGains(CTovAdjustData& data, const uint16_t* line, size_t count, bool colour) const;
  // A registry value of "General" whose default is another value's.
  uint32_t ReadChainedValue(std::initializer_list<const char*> names, uint32_t def) const;

  // Light curves (TovVSRuvaLightCurve.cpp).
  // The device's curve area into the cache file when the file's time stamp
  // differs from the device's.
  int LoadLightCurveData();
  // Built once, with the time stamp of that first call; null when no name
  // can be made.
  const char* GetLightCurveCacheFileName();
  uint32_t m_LightCurveTimeStamp = 0;
  // The page filter with each side's shading lines, the white ones
  // corrected by the light curves; null when it cannot be made or refuses
  // the lines.
  std::unique_ptr<CTovRuvaFilter> CreateFilterObject();
  // One averaged line per side, from the last full adjustment.
  CTovImageRaster m_ShadingBlack[2];
  CTovImageRaster m_ShadingWhite[2];

  // The adjustment scans (TovVSRuvaSensorAdjust.cpp).
  int SetAdjustData(CTovAdjustData& data);
  int PrepareAdjustOneline();
  int RestoreAdjustOneline();
  int ScanAdjustImage(CTovImageRaster& image, uint32_t windowId);
  int ScanAdjustImages(CTovImageRaster& front, CTovImageRaster& back, uint32_t windowId);
  int AverageAdjustImage(CTovImageRaster& image);
  int ScanShadingBlack();
  int ScanShadingWhite();
  // Both sides' averaged lines of one adjustment window.
  int ScanShadingLines(uint32_t windowId, CTovImageRaster (&lines)[2]);

  // --- The model's rasters and page filter on the scan thread
  // (TovVSScanThread.cpp)
  // One device transfer of raw data; both sides side by side when duplex.
  std::unique_ptr<CTovImageRaster> CreateImageRasterObject() override;
  // The model's page filter, with its shading lines.
  TovMsgPtr CreateFilterObjectMsg() override;
  // --- end of the model's rasters and page filter on the scan thread.

  // --- Page results and the model's read handlers (TovVSRuvaResults.cpp)
  // After each page on the scan thread: the generic results, the detection
  // blocks the pipeline fills, the paper size and the panel poll.
  int PushPageResults() override;
  int PushDetectColorOrGray();
  int PushPaperSize();
  int PushDetectSlant();
  // The device's panel block ORed into the accumulator: 0 or the device's
  // error.
  int PollPanel();
  int OnRead(const uint8_t* cdb, uint8_t* data, uint32_t length) override;
  int OnReadSlantResult(const uint8_t* cdb, uint8_t* data, uint32_t length) override;
  int OnReadColorOrGrayResult(const uint8_t* cdb, uint8_t* data, uint32_t length) override;
  int OnReadModelResult(const uint8_t* cdb, uint8_t* data, uint32_t length);
  // From the accumulator while a batch runs or it holds a key; else from
  // the device.
  int OnReadPanel(const uint8_t* cdb, uint8_t* data, uint32_t length) override;
  static constexpr size_t kPanelBlockSize = 8;
  // The panel blocks read after pages, ORed together until the driver
  // reads them: a key pressed during a batch reaches it after the batch.
  // m_PanelLock guards m_PanelBits.
  std::mutex m_PanelLock;
  uint8_t m_PanelBits[kPanelBlockSize] = {};
  // --- end of the page results and the model's read handlers.

  // --- Scan preparation, the sensor adjustment and its measurements
  // (TovVSRuvaPrepare.cpp, TovVSRuvaSensorAdjust.cpp, TovVSRuvaMeasure.cpp)
  bool SetSenseData(const uint8_t* sense, uint32_t length) override;
  int OnDefineAddOn(const uint8_t* cdb, CTovDefineScanModeData& page) override;
  int OnSetWindow(const uint8_t* cdb, uint8_t* data, uint32_t length) override;
  // The extended inquiry in its 40-byte form for a scanner before revision
  // "2", else 48 bytes; presets stand for what the short form lacks.
  bool ReadScannerInquiry() override;
  std::unique_ptr<CTovFilter> CreateResamplingFilterObject() override;
  int PrepareScanSettings() override;
  int PrepareScanProcess() override;
  // Before a flatbed window: once in the object's life the scanner reports
  // its maximum window; up to 20 tries half a second apart.
  int WaitScannerReady();
  bool IsScanReady() const { return m_bScanReady; }
  bool HasDeviceError() const { return m_bDeviceError; }

  // The adjustment before a scan, or the reuse of the last one.
  int AdjustImageSensor();
  // One dark (flag 0x1 clear) or lit measurement of both sides at one LED
  // power; with 0x8000 the LEDs keep their fields and the power is -1.
  int MeasureLight(CTovAdjustData& data, int32_t power, uint32_t flags);
  int MeasureReference(CTovAdjustData& data);
  int MeasureReferenceDark(CTovAdjustData& data, int32_t power);
  int AdjustLight(CTovAdjustData& data);
  int AdjustAnaproOffset(CTovAdjustData& data);
  int AdjustAnaproGain(CTovAdjustData& data);
  // The adjust data from the registry's manual values.
  void SetManualAdjustData(CTovAdjustData& data) const;
  // A side without shading lines from the scanner: the user picks a black
  // and a white line file, each handed to the filter as it is read; false
  // when the filter refuses one.
  bool LoadShadingFromFiles(CTovRuvaFilter& filter, TovSide side);
  // A raw adjustment frame into one averaged 16-bit line per side in use:
  // -1 when the page filter or one of its steps fails.
  int AverageAdjustFrame(CTovImageRaster& front, CTovImageRaster& back);

  // What an adjustment was made for, per side: reused only while equal.
  struct AdjustGeometry {
    bool valid = false;
    uint32_t width = 0;
    uint32_t left = 0;
    uint32_t xResolution = 0;
    uint32_t yResolution = 0;
    uint32_t samplesPerPixel = 0;
    uint32_t dropOut = 0;
    uint32_t emphasis = 0;
  };
  struct AdjustSlot {
    uint64_t time = 0;  // seconds
    AdjustGeometry side[2];
    CTovAdjustData data;
  };
  // Feeder first, flatbed second; made at the first stored adjustment.
  struct AdjustRecord {
    AdjustSlot slot[2];
  };
  std::unique_ptr<AdjustRecord> m_AdjustRecord;
  AdjustGeometry CurrentGeometry(TovSide side) const;
  bool SlotMatches(const AdjustSlot& slot) const;
  void StoreAdjustRecord(const CTovAdjustData& data);
  // The clock of the reuse record; tests may move it.
  uint64_t (*m_AdjustClock)() = nullptr;
  uint64_t AdjustNow() const;
  // --- end of the scan preparation.

 private:
  // --- Scan preparation state
  bool m_bScanReady = false;
  // Raised by the scanner's sense data, which may arrive on the scan thread.
  std::atomic<bool> m_bDeviceError{false};
  // A side's window and the filter page sent when they differ from what the
  // scanner holds.
  int SendWindowIfChanged(TovSide side, CTovWindowData& window);
  // --- end of the scan preparation state.
  std::string m_LightCurveFileName;
  friend class CLightAdjustModeHandler;
  bool Is12BitTransfer() const;
  // Sides the driver's read-control page scans: the front, and the back
  // when duplex.
  int SidesInUse() const;
};

// The process's virtual scanner, made on the first call; null when it
// cannot be made (the next call tries again).
CTovVSRuva* GetVirtualScanner();
