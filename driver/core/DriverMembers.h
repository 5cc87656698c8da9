// The driver's member block: the run-time state of one driver object that
// its tags, its scan flow and its services share.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/DriverCommonTypes.h"
#include "core/DeviceCommands.h"  // PanelKeyState
#include "core/PanelKeys.h"
#include "core/PanelLog.h"
#include "core/DialogWindowTable.h"
#include "core/BatchRecords.h"
#include "core/ForwardTags.h"
#include "core/ReadRecords.h"
#include "core/ScanHookState.h"
#include "core/Maintenance.h"
#include "TovClassLib/RegistryKey.h"
#include "platform/mutex.h"
#include "platform/sync.h"
#include "kit/rat.h"

class SDKTagBaseC;
class SDK_DRIVERC;
class TovPanelC;
class CScanDataBuffer;
class TovCFilter;
class CShadingCorrector;

// --- The page-processing record of the page flow (flow/Waits.cpp);
// each part's Clear gives it back its initial values.
struct WindowDetail {
  int32_t values[6] = {};
  uint8_t flags[2] = {};
  void Clear() { *this = WindowDetail{}; }
};
struct WindowRecord {
  int32_t values[3] = {};
  WindowDetail detail;
  void Clear() { *this = WindowRecord{}; }
};
struct AreaRecord {
  int32_t values[8] = {};
  void Clear() { *this = AreaRecord{}; }
};
struct PageProcessInfo {
  int32_t count = 0;
  uint8_t flag = 0;
  int32_t value = 0;
  AreaRecord area[2];
  WindowRecord window[2];
  DeskewInfo deskew[2];  // front, back
  void Clear() { *this = PageProcessInfo{}; }
};
// The page-processing set: the sides of the sheet being scanned whose page
// is still to be processed (marked when the sheet's SCAN goes out, a
// side's mark cleared with its last window), and the six area records of
// the set's pages, rationals whose last pair is a scale of 1 until a page
// sets them.
struct PageProcessingSet {
  uint8_t front = 0, back = 0;
  SDKRatC area[6] = {{0, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}, {1, 1}};
  void Clear() { front = back = 0; }
  void ResetAreas() {
    for (int i = 0; i < 6; ++i) area[i] = SDKRatC(i < 4 ? 0 : 1, 1);
  }
};
// The image parameters of a side's page as the page flow builds them for
// a page: width in pixels, length in lines, line length in bytes, bits per
// sample, samples per pixel and the flag byte.
struct PageParameters {
  int32_t width = 0, length = 0, lineBytes = 0, bitsPerSample = 0, samplesPerPixel = 0;
  uint8_t flags = 0;
  void Clear() { *this = PageParameters{}; }
};
// --- end of the page-processing record of the page flow.

// What the model offers of a setting with a range: its availability and
// its bounds, as the model's set-up leaves them.
struct RangeCapability {
  uint8_t available = 0;
  long minimum = 0;
  long maximum = 0;
  long defaultValue = 0;
  long disabledValue = 0;
  long step = 1;
};

// One automatic-brightness record per image class.
struct AutoBrightnessRecord {
  uint8_t enabled = 0;
  long minimum = 0;
  long maximum = 0;
  long defaultValue = 0;
};

// The application-information record that the application-check library
// fills at driver start (588 bytes, its size first).
struct ApplicationInformation {
  static constexpr uint32_t kSize = 588;
  static constexpr uint32_t kAcdWithholdOffset = 548;
  uint8_t bytes[kSize] = {};
  ApplicationInformation();
  int32_t AcdWithhold() const;
};

// The capabilities and defaults of the model that the tag classes read.
// The constructor gives the generic driver's values; the model's set-up
// (its NewDriver) changes those it differs in.
struct ModelCapabilities {
  ModelCapabilities();

  // Sub-window limits: the largest front (n) and back (m) Window values.
  long frontWindowLimit = 1;
  long backWindowLimit = 1;

  // Brightness and contrast.
  uint8_t perWindowBrightness = 0;
  uint8_t perWindowContrast = 0;
  AutoBrightnessRecord autoBrightness[3];  // black-and-white, grey, colour
  uint8_t filterAscLink = 0;
  uint8_t aeLink = 0;
  long aeLevel = 0;
  uint8_t deviceBrightnessAuto = 0;
  uint8_t deviceBrightnessManual = 0;
  long deviceBrightnessMin = 0, deviceBrightnessMax = 0;
  long brightnessTagMin = 1, brightnessTagMax = 255;
  uint8_t contrastBwAfterSecondDither = 0;
  uint8_t contrastBwAfterOtherDither = 0;
  uint8_t contrastWithTextEnhance = 0;
  // Non-zero: manual contrast is offered whatever else the settings say.
  long contrastOverride = 0;

  // Feeding and sides.
  uint8_t reverseScanAllowed = 0;
  uint8_t blankSkipSupported = 1;
  uint8_t blankSkipOldMethod = 0;
  uint8_t blankSkipNewMethod = 0;
  SDKRatC blankSkipThresholdMin{0, 1}, blankSkipThresholdMax{0, 1}, blankSkipThresholdDefault{0, 1};
  long blankSkipSliderMax = 100, blankSkipSliderMin = 0, blankSkipSliderDefault = 10,
       blankSkipSliderStep = 1;
  uint8_t scanWaitSupported = 1;
  long scanWaitMin = 0, scanWaitMax = 60, scanWaitDefault = 0;
  uint8_t jamlessSupported = 0;
  uint8_t transferModeSupported = 0;
  uint8_t mixedScanSupported = 0;
  long mixedScanDefault = 1, mixedScanDisabled = 1;
  uint8_t panelForcedFeeding = 0;
  uint8_t panelForcedFeedingRelease = 0;
  long feederLengthAllowanceMm = 10;
  long maxTime = 0;

  // Batch partition.
  uint8_t panelPartitionSupported = 0;
  uint8_t autoPartitionSupported = 1;
  long panelStateWord = 0;
  uint8_t partitionFreeCombination = 0;

  // Double-feed detection: thickness, length, ultrasonic, staple, count.
  uint8_t doubleFeedThickness = 0, doubleFeedLength = 0, doubleFeedUltrasonic = 0,
          doubleFeedStaple = 0, verifyCount = 0;
  // Per band (left, centre, right), start and end.
  RangeCapability doubleFeedBand[3][2];

  // Orientation, deskew, background, page type.
  uint8_t duplexOrientationSupported = 0;
  long duplexOrientationDefault = 1, duplexOrientationDisabled = 1;
  long scanOrientationDefault = 1, scanOrientationDisabled = 1;
  uint8_t autoDeskewSupported = 0;
  long autoDeskewDefault = 0, autoDeskewDisabled = 0;
  uint8_t backgroundColorSupported = 0;
  long backgroundColorDisabled = 0;
  uint8_t pageTypeSupported = 1;
  uint8_t pageTypeSaved = 1;
  long pageTypeMin = 1, pageTypeMax = 7, pageTypeDefault = 2, pageTypeDisabled = 2,
       pageTypeStep = 1;

  // Page size, margins, border, spread, rotation.
  int autoSizeProhibited = 0;
  uint8_t autoSizeMethodSupported = 0;
  long autoSizeMethodDefault = 1, autoSizeMethodDisabled = 1;
  uint8_t autoSizeOptionSupported = 0;
  long autoSizeOptionDefault = 0, autoSizeOptionDisabled = 0;
  uint8_t marginSupported = 0;
  long marginDefault = 0;
  long marginMinMm = -10, marginMaxMm = 10, marginDefaultMm = 0, marginDisabled = 0;
  long marginMode = 0;  // 2 disables Margin
  long borderMarginMin = 0, borderMarginMax = 0, borderMarginDefault = 0;
  uint8_t spreadSizeSupported = 0;
  uint8_t spreadSizeRead = 0;
  uint8_t pageSizeRotation = 0;
  uint8_t pageSizeRotationPermitted = 0;
  long recognitionOrientation = 1;

  // Image quality.
  uint8_t edgeEmphasisSupported = 1;
  long edgeEmphasisDefault = 1;
  long edgeIntensityMin = 1, edgeIntensityMax = 5, edgeIntensityDefault = 3;
  long aeMin = 0, aeMax = 0, aeDefault = 0;
  uint8_t sendAe = 0;
  uint8_t autoBrightnessSupported = 0;
  uint8_t textEnhanceSupported = 1;
  uint8_t hiSpeedSupported = 0;
  uint8_t advanced2Supported = 0;
  uint8_t hardMode[3] = {0, 0, 0};
  long textEnhancedModeDefault = 1;
  uint8_t filterAscSupported = 0;
  long filterAscBrightnessMin = 0, filterAscBrightnessMax = 0, filterAscBrightnessDefault = 0,
       filterAscBrightnessDisabled = 0;
  uint8_t enhancedColorFeeder = 0, enhancedColorFlatbed = 0;
  uint8_t enhancedColorSwitch = 1;
  long enhancedColorFeederDefault = 0, enhancedColorFlatbedDefault = 0, enhancedColorDisabled = 0;
  uint8_t thinLineSupported = 0;
  uint8_t gomiEraseSupported = 1;
  uint8_t notchEraseSupported = 1;
  uint8_t deskewSupported = 1;
  uint8_t deskewForced = 0;
  uint8_t imageQualitySupported = 0;
  uint8_t moireSupported = 0;
  long moireResolutionLimit = 0;
  uint8_t groundColorRemovalSupported = 0;

  // Colour.
  uint8_t dropOutFront = 0, dropOutBack = 0, dropOutRgb = 0;
  uint8_t emphasisRed = 0, emphasisGreen = 0, emphasisBlue = 0, emphasisCustom = 0;
  uint8_t noColorDialog = 0;
  uint8_t embossSupported = 0;
  long embossDefault = 0, embossDisabled = 0;
  uint8_t acdSupported = 1;

  // Panel, buttons, icons.
  uint8_t panelAbsent = 0, panelNormal = 1, panelSimple = 0;
  uint8_t panelModeNever = 1, panelModeAuto = 1, panelModeAlways = 1;
  long panelFeatures = 0;
  uint8_t buttonSupported = 1;
  uint8_t iconOverride = 0;
  long iconIndex = -1;

  // Barcode, counters, JPEG, TWAIN bridge.
  uint8_t barcode0Degree = 1, barcode90Degree = 0;
  long barcodeOrientationCount = 1;
  RangeCapability panelCounter{0, 0, 99999, 0, 0, 1};
  RangeCapability totalCounter{1, 0, 2147483647, 0, 0, 1};
  uint8_t backBrightness = 1, backContrast = 1, textEnhanceLink = 0;
  uint8_t batchSepDialog = 1, multistream = 0, eDocument = 0;
  uint8_t patchWithPartition = 0;
  SDKRatC standardMaxLength{14, 1};
  SDKRatC standardMaxWidth{17, 2};

  // Configuration, geometry and image format: whether ScanOrientation and
  // DataOrientation offer their lists and the default of each list; the
  // two group-3 options of the device; the optimised palette.
  uint8_t scanOrientationList = 0, dataOrientationList = 0;
  long scanOrientationListDefault = 1, dataOrientationListDefault = 1;
  uint8_t group3Capability[2] = {0, 0};
  uint8_t optimizedPalette = 0;
  // The kit's image-format switches: palettes made from a colour scan
  // (for 4-bit and 8-bit grey, scanned at 6 bits per pixel where allowed,
  // at 12 where the device scans 4 bits per colour), JBIG and grey JPEG
  // photometrics, 4-bit grey kept white-is-zero, and the planar
  // configuration passed unchanged to the scan.
  uint8_t paletteSupport = 0, palette4Bit = 0, palette8Bit = 0, palette6BitScan = 0,
          palette12BitScan = 0;
  uint8_t jbigPhotometric = 0, grayJpegPhotometric = 0, gray4BitWhiteIsZero = 0;
  uint8_t planarConfigurationKept = 0;

  // --- Driver initialisation (NewDriver.cpp): the records and offers that
  // NewDriver writes beside the fields above.
  uint8_t edgeIntensitySupported = 1;
  uint8_t borderMarginSupported = 0;
  uint8_t aeSupported = 0;
  long embossMin = 0, embossMax = 0;
  RangeCapability textEnhanceBrightness{1, 1, 255, 128, 128, 1};
  long textEnhanceContrastDefault = 4;
  long gomiEraseMode = 1;
  uint8_t singleWindow = 0;
  uint8_t brightnessAutoOffered = 0, contrastAutoOffered = 0;
  // Automatic, flatbed and feeder as ScanType offers them.
  uint8_t scanTypeChoices[3] = {1, 1, 1};
  uint8_t blankSkipSliceOffered = 1;
  uint8_t fileHandling = 1;
  // The blank-skip parameters and the correction table of the model (the
  // maker's scan-parameter file may replace them).
  static constexpr size_t kBlankSkipPlusCapacity = 20;
  long blankSkipMaxLimitDotCount = 0, blankSkipProductMaxLimitDotCount = 0;
  long blankSkipTurningPoint = 0, blankSkipTurningPointDotCount = 0;
  size_t blankSkipPlusLength = 14;
  double blankSkipPlus[kBlankSkipPlusCapacity] = {};
  // --- end of driver initialisation.
};

// --- Device command state (DeviceCommands.cpp, ServicePages.cpp).
// The driver's decoded copy of the device's counter page.
struct ServiceDataInfo {
  int32_t FrontBackOffset = 0;
  uint32_t PaperSupply = 0;
  uint32_t FrontLightOnTime = 0;
  uint32_t BackLightOnTime = 0;
  int32_t Reserved1 = 0, Reserved2 = 0;  // read by nothing
  uint32_t RollerStartCount = 0;
  char SerialNumber[17] = {};
};

// The last window block sent to the device, as sent (52 bytes).
struct LastWindowBlock {
  static constexpr size_t kSize = 52;
  static constexpr size_t kBitsPerPixelAt = 34;
  static constexpr size_t kCompressionTypeAt = 40;
  uint8_t bytes[kSize] = {};
  uint8_t BitsPerPixel() const { return bytes[kBitsPerPixelAt]; }
  uint8_t CompressionType() const { return bytes[kCompressionTypeAt]; }
};

// The page the simulated connection delivers: its size, how much of it
// was read, and the image prepared for it with that image's kind.
struct SimulationPage {
  static constexpr int kKindJpeg = 6;
  uint32_t total = 0;
  uint32_t delivered = 0;
  std::vector<uint8_t> image;
  int kind = 0;
};
// --- end of the device command state.

// The member block. One per driver object; every part of the driver reaches
// it through the driver object.
class DriverMembersC {
 public:
  DriverMembersC();
  ~DriverMembersC();
  DriverMembersC(const DriverMembersC&) = delete;
  DriverMembersC& operator=(const DriverMembersC&) = delete;

  ModelCapabilities m_Caps;
  ApplicationInformation m_AppInfo;

  // 1 once the ISIS TWAIN bridge has asked for a TWAIN capability.
  std::atomic<uint8_t> m_bTwainBridge{0};
  // The routing flag: device commands go through the virtual scanner.
  std::atomic<uint8_t> UsedVirtualScanner{0};

  // The operation-panel object; none until the panel is set up.
  TovPanelC* m_pTovPanel = nullptr;

  // The kind of driver dialog being shown: 1 set, 2 more, 3 extended.
  int m_nDialogKind = 0;
  // While not 0 the driver's dialogs lose their Close command: they close
  // only through their own buttons. Nothing in this driver sets it.
  int32_t m_nNoClose = 0;
  // Set when the panel is to hear of each settings dialog that opens or
  // closes (request 24). No step of this model sets it.
  uint8_t m_bPanelNotification = 0;
  // The pages of the tabbed settings dialog as the dialog choice last
  // named them: at most kMaxTabPages names of at most kMaxTabPageName
  // characters.
  static constexpr size_t kMaxTabPages = 20;
  static constexpr size_t kMaxTabPageName = 99;
  std::vector<std::string> m_TabPageNames;
  // The document source: 0 none, 1 flatbed, 2 feeder.
  long m_nDocumentSource = 0;
  // Side order, written by FrontBack.
  uint8_t m_bFrontFirst = 0, m_bTov_Front = 0, m_bSecondSide = 0;
  // Same-front-back result, kept by IsSameFrontBackSettings.
  uint8_t m_bSameFrontBack = 1;
  // JPEG quality from JPEG_CompressionArgument.
  int m_iJpegCompression = 75;
  // JPEG compression offered to the application: mode 1 never, 2 only
  // while the driver transfers JPEG; and the driver's JPEG block.
  int m_nJpegMode = 0;
  uint8_t m_bJpegTransfer = 1;
  uint8_t m_bJpegBlocked = 0;
  // While non-zero the default page size cannot be changed.
  long m_nPageSizeLock = 0;
  // Page-size list options: bit 0 offers a business card first (not stored
  // with the sizes). No step of this model's driver sets a bit.
  uint32_t m_dwPageSizeOptions = 0;
  // The runtime's language when the driver started.
  int m_iStartLanguage = 0;
  // Largest image read, read size without a page size, transfer unit.
  uint32_t m_MaxTransferBytes = 0;
  uint32_t m_NoDefinitionTransferBytes = 0x100000;
  uint32_t m_dwTransferUnit = 1;

  // Scan area: the custom-area switch, and the area switch that
  // SDK_DRIVERC::IsAreaEditable starts from.
  uint8_t m_bCustomArea = 0, m_bAreaSwitch = 0;
  // While set, ScanOrientation changes leave PageOrientation alone.
  uint8_t m_bOrientationLocked = 0;
  // The integer resolution last handed to the operation panel.
  long m_nPanelResolution = 0;
  // Set while the driver's setup or configuration dialog runs: only then
  // does DisableTags take anything away.
  uint8_t m_bTagDialog = 0;
  // The bytes the device did not send in the last short read, and the
  // diagnostic code of the last hardware error.
  int32_t m_nResidualCount = 0;
  uint32_t m_dwHardwareErrorCode = 0;

  // --- Device command state (DeviceCommands.cpp, ServicePages.cpp).
  // The counter page: decoded at start, and the last one read as is, with
  // the last device stamp the model saw.
  ServiceDataInfo m_ServiceData;
  uint8_t m_ServicePage[128] = {};
  uint32_t m_dwDeviceStamp = 0;
  // Whether the model locks the panel keys around a panel send.
  uint8_t m_bKeyLockCapable = 0;
  // Set once image data have been read in the running batch.
  uint8_t m_bImageDataRead = 0;
  SimulationPage m_SimulationPage;
  LastWindowBlock m_LastWindow;
  // --- end of the device command state.

  // --- Common services (TovDriverCommon).
  // The queues between the application's, the scan and the filter thread.
  TovQueueC m_qScan, m_qDriver, m_qExtra, m_qNextPage, m_qExtInfo;
  // The keep-alive thread timer; 0 while none runs.
  std::atomic<uintptr_t> m_nKeepAliveTimerId{0};
  // Set once the driver has ended: the scan thread stops at its next put.
  std::atomic<uint8_t> m_bTerminated{0};
  // The kit's busy flag: set while a scan or the adjustment program runs.
  std::atomic<uint8_t> m_bKitBusy{0};
  // The filter thread: its id and handle, which it sets when it starts and
  // clears when it ends, and whether it stopped on an error.
  std::atomic<uint32_t> m_dwFilterThreadId{0};
  FilterThreadHandle m_hFilterThread;
  std::atomic<uint8_t> m_bFilterTerminated{0};
  // The device lock: the mark and its guard, the device part's use count,
  // and whether the outermost lock went through the device-lock thread.
  std::mutex m_csDeviceLock;
  uint8_t m_bDeviceLocked = 0;
  std::atomic<int> m_nDeviceLockUse{0};
  std::atomic<uint8_t> m_bLockedByStiThread{0};
  // The device-lock thread, and its kernel id while it serves requests.
  std::thread m_StiThread;
  std::atomic<uint32_t> m_dwStiThreadId{0};
  // The model's text object for its own error texts; this model has none.
  void* m_pModelText = nullptr;
  // The imprinter add-on parameters of the driver, and the flag record.
  AddonParam m_AddonParam;
  TwoFlagCounter m_FlagRecord;
  // --- end of the common services.

  // --- Model inquiry (ModelInquiry.cpp).
  // Millimetres added before and after the page to the scanner's length.
  int32_t m_nLengthMarginMm = 10;
  // Set while pages are read again from the scanner's memory: the
  // inquiry is then served from what was read before.
  uint8_t m_bReScan = 0;
  // --- end of the model inquiry.

  // --- Driver initialisation (NewDriver.cpp).
  // The front and back page buffers, made by NewDriver.
  struct PageBufferDeleter {
    void operator()(CScanDataBuffer* buffer) const;
  };
  std::unique_ptr<CScanDataBuffer, PageBufferDeleter> m_pPageFrontImageBuffer;
  std::unique_ptr<CScanDataBuffer, PageBufferDeleter> m_pPageBackImageBuffer;
  // The resolution the scan-area coordinates are kept in.
  long m_nCoordinateResolution = 0;
  // The barcode library's interface: above 1 the newer one.
  uint32_t m_dwBarcodeVersion = 0;
  // --- end of driver initialisation.

  // --- Object position, scan, the colour cells and the application check
  // (ScanCommands.cpp, ColorCells.cpp, AppCheck.cpp).
  // The application-check library's answer to the application-information
  // request of the constructor; -1 when the library or its export is missing.
  int32_t m_nAppInfoResult = -1;
  // Pages kept per side for re-sampling; every SCAN clears its side's.
  int32_t m_iReSamplingFrontCount = 0;
  int32_t m_iReSamplingBackCount = 0;
  // Set by the page flow while a simplex scan reads the front side.
  uint8_t m_bSimplexFront = 0;
  // The page flow's page-type detector, owned by it: present while
  // DetectPageType is on.
  class CAutoColor* m_pAutoColor = nullptr;
  // The scanner's colour table, a 9 x 9 x 9 grid in native order, read at
  // the first custom colour of this driver object.
  static constexpr size_t kColorTablePoints = 729;
  uint32_t m_ColorTable[kColorTablePoints] = {};
  uint8_t m_bColorTableRead = 0;
  // --- end of object position, scan, the colour cells and the application check.

  // --- Operation panel (TovPanel.cpp, ScanPanel.cpp).
  // Owns the panel object that m_pTovPanel points at.
  struct PanelDeleter {
    void operator()(TovPanelC* panel) const;
  };
  std::unique_ptr<TovPanelC, PanelDeleter> m_pTovPanelOwner;
  // Serialises the exchange of settings with the panel: held while the
  // panel's changes are read into the tags and while a restore writes them,
  // so that neither sees the other half done.
  std::recursive_mutex m_csPanel;
  // The word handed to the panel library when a panel is created.
  uintptr_t m_nPanelUserData = 0;
  // Settings made on the panel go to the next page (window 1) rather than
  // to the application's window.
  std::atomic<uint8_t> m_bSettingsFollowPanel{0};
  // Set when the panel has changed a setting.
  std::atomic<uint8_t> m_bChangedByPanel{0};
  // The tick count when a destroyed panel was visible, 0 when it was not.
  uint32_t m_dwPanelVisibleTick = 0;
  // The panel is moved out of the cursor's way when shown.
  uint8_t m_bPanelMoveAway = 0;
  // The device's wait-support byte: Shift and Control answer a wait.
  uint8_t m_bPanelWaitSupport = 0;
  // The model's option word; 0x40000 lets a press pending at the start
  // of a wait count.
  uint32_t m_dwPanelOptionWord = 0;
  // Start on the panel presses OK of the driver's open dialog.
  uint8_t m_bPanelAutoStart = 0;
  std::atomic<uintptr_t> m_hDriverDialog{0};
  // The panel library's log; NewDriver enables it while the trace is on.
  CPanelLog m_PanelLog;
  // --- end of the operation panel.

  // --- Setting and page methods, set window, batch and page hooks
  // (SettingMethods.cpp, SetWindow.cpp, BatchHooks.cpp).
  // Window positions and sizes go to the device in 1/this inch.
  uint16_t m_wMeasurementDivisor = 1200;
  // Both sides scanned.
  uint8_t m_bDuplex = 0;
  // The page flow's re-sampling decision for the batch.
  // resampledSide: 0 none, 1 front, 2 back, from a side's first RESCAN
  // to its DISCARD.
  struct ReSamplingState {
    uint8_t decided = 0, on = 0;
    int32_t resampledSide = 0;
    bool IsOn() const { return decided && on; }
  } m_ReSamplingState;
  // The scanner reports the valid width of its sensor: the image parameters
  // then take the line's bytes as the width. This model does not.
  uint8_t m_bSensorValidWidth = 0;
  // Per side (0 front, 1 back): the automatic-size record, in pixels at
  // the resolutions it was taken at, and whether a size is known yet.
  struct AutoSizeRecord {
    int32_t x = 0, y = 0, width = 0, length = 0;
    int32_t xResolution = 0, yResolution = 0;
    uint8_t bSizeNotice = 0;
  } m_ScanArea[2];
  // The paper the device measured (inches) and the detected area's
  // vertical offset.
  // The second read is the paper the scanner saw before its margins; the
  // two further values are the size found before the scan.
  struct HardPaperSize {
    SDKRatC ratX{0, 1}, ratY{0, 1}, ratWidth{0, 1}, ratLength{0, 1};
    SDKRatC ratX2{0, 1}, ratY2{0, 1}, ratWidth2{0, 1}, ratLength2{0, 1};
    SDKRatC ratFurther[2] = {{0, 1}, {0, 1}};
    uint8_t bValid = 0, bSecond = 0;
    // Clears all but the second read.
    void Clear() {
      ratX = ratY = ratWidth = ratLength = SDKRatC{0, 1};
      ratFurther[0] = ratFurther[1] = SDKRatC{0, 1};
      bValid = bSecond = 0;
    }
  } m_HardPaperSizeDetect;
  // A spread's sides measured apart: the measurement of each (front,
  // back), valid once taken for the sheet.
  HardPaperSize m_HardPaperSizeSide[2];
  // The margins the scanner measured around the paper (inches), and the
  // paper's rectangle per side in dots at the detection resolution.
  struct MarginRecord {
    SDKRatC left{0, 1}, top{0, 1}, right{0, 1}, bottom{0, 1};
  } m_MarginDetect;
  struct PaperRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
  } m_rcPaper[2];
  SDKRatC m_ratDetectedOffsetY{0, 1};
  // The area detected on each side (front, back) in dots at `dpi`.
  struct DetectedArea {
    PaperRect area;
    int32_t dpi = 0;
    uint8_t bValid = 0;
  } m_DetectedArea[2];
  // The area each side's window was sent with, in 1/1200 inch; a re-scan
  // stays inside it.
  struct SideArea {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
  } m_rcSideArea[2];
  // What the page flow reads of the window each side was sent.
  struct WindowImageRecord {
    int32_t resolution = 0, rotation = 0;
    int32_t pixelWidth = 0, pixelLength = 0;
    int32_t bitsPerPixel = 0, composition = 0;
    int32_t lineBytes = 0;
    int64_t bufferSize = 0;
  } m_FrontWindowImage, m_BackWindowImage;
  int32_t m_nLastWindowRotation[2] = {0, 0};
  // The Compression tag's value taken at batch start and page load, and
  // the page's output bits per sample.
  long m_nCompression = 0;
  long m_nOutputBitsPerSample = 0;
  // Steps of the FilterAsc brightness scale.
  long m_nBrightnessSteps = 9;
  // The middle of the device's brightness scale: the hole remover's image
  // is taken no brighter than it.
  long m_nReferenceBrightness = 128;
  // Side-order flags that the reverse-scan checks compare with.
  uint8_t m_bSideOrder = 0, m_bSideOrder2 = 0;
  // Per-window bytes: front windows first, then the back ones. Set by the
  // re-sampling decision where the window's only need of an image of its
  // own is the automatic size, which the scanner's size detection serves.
  static constexpr size_t kWindowFlagCount = 50;
  uint8_t m_WindowFlags[kWindowFlagCount] = {};
  // Byte 3 is set by the handler of message 0x125.
  uint8_t m_ScanFlag[4] = {};
  // The 31 processing switches of a page.
  static constexpr size_t kProcessingFlagCount = 31;
  uint8_t m_ProcessingFlags[kProcessingFlagCount] = {};
  // The driver asks for a page; the request is then marked here.
  uint8_t m_bRequestFlag = 0, m_bPageRequested = 0;
  // Identity gamma tables go to the device before a scan.
  uint8_t m_bGammaFlag = 0;
  // Text-enhancement defaults when the settings file has none.
  long m_nTextEnhancedBrightness = 128, m_nTextEnhancedContrast = 4;
  // "GomiEraseMode", read once per process; -1 until then.
  long m_nGomiEraseMode = -1;
  // Scan-ahead countdown.
  long m_nScanAheadCount = 0;
  // Page offsets: one signed offset in micrometres, the two horizontal
  // offsets in dots derived from it, and whether the sides use it.
  int32_t m_nPageOffsetUm = 0, m_nPageOffset1 = 0, m_nPageOffset2 = 0;
  uint8_t m_bSideOffsetOption = 0, m_bKeepPageOffsets = 0;
  // The plain-page check runs only with this option.
  uint8_t m_bPlainPageOption = 0;
  // A byte the model keeps for itself.
  uint8_t m_bModelByte = 0;
  // The shading record: nineteen tables of 2 x count bytes each and their
  // resolution. Nothing fills it, so it stays empty.
  struct ShadingRecord {
    static constexpr size_t kBuffers = 19;
    std::unique_ptr<uint8_t[]> buffers[kBuffers];
    uint32_t count = 0;
    SDKRatC resolution;
  } m_ShadingRecord;
  // The gamma sets of the front and the back: five byte tables each
  // (gray, red, green, blue and a fifth) with the length each was made
  // with. Nothing fills them yet; the end of the driver frees them.
  struct GammaSet {
    static constexpr size_t kTables = 5;
    std::unique_ptr<uint8_t[]> tables[kTables];
    uint32_t lengths[kTables] = {};
  } m_GammaSets[2];
  // --- end of the setting and page methods.

  // --- Panel read, panel events and device queries (DeviceQueries.cpp,
  // PanelRead.cpp, PanelEvents.cpp).
  // The panel's start and stop presses between a panel read and the step
  // that takes them, and the next-page wait.
  CPanelKeys m_PanelKeys;
  // The panel as the page flow last took it; ScanReadPanel clears it
  // (under m_csPanel).
  PanelKeyState m_PanelKeyState;
  // A cancel or stop that the application or the driver asked for.
  std::atomic<uint8_t> m_bCancelRequested{0};
  // Set by the page flow while its page loop runs.
  std::atomic<uint8_t> m_bPageLoop{0};
  // The automatic start: a poll saw paper, and that poll's start tick.
  std::atomic<uint8_t> m_bPaperPresent{0};
  std::atomic<uint32_t> m_dwPaperPresentTick{0};
  // --- end of the panel read, panel events and device queries.

  // --- Help and the scanner-adjustment program (HelpMaintenance.cpp).
  // The driver's open dialogs by dialog number.
  CDialogWindowTable m_DialogWindows;

  // --- The private tag list (PrivateTags.cpp): the tags that the
  // ExtendedTag requests reach, by their own numbers, in the order they
  // registered. Used on the application's thread only.
  struct PrivateTagEntry {
    SDKTagBaseC* tag = nullptr;
    uint16_t number = 0;
  };
  std::vector<PrivateTagEntry> m_PrivateTags;
  // The running adjustment program, and the window that was in front when
  // it started and gets the focus back when it ends.
  MaintenanceProcessInfo m_MaintenanceProcess;
  ui::WindowId m_hMaintenanceFocus = 0;
  // --- end of the help and the scanner-adjustment program.

  // --- Scan-mode pages (ScanModePages.cpp).
  // The BATCH bit last sent; a re-scan sends it again.
  uint8_t m_bBatchMode = 0;
  // The pages of the batch, set by the page flow, and the documents value
  // last sent with the scan-mode page.
  uint16_t m_wBatchPageCount = 0;
  uint16_t m_wBatchDocuments = 0;
  // --- end of the scan-mode pages.

  // --- Start and end of the driver, the pre-handlers' state and the
  // worker threads (StartDriver.cpp, EndDriver.cpp, PreHandlers.cpp,
  // WorkerThreads.cpp).
  // The busy mutexes: held (as handles) while this driver has its scanner,
  // so that a second process finds them and stays away.
  std::unique_ptr<platform::NamedMutex> m_hModelMutex, m_hDeviceMutex;
  // The busy mutex is per device when set: the expected SCSI identity.
  uint8_t m_bScsiIdentitySwitch = 0;
  int32_t m_nScsiIdentity = 0;
  // Set while EndDriver runs: whatever waits for pages gives up.
  std::atomic<uint8_t> m_bEnding{0};
  std::optional<platform::Event> m_hEndEvent;
  // The barcode thread (the Still Image thread is m_StiThread above), its
  // kernel id while it serves, and both threads' exit codes.
  std::thread m_BarcodeThread;
  std::atomic<uint32_t> m_dwBarcodeThreadId{0};
  int32_t m_nBarcodeThreadExit = 0;
  int32_t m_nStiThreadExit = 0;
  // Set by each thread when it has its message queue, and when it ends.
  platform::Event m_hBarcodeReady, m_hBarcodeEnded, m_hStiReady, m_hStiEnded;
  // Whether the barcode library answered its test at start.
  uint8_t m_bBarcodePresent = 0;
  // The text-enhancement capability the model description gives.
  struct TextEnhanceCapability {
    uint8_t supported = 0;
    long minimum = 0, maximum = 0, defaultValue = 0;
  } m_TextEnhanceCapability;
  // The resolutions when the driver started, and the total count of the
  // counter page then.
  SDKRatC m_ratStartXResolution{0, 1}, m_ratStartYResolution{0, 1};
  uint32_t m_dwStartCount = 0;
  // The prescan settings file of this driver.
  std::string m_strPrescanFile;
  // The debug-switch key object, from start to end.
  std::unique_ptr<CRegistryKey> m_pDebugKey;
  // Pre-handler state: the application's product text, the stack cycle's
  // flags and ticks, the save depth, the TWAIN scan mode and tag 5400.
  static constexpr size_t kProductInfoSize = 260;
  char m_szProductInfo[kProductInfoSize] = {};
  std::atomic<uint8_t> m_bEndOfStack{0};
  std::atomic<uint32_t> m_dwEndOfStackTick{0};
  std::atomic<uint8_t> m_bNewStack{0};
  std::atomic<uint8_t> m_bPageStarted{0};
  // The driver whose HandleMessage runs or ran last.
  std::atomic<SDK_DRIVERC*> m_pDispatchingDriver{nullptr};
  int32_t m_nSaveDepth = 0;
  int32_t m_nTwainScanMode = 0;
  uint8_t m_bTag5400Panel = 0;
  // --- end of the start and end of the driver.

  // --- Batch and page start (flow/BatchStart.cpp, flow/PageStart.cpp).
  // The scan-area table: one record per window, front windows 1..n first,
  // then the back windows -1..-m; freed at batch start and finish.
  std::unique_ptr<ScanAreaRecord[]> m_pScanAreaTable;
  size_t m_nScanAreaCount = 0;
  long m_nRotationPage = 0;
  // A sheet was fed for this page's set-up: a retry does not feed again.
  std::atomic<uint8_t> m_bSheetFed{0};
  // Pages the simulated device was asked for after an empty feeder: past
  // the first, the simulated sheet is not fed again.
  int32_t m_nSimulatedPages = 0;
  // Sheets the scanner feeds back for a second pass; while it does, a
  // command out of sequence means the feeder ran out.
  int32_t m_nReverseFeed = 0;
  // The feeder was found empty: the next feed ends the batch.
  std::atomic<uint8_t> m_bNoPage{0};
  // Front and back settings the same, taken at batch start.
  uint8_t m_bFrontBackIdentical = 0;
  // The automatic-colour skip bytes of the batch.
  uint8_t m_bAutoColorSkip[2] = {0, 0};
  // TagPreScan as the batch took it; 0 until taken.
  long m_nPreScanCache = 0;
  // The panel's prescan record: the brightness and contrast the
  // prescanned page was made with.
  struct PrescanRecord {
    int32_t brightness = 0, contrast = 0, panelBrightness = 0;
  } m_PrescanRecord;
  // The brightness and contrast the prescan leaves for the next page's
  // start.
  struct PanelBrightnessRequest {
    uint8_t pending = 0;
    long brightness = 0, contrast = 0;
  } m_PanelBrightnessRequest;
  // The prescan through the panel: held by each phase of its callback;
  // running while the panel's view is open; the panel thread that runs it.
  std::mutex m_csPrescan;
  std::atomic<uint8_t> m_bPanelPrescan{0};
  std::atomic<uint32_t> m_dwPrescanThreadId{0};
  // The scratch page buffer of a prescan, made before the view opens and
  // freed when it closes: it holds the picture the view shows, so that the
  // page buffers keep the page as the page flow left it.
  std::unique_ptr<CScanDataBuffer, PageBufferDeleter> m_pPrescanScratchBuffer;
  // The bytes ScanPageStart clears per page: the new-file byte, three
  // re-scan bytes, and the BitsPerSample taken at its start.
  uint8_t m_bPageNewFile = 0;
  uint8_t m_bPageReScan[3] = {0, 0, 0};
  long m_nPageBitsPerSample = 0;
  // The panel-key byte, and the stop-batch bytes InitializeVariable clears.
  std::atomic<uint8_t> m_bPanelKey{0};
  // SET WINDOW runs: the panel's own commands keep out while it is set.
  std::atomic<uint8_t> m_bWindowSetGuard{0};
  // Held while SET WINDOW runs, so that the window set and its guard byte
  // change together.
  std::mutex m_csWindow;
  // The no-page timer: a second empty feeder within its limit ends the
  // batch at once. The manual-feed wait keeps (as its id) the document
  // place that a panel wait left, and (as its value) the page-set-up kind
  // it was armed for.
  CTickTimer m_NoPageTimer{2000};
  CDriverTimer m_ManualFeedPanelWait;
  // The jam-less feed and the panel check between pages run whatever the
  // scan-ahead and separation states say while these are set.
  uint8_t m_bForceJamLess = 0;
  uint8_t m_bForceStopCheck = 0;
  // How the last batch separation came: 1 the panel's button, 2 the
  // partition; and when (tick count).
  int32_t m_nSeparationKind = 0;
  uint32_t m_dwSeparationTick = 0;
  // The TWAIN bridge's batch mode: 1 leaves the separation to the bridge.
  int32_t m_nTwainBatchMode = 0;
  // A go the panel's events gave between pages, for the next page.
  std::atomic<uint8_t> m_bPanelNext{0};
  // --- end of the batch and page start.

  // --- Read loop and page buffers, forwarded image parameters, batch
  // separation (flow/ReadLoop.cpp, flow/ForwardTags.cpp, flow/BatchSeparation.cpp).
  // The side the page flow is on: 1 front, 0 back (the page set-up
  // chooses it, the read loop and the forwarded records read it).
  uint8_t m_bCurrentSideFront = 1;
  // The 16 scanner-state flags, addressed by the bits of AllReset's masks.
  uint32_t m_ScannerState[16] = {};
  // The transfer sizes of the page, and of each side (0 front, 1 back).
  PageTransferRecord m_TransferRecord;
  TransferUnitRecord m_TransferUnit[2];
  // The transfer mode of the page: 0 raw lines, 128 JPEG.
  uint32_t m_dwTransferMode = 0;
  // The scan parameters of this scan and of the data kept in the scanner.
  ImageParameterSnapshot m_NowImageParameter, m_LastImageParameter;
  // Pages whose end the read loop reached, and its hook argument.
  uint32_t m_nReadPageCount = 0;
  long m_nReadArgument = 0;
  // The state words the forwarded records carry, and the bytes per line
  // the last ForwardTags promised.
  uint32_t m_dwScannerState = 0, m_dwScannerState2 = 0;
  int32_t m_lTransferWidthSync = 0;
  // Per side, the deskew corners the scanner reported.
  DeskewInfo m_DeskewInfo[2];
  // The model turns a deskewed page upright by the scanner's corners.
  uint8_t m_bDeskewFilter = 1;
  // Where the corner report's origin lies in the scanner's frame, in
  // inches (x, y): the paper's margins the scanner measured with it.
  SDKRatC m_ratDeskewOffset[2] = {{0, 1}, {0, 1}};
  // The ForwardTags of a patch sheet, posted again with the next page.
  ForwardTags m_SavedForwardTags;
  uint8_t m_bForwardTagsSaved = 0;
  // The page after a patch sheet gets the patch sheet's record.
  uint8_t m_bPatchSheet = 0;
  // Batch separation: the patch code of the page, the separation state,
  // the requests of the kit's notice (TWAIN and ISIS), the data kept in
  // the scanner across a separation, and the side byte of the next job.
  PatchCodeRecord m_PatchCode;
  CScannerSeparation m_ScannerSeparation;
  std::atomic<uint8_t> m_bTwainExecBatchSep{0};
  uint8_t m_bTwainBatchSepDone = 0;
  std::atomic<uint8_t> m_bBatchSepRequest{0};
  std::atomic<uint8_t> m_bIsisBatchSep{0};
  uint8_t m_bReSamplingNotErase = 0;
  uint8_t m_bNextJobSide = 0;
  // A patch sheet read ahead: its back, already on its way from the
  // scanner, is read off and dropped at its window's first data request.
  uint8_t m_bDropPatchBackWindow = 0;
  // DetectJobSep as the batch started: 0 no separation.
  long m_nBatchSepMode = 0;
  // --- end of the read loop and page buffers.

  // --- The filter thread and its filter contexts (FilterProcess/).
  // WindowStarts the filter thread has seen; NewDriver sets it to 0.
  std::atomic<int32_t> m_nFilterWindowCount{0};
  // Bits 0 and 1: bilevel pages of odd (bit 0) or even (bit 1) windows
  // are delivered black-is-zero while DetectPageType is on.
  std::atomic<uint32_t> m_dwBlackIsZeroState{0};
  // Per filter context (0 the filter thread, 1 any other thread) the
  // page's filter objects: entry 0 the image library, 1 to 11 the steps'.
  struct FilterObjectDeleter {
    void operator()(TovCFilter* filter) const;
  };
  static constexpr size_t kFilterContexts = 2;
  static constexpr size_t kFilterObjects = 12;
  std::unique_ptr<TovCFilter, FilterObjectDeleter> m_FilterObjects[kFilterContexts][kFilterObjects];
  // The shading step's corrector of the page, per context (no library
  // behind it, so not one of the filter objects).
  struct ShadingCorrectorDeleter {
    void operator()(CShadingCorrector* corrector) const;
  };
  std::unique_ptr<CShadingCorrector, ShadingCorrectorDeleter> m_ShadingCorrectors[kFilterContexts];
  // --- end of the filter thread and its filter contexts.

  // --- The scan hook frame (flow/ScanHookFrame.cpp).
  // The hooks that run now, and the gate between a stop request and a
  // batch finish.
  CScanHookState m_ScanHooks;
  // The last code that left ScanPageStart, a data request (but PIX_ERR_BATCHSEP) or
  // ScanForwardTags; 0 while a page goes well.
  std::atomic<int32_t> LastScanError{0};
  // While ScanPages runs the kit's page loop: the page-loop flag.
  std::atomic<uint8_t>& InScanPages{m_bPageLoop};
  std::atomic<uint8_t> InPageLoaded{0};
  // A stop request came while a scan ran; STOP BATCH went to the scanner
  // for this batch; this batch scans ahead.
  std::atomic<uint8_t> StopPending{0};
  std::atomic<uint8_t> StopBatchSent{0};
  std::atomic<uint8_t> ScanAheadActive{0};
  // The scan thread while ScanPages runs (the filter thread waits on it
  // after an error).
  FilterThreadHandle m_hScanThread;
  // Pages delivered without error in the batch; the tick at page start (0
  // after the page), at page end, and the no-page check's reference.
  // The page start tick is taken at batch start too, and the stack cycle
  // on the application's thread reads it as "a batch runs" and resets it.
  std::atomic<uint32_t> m_nScanPageCount{0};
  std::atomic<uint32_t> m_dwPageStartTick{0};
  uint32_t m_dwPageEndTick = 0;
  uint32_t m_dwNoPageCheckTick = 0;
  // Windows left in the sheet (-1 with scan-ahead).
  long m_nSheetWindowsLeft = 0;
  // DetectJobSep and DocumentPlace as ScanPages found them; DocumentPlace as
  // the last page load found it, and whether ScanPages puts it back.
  long m_nSavedDetectJobSep = 0;
  long m_nSavedDocumentPlace = 0;
  long m_nLoadDocumentPlace = 0;
  uint8_t m_bRestoreDocumentPlace = 0;
  // The first page of a page-load cycle: a page load outside ScanPages
  // without scan-ahead answers no paper once.
  uint8_t m_bFirstPage = 0;
  // Cleared per batch by ScanPages.
  uint8_t m_bBatchByte = 0;
  // Set by the filter thread when it fails; cleared at page load.
  std::atomic<uint8_t> m_bFilterFailed{0};
  // New file: 0 none, 1 on the next page, 2 on this page.
  std::atomic<uint8_t> m_nNewFileMode{0};
  // Pages the scan-ahead may still deliver (counted down at page finish
  // while above 0).
  long m_nScanAheadBudget = 0;
  // The page's barcode byte and its re-scan byte, cleared at page finish.
  uint8_t m_bPageBarcode = 0;
  uint8_t m_bPageRescan = 0;
  // The model's state behind its conflict check: set when the settings
  // cannot be scanned; the check clears it as it answers.
  uint8_t m_bScanImpossible = 0;
  // The scan-side mode: 2 while that state is set, else 3, as the side,
  // mode and page-size sets last recomputed it.
  int32_t m_nScanSideMode = 0;
  // The model's finding that its memory cannot hold a page of the present
  // settings; taken (and cleared) by the model's memory check.
  uint8_t m_bScannerMemoryShort = 0;
  // The panel asks for a refresh at the next ScanReadPanel.
  std::atomic<uint8_t> m_bPanelRefresh{0};
  // --- end of the scan hook frame.

  // --- Page geometry and the scan area (flow/PageGeometry.cpp,
  // flow/ScanArea.cpp).
  // The page area the model's size notices found (inches).
  struct NoticedArea {
    SDKRatC x{0, 1}, y{0, 1}, width{0, 1}, length{0, 1};
  } m_NoticedArea;
  // Per side: the size notice came from the guide rather than the image.
  uint8_t m_bSizeGuide[2] = {0, 0};
  // The page's turn in degrees as the direction step found it, and its
  // recognised direction: valid while m_bDirectionRecognized is set; the
  // direction was given or done for this page; the multi-scan and spread
  // steps hold the orientation while this is set.
  int32_t m_nPageRotation = 0;
  int32_t m_nRecognizedAngle = 0;
  uint8_t m_bDirectionRecognized = 0;
  uint8_t m_bDirectionDone = 0;
  uint8_t m_bOrientationHold = 0;
  // The page territory computed on the scan thread, and whether it holds.
  int32_t m_TerritoryCache[9] = {};
  uint8_t m_bTerritoryCacheValid = 0;
  // The four inch values RestoreScanArea last set: X, Y, width, length.
  SDKRatC m_ratAreaInch[4];
  // --- end of the page geometry and the scan area.

  // --- Waits, timers and page records (flow/Waits.cpp).
  // Cleared at batch finish and after a panel wait for the next sheet.
  PageProcessInfo m_PageProcessInfo;
  // The sides still to be processed, and each side's page parameters;
  // reset at driver start.
  PageProcessingSet m_PageProcessingSet;
  PageParameters m_PageParameters[2];  // front, back
  // --- end of the waits, timers and page records.

  // --- Blank-page skip (flow/BlankSkip.cpp, tags/BlankSkipTags.cpp).
  // The slider and the threshold set each other once: [0] guards the
  // threshold's set, [1] the slider's.
  uint8_t m_abBlankSkipLink[2] = {0, 0};
  // A dot count measured before the judge is asked (by a prescan): the
  // judge takes it instead of counting the page again.
  struct WhitePaperSkipRecord {
    uint8_t bPending = 0;
    int32_t nDotCount = 0;
  } m_WhitePaperSkip;
  // Both sides of a sheet are read one after the other as pages of the
  // same window while blank pages are skipped: the next page is the back
  // of the sheet whose front was the last page.
  uint8_t m_bBlankSkipBackNext = 0;
  // --- end of the blank-page skip.
};
