// The scanner object: the one way the tool reaches the scanner. It holds
// the scan settings, the transport selector and accepted device names, the
// device's identity, the profile section "Scanner" and the message queues,
// routes every transport operation to Still Image or ASPI, and builds every
// device command of the tool.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Scanner/AddressData.h"
#include "Scanner/CmdError.h"
#include "Scanner/FlashMap.h"
#include "Scanner/Message.h"
#include "Scanner/MsgBuffer.h"
#include "Scanner/Profile.h"
#include "Scanner/ScannerCfg.h"
#include "Scanner/ScsiTransport.h"
#include "Scanner/Setting.h"
#include "Scanner/StiTransport.h"
#include "Scanner/SumBuf.h"

class CImage;
class CMessageImage;

struct tagOPTIONS {
  int32_t transport;  // kTransportSti or kTransportAspi
};
inline constexpr int32_t kTransportAspi = 0;
inline constexpr int32_t kTransportSti = 1;

class COptions : public tagOPTIONS {
 public:
  COptions() : tagOPTIONS{kTransportAspi} {}
};

// The profile values of section "Scanner", in table order.
enum ScannerProfile : int {
  kOffsetTarget, kGainTarget1, kGainTarget2, kSP1Target2, kSensorCheckLevelA, kSensorCheckLevelB,
  kSP1Max, kSP1Min, kGainMax, kGainMin, kOffsetMax, kOffsetMin, kSP1Default, kGainDefault, kOffsetDefault,
  kLedDefault, kResistMax, kResistDetectHeight, kXResolution, kYResolution, kWindowWidthDefault,
  kWindowLengthDefault, kScanningSide, kSppDefaultValue, kCompoDefaultValue, kRgbDefaultValue,
  kDfdDefaultTarget, kDfdDefaultThickness, kDfdDefaultPaper, kDfdDefaultReceiveLight,
  kDfdDefaultTargetLightRange, kMotorCheckWaitTime, kScannerProfileCount
};
inline constexpr const char* kScannerSection = "Scanner";

// Flags of Connect.
inline constexpr uint32_t kConnectBootGiven = 0x1;  // take the boot mode from kConnectBootMode
inline constexpr uint32_t kConnectBootMode = 0x2;

// The window ids of the adjustment scans (the scanner interprets them; the
// tool only chooses them): 253 LED saturation and sensor scans, 254 light
// (white) scans, 255 dark scans, 509 to 511 fixed-length scans; 253 and
// 509-511 send the adjust data before SCAN.
inline constexpr int32_t kWindowSaturation = 253;
inline constexpr int32_t kWindowLight = 254;
inline constexpr int32_t kWindowDark = 255;
inline constexpr int32_t kWindowFixedLength = 509;
inline constexpr int32_t kWindowFixedLengthLast = 511;
// The source byte (windowMode): the feeder scans both sides.
inline constexpr uint8_t kSourceFeeder = 16;
inline constexpr uint8_t kSourceFlatbed = 32;

// A snapshot of the LED block (the current front and back level groups,
// byte for byte), the current gain entry and the current offset entry.
struct tagADJUSTVALUES {
  uint8_t led[28];
  uint8_t gain[9];
  uint8_t offset[9];
};
static_assert(sizeof(tagADJUSTVALUES) == 46, "the adjustment value record keeps its size");

// The levels MeasureLevels hands out: per side the level, and with three
// samples the largest value of each colour plane (red, green, blue).
struct AdjustLevels {
  uint32_t front = 0, back = 0;
  uint32_t frontColour[3] = {};
  uint32_t backColour[3] = {};
};

// An averaged scan split into the channels of the iterative offset and
// gain adjustment: feeder front and back (0, 1); flatbed colour the three
// planes; flatbed grey even and odd pixels (1, 2).
struct AdjustChannels {
  CSumBuf values[3];
  bool active[3] = {false, false, false};
};

// The engine's fifteen value arrays, by use; the shading level check uses
// the last seven.
enum ValueArray : int {
  kArrayDark = 0, kArrayLight, kArrayFront, kArrayBack, kArrayWork0, kArrayWork1, kArrayWork2, kArrayWork3,
  kArrayBlack, kArrayBlackCopy, kArrayWhite, kArrayWhiteCopy, kArrayWhitePlane0, kArrayWhitePlane1,
  kArrayWhitePlane2, kValueArrayCount
};

// The state of the imprinter as GetImprinterState reads it.
struct ImprinterState {
  bool first = false;
  bool second = false;
};

class CScanner : public CSetting, public COptions, public virtual CScsi, public virtual CSTIIF {
 public:
  CScanner();
  ~CScanner() override;
  CScanner(const CScanner&) = delete;
  CScanner& operator=(const CScanner&) = delete;

  // The hook every command failure passes before it goes on (Algorithms of
  // the command set): adds the diagnostic text of a hardware error.
  virtual void EnrichCommandError(CCmdError* error);

  // Transport routing: Still Image when the selector says so, else ASPI.
  std::string GetDeviceName(int index) override;
  bool Open() override;
  void Close() override;
  int ExecIn(const CCDB& cdb, CMsgBuffer& data) override { return ExecIn(cdb, data.GetData(), data.GetSize()); }
  int ExecIn(const CCDB& cdb, void* data, uint32_t length) override;
  int ExecOut(const CCDB& cdb, const CMsgBuffer& data) override {
    return ExecOut(cdb, data.GetData(), data.GetSize());
  }
  int ExecOut(const CCDB& cdb, const void* data, uint32_t length) override;
  int Exec(const CCDB& cdb) override;
  void Rescan() override;
  uint32_t GetStatus() override;

  // Device names, connection and identity.
  void AddDeviceName(const std::string& name) { m_deviceNames.push_back(name); }
  const std::vector<std::string>& DeviceNames() const { return m_deviceNames; }
  int Connect(uint32_t flags = 0);
  int AddDeviceAndConnect(const std::string& name, uint32_t flags = 0);
  void InitializeAfterConnect(uint32_t flags);
  const std::string& GetConnectedName() const { return m_connectedName; }
  const std::string& GetIdentification() const { return m_identification; }
  const std::string& GetFirmwareRevision() const { return m_firmwareRevision; }
  bool IsBootMode() const { return m_bootMode.load() != 0; }
  bool IsNormalMode() const { return m_normalMode.load() != 0; }
  // After a boot command: only boot-program commands may follow.
  void SetBootModeFlag() { m_bootMode = 1; }
  void CreateFlashMap();
  CFlashMap* GetFlashMap() const { return m_flashMap.Get(); }
  // Flash transfers go in pieces of at most 1024 bytes; a failed piece
  // throws its command error and leaves the pieces before it written.
  void EraseFlashBlock(uint32_t address);
  void EraseFlashRange(const CAddressData& range) { EraseFlashBlock(range.GetAddress()); }
  // Without progress lines.
  void WriteFlashData(uint32_t address, const CMsgBuffer& buffer);
  // With a progress line per piece to the status output.
  void WriteFlash(const CAddressData& range);
  void ReadFlash(CAddressData& range);
  void EraseAndWriteFlash(const CAddressData& range);
  // Appends the named configuration parameters, in their fixed order.
  void BuildConfigList(CScannerCfgList& list);
  // Writes an adjustment data file (at most 512 KiB) into flash at
  // 0x10080000, reads each block back and compares; throws the command
  // error that ended it. Leaves the device in its boot program.
  void WriteAdjustDataToScanner(const std::string& path);

  // Profile section "Scanner".
  void ProfileOptions(int load);
  void LoadProfileOptions();
  void SaveProfileOptions();
  void ApplyDefaultSettings(CSetting* destination = nullptr);
  int32_t Profile(ScannerProfile which) const { return m_profile[which].Get(); }
  const std::string& ProfileSection() const { return m_profileSection; }
  void SetLogSwitch(int32_t on) { m_logSwitch = on; }
  int32_t GetLogSwitch() const { return m_logSwitch; }

  // Settings.
  void SetResolution(int x, int y);
  void SetResolution(int xy) { SetResolution(xy, xy); }
  int32_t CalcLineBytes(int32_t width) const;
  void SetWidth(int32_t w);
  void SetLength(int32_t l) { length = l; }

  // Status texts for the dialogs and the log.
  void ShowStatus(const std::string& text);
  std::unique_ptr<CMessageString> GetStatusMessage();
  CMessageQueue& CommandQueue() { return m_commandQueue; }
  CMessageQueue& ScanQueue() { return m_scanQueue; }
  CMessageQueue& ImageQueue() { return m_imageQueue; }
  CMessageQueue& StatusQueue() { return m_statusQueue; }
  bool IsEndOfPage() const { return m_endOfPage.load() != 0; }
  bool IsPanelBlinking() const { return m_panelBlink.load() != 0; }

  // The main command unit.
  void TestUnitReady();
  void TestUnitReadyNoThrow();
  void Inquiry(CMsgBuffer& buffer, uint32_t length);
  void ModeSelectUnits(uint16_t units);
  void Scan(bool duplex, int32_t scanCode);
  void StartScan() { Scan(duplex != 0, scanCode); }
  void SetWindow(uint8_t windowId, const tagSETTING* record = nullptr);
  void ReadImageData(CMsgBuffer& buffer);
  std::unique_ptr<CMsgBuffer> ReadImageBlock();
  void ReadImageToQueue(CMessageQueue& queue);
  char ReadPanelData();
  int WaitPanelReady();
  void BlinkPowerLed(bool on);
  void SetPanelDisplay(bool on, char character);
  void ObjectPosition(int function);
  int TryObjectPosition(int function);
  int FeedPaper() { return TryObjectPosition(kFeed); }
  int EjectPaper() { return TryObjectPosition(kEject); }
  void DefineScanMode();
  void UpdateScanMode();
  void DefineDropOutScanMode();
  void DefineAddonScanMode(int flag);
  void DefineImprinterScanMode();
  void ReadMemory(uint32_t address, CMsgBuffer& buffer);
  void WriteMemory(uint32_t address, const CMsgBuffer& buffer);
  uint8_t ReadMemoryByte(uint32_t address);
  uint16_t ReadMemoryWord(uint32_t address);
  uint32_t ReadMemoryLong(uint32_t address);
  void WriteMemoryByte(uint32_t address, uint8_t value);
  void WriteMemoryWord(uint32_t address, uint16_t value);
  void WriteMemoryLong(uint32_t address, uint32_t value);
  void ReadConfigMemory(uint8_t area, uint32_t offset, void* buffer, uint32_t count);
  void WriteConfigMemory(uint8_t area, uint32_t offset, const void* buffer, uint32_t count);
  void ReadDfdParameters(CMsgBuffer& buffer);
  void WriteDfdParameters(const CMsgBuffer& buffer);
  void SetDfdParameters(uint16_t a, uint16_t b, uint16_t c, uint16_t d);
  void ReadAnalogData(CMsgBuffer& buffer);
  void MainMotorOff();
  void MainMotorOn(uint16_t speed, bool flagA, bool flagB);
  void ReadSensorState(CMsgBuffer& buffer);
  void SetDconOutputs(bool o1, bool o2, bool o3, bool o4, bool o5, bool o6, bool last);
  void ReadAdConverter(CMsgBuffer& buffer);
  uint8_t ReadAdByte3();
  void PickMotorSpeedOn(uint16_t a, uint16_t b, int c) { PickMotorSpeed(0x11, a, b, c); }
  void PickMotorSpeedOff(uint16_t a, uint16_t b, int c) { PickMotorSpeed(0x12, a, b, c); }
  void DrivePickMotor(uint16_t speed, bool flagA, bool flagB);
  void PickMotorOn(uint16_t speed, bool flagA, bool flagB) { DrivePickMotor(speed, flagA, flagB); }
  void PickMotorOff();
  void FlapperOn() { Switch(kFlapper, true); }
  void FlapperOff() { Switch(kFlapper, false); }
  void ShutterOn() { Switch(kShutter, true); }
  void ShutterOff() { Switch(kShutter, false); }
  void ClutchOn() { Switch(kClutch, true); }
  void ClutchOff() { Switch(kClutch, false); }
  void FlatbedMotorOn(bool a, bool b);
  void FlatbedMotorOff();
  void EnableAdMonitor(bool on);
  void GetImprinterState(ImprinterState& state);
  void SetCheckMode(uint8_t value);
  void InitializeDevice();

  // The service command unit.
  void ReadDeviceInfo();
  uint32_t GetSdramSize();
  void Boot();
  void ChangeBootMode();
  void Reselect();
  uint16_t GetDocumentSensorValue();
  void SetDocumentSensorValue(uint16_t v);
  void SetDocumentSensorInitial(uint16_t v);
  uint8_t GetSpeedMode();
  void SetSpeedMode(uint8_t v);
  void GetResistData(uint16_t& a, uint16_t& b);
  void SetResistData(uint16_t a, uint16_t b);
  void GetImprinterResistData(int16_t& a, int16_t& b);
  void SetImprinterResistData(int16_t a, int16_t b);
  uint8_t ReadConfigByte50();
  void WriteConfigByte51(uint8_t v);
  int GetSubDeviceInfo(uint16_t unit, std::string& name, std::string& version);

  // Service pages and counters.
  void ReadServiceData(uint8_t qualifier, CByteArray& page);
  void SendServiceData(uint8_t qualifier, const CByteArray& page);
  void ResetCounters();
  uint32_t GetPaperSupplyCount();
  uint32_t GetMaximumDocumentLength();
  void SetMaximumDocumentLength(uint32_t micrometres);
  uint32_t GetSleepMode();
  void SetSleepMode(uint32_t value);
  uint32_t GetSleepOnValue() const { return 10000; }
  uint32_t GetLongDocumentLength();
  uint32_t GetNormalDocumentLength();
  void SetSerialNumber(const std::string& serial);
  std::string GetSerialNumber();
  bool HasSerialNumber();
  void ReadType99Data(CMsgBuffer& buffer);
  uint16_t ReadType99Word();
  std::string GetBoardPartNumber(const char* kind = nullptr) const;
  void MotorCheck();

  // Adjustment data pages.
  void ReadAdjustData(tagSETTING* record = nullptr);
  void SendAdjustData(const tagSETTING* record = nullptr);
  void ReadLightAdjustData(tagSETTING* record = nullptr);
  void SaveAdjustmentData(const tagSETTING* record = nullptr);
  void LoadLightAdjustData(tagSETTING* record = nullptr);
  void TryLoadLightAdjustData();

  // The adjustment engine's scans (defined with the engine, tool/adjust).
  // Every one runs on the calling thread and lets the command layer's
  // CCmdError pass; the settings fields they change for a scan alone are
  // back in place before it passes.
  //
  // Scans with the current settings (12 bits, 300 or 600 dpi across, the
  // device's full width) and leaves in `out` one averaged value per pixel,
  // the sensor's dummy pixels removed: for each sample plane in turn the
  // front's pixels, then the back's (5104 or 2552 each). `fullSetup` first
  // sends the scan-mode pages and both windows; option kScanFixedLength
  // scans with window id 509 instead of the setting's. Any other x
  // resolution throws "Software error" before anything is sent.
  static constexpr uint32_t kScanFixedLength = 4;
  int ScanToBuffer(CSumBuf& out, bool fullSetup, uint32_t options);
  // The standard adjustment scan: profile value AdjustScanLine lines
  // (64), window id 509, the drop-out bytes cleared.
  int ScanAdjustLines(CSumBuf& out);
  // Eight lines with the setting's own window id; the five drop-out bytes
  // are cleared for the scan and restored after it, also when it throws.
  void ScanRawLines(CSumBuf& out);
  // Window id 255 (lamps off), six raw scans; `out` holds the last.
  void ScanDarkLines(CSumBuf& out);
  // A dark scan, then six light scans (window id 254) less the dark one;
  // kind 1 measures grey and kind 2 colour with every colour LED at 8191,
  // kind 0 as the settings stand. The samples field is restored.
  AdjustLevels MeasureLevels(int kind);
  void MeasureSaturation(uint32_t* front, uint32_t* back);
  void MeasureColorMax(uint32_t* front, uint32_t* back);
  void MeasureCurrentLevels(uint32_t* front, uint32_t* back);
  void MeasureColorLevels(uint32_t front[3], uint32_t back[3]);
  void GetAdjustValues(tagADJUSTVALUES& values) const;
  void SetAdjustValues(const tagADJUSTVALUES& values);
  void RestoreLedValues(const tagADJUSTVALUES& values);
  // The one-LED-only and one-LED-off codes applied to the colour LEDs.
  void ApplyLedSwitches();
  // 3685 for the feeder, 4000 for the flatbed.
  int32_t GetGainTarget() const;
  bool IsFeederSource() const { return windowMode == kSourceFeeder; }
  // A value of the profile section "Scanner" that only the engine reads,
  // read with its default each time it is used.
  int32_t EngineProfile(const char* key, int32_t def) const;
  CSumBuf& ValueArrays(int which) { return m_valueArrays[which]; }
  int32_t& ChannelLevel(int channel) { return m_workValues[channel]; }

  // The analog front end's offset and gain. The iterative set works per
  // channel and keeps its results in the adjusted blocks (gain and offset
  // entry 1, the saved level groups); the single-step set works per side
  // on the current blocks. Failures throw "Adjustment failed.".
  void AdjustOffsetDark();
  void AdjustOffsetPass(int32_t offsetValue);
  void AdjustGainWhite();
  // At most 32 passes; a channel still outside [low, high] then fails.
  void AdjustGainLoop(int32_t low, int32_t high);
  int OffsetAdjustment();
  int GainAdjustment();
  // A side's (or the third channel's) offset or gain; from the feeder a
  // side's value also goes into its three colour copies, which the adjust
  // data carries to the device.
  void SetSideOffset(int channel, int32_t value);
  void SetSideGain(int channel, int32_t value);
  void SetSideOffsetAndCopies(int side, int32_t value);
  void SetSideGainAndCopies(int side, int32_t value);
  AdjustChannels SplitChannels(const CSumBuf& values, bool gainLoop) const;
  // Window id, both sides from the feeder, one resolution, 12 bits, the
  // full width and 8 lines, the drop-out processing byte and raw flag 0.
  void SetUpIterativeScan(int32_t windowId);

  // LED powers: the iterative adjustment (nothing for the flatbed) and the
  // single-step light adjustment.
  void AdjustLED();
  void MeasureSaturationLevels(uint32_t* front, uint32_t* back);
  void MeasureDarkAtOffsets(int32_t frontOffset, int32_t backOffset, uint32_t* front, uint32_t* back);
  void AdjustLEDChannel(int32_t frontTarget, int32_t backTarget, int32_t frontTag, int32_t backTag);
  void ClearLedValues();
  static void MergeLedValues(tagLEVELGROUP& adjustedFront, tagLEVELGROUP& adjustedBack, const tagLEVELGROUP& front,
                             const tagLEVELGROUP& back);
  int LightAdjustment();

  // The sequences: the full sensor adjustment (LED, analog front end, the
  // black and white level check with the shading gains) and the lamp and
  // analog adjustment (1, or 0 when a step reports 0).
  void AdjustSensors();
  void AdjustAnapro();
  void CheckShadingLevels();
  int AdjustLampAnapro();
  void LogAdjustResult(const char* step);

  // The scan cycle of the scanner object's two threads. The command queue
  // carries settings (value messages), a start message per page and an
  // end message; the scan thread scans each page into the scan queue, the
  // image thread makes bands of it into the image queue. A command error
  // ends the run as a type 4 message followed by the end marker.
  //
  // Starts the image thread, then the scan thread, on the settings as they
  // are now.
  void StartThreads();
  void StartImageThreads() { StartThreads(); }
  // Until neither thread runs; at once when none were started.
  void WaitForImageThreads();
  int ScanThreadLoop();
  int BeginPage(CMessageQueue& out);
  int EndPage(CMessageQueue& out);
  int EndScan(CMessageQueue& out);
  // The next page from the image queue as one image, with `settings`
  // following the value messages on the way; none when the run ended
  // without one (a command error of the run is thrown then).
  std::unique_ptr<CMessageImage> ReceivePageImage(CSetting& settings);
  // One 8-bit grey page of the device's full width and length into
  // `image`, scanned by the two threads with window id 0; false when the
  // run ended without a page. The threads have ended when it returns or
  // throws.
  bool ScanPageImage(CImage& image);
  void StopScan();
  // A set stop flag ends the page steps at their next look; the one who
  // set it clears it.
  void SetStop(bool stop) { m_stop.store(stop ? 1 : 0); }
  bool IsStopped() const { return m_stop.load() != 0; }

  // Functions of OBJECT POSITION and the mechanism switches.
  static constexpr int kEject = 4;
  static constexpr int kFeed = 5;
  static constexpr uint8_t kFlapper = 0x04;
  static constexpr uint8_t kShutter = 0x02;
  static constexpr uint8_t kClutch = 0x01;

  // The service adjustments of the registration and the document sensor,
  // and the looks at the image sensors (defined with the engine,
  // tool/adjust). Each lets the command layer's CCmdError pass.
  //
  // With the registration test sheet in the feeder: loads it, adjusts the
  // lamps (AdjustLampAnapro; its answer is not used), scans a page with the
  // frame widened at both ends, finds the sheet's leading and trailing
  // edges and writes the registration values that put them at the page's
  // ends. A failure after the widened values were written puts the values
  // found at the start back; a missing edge fails with "Adjustment failed.".
  void AdjustRegist();
  // Ten readings of the document sensor; 1.1 times their mean, rounded up,
  // becomes its value, 0 its initial value.
  void AdjustDocumentSensor();
  // Loads a sheet into the transport.
  void LoadPaper();
  // Lights each side's LEDs alone, the back first, and throws its localized
  // text when a side delivers too little light; the settings record is
  // back as it was, also then.
  void CheckSensorConnection();
  // A raw 12-bit scan of a sheet saved as 16-bit samples: the TIFF at
  // `tiffPath` and "shading.bmp" in the current folder, and with the
  // profile value GetRawImage "nama.tif" (temporary folder) and
  // "nama.bmp"; a flatbed scan only says "not line order".
  void TestScanRaw(const std::string& tiffPath);
  // The analog front end's 32 registers and two port words to the tool log.
  void DumpAnalogProcessor();

 protected:
  // Runs `send` through the routing; hands a failure to the hook first.
  template <class Send>
  int Routed(Send send);
  void Switch(uint8_t mask, bool on);
  void PickMotorSpeed(uint8_t kind, uint16_t a, uint16_t b, int c);
  void SendRow(const struct CommandRow& row);
  // TEST UNIT READY, errors ignored, again until one answers or a time
  // passes: the device may still be restarting.
  void TouchAfterRestart();
  tagSETTING& RecordOf(tagSETTING* record) { return record ? *record : Record(); }

  std::string m_connectedName;
  std::vector<std::string> m_deviceNames;
  CFlashMapPtr m_flashMap;
  int32_t m_logSwitch = 0;
  int32_t m_workValues[3] = {};
  std::atomic<int32_t> m_panelBlink{0};
  std::atomic<int32_t> m_endOfPage{0};
  CTovArchiveLong m_profile[kScannerProfileCount];
  std::string m_profileSection;
  std::string m_identification;
  std::string m_firmwareRevision;
  std::atomic<int32_t> m_bootMode{0};
  std::atomic<int32_t> m_normalMode{0};
  CMessageQueue m_commandQueue{true};
  CMessageQueue m_scanQueue{true};
  CMessageQueue m_imageQueue{true};
  CMessageQueue m_statusQueue{true};
  CSumBuf m_valueArrays[kValueArrayCount];
  std::atomic<int32_t> m_stop{0};
  std::atomic<int32_t> m_threadsStarted{0};
  std::unique_ptr<std::thread> m_imageThread;
  std::unique_ptr<std::thread> m_scanThread;
  std::atomic<int32_t> m_imageThreadRuns{0};
  std::atomic<int32_t> m_scanThreadRuns{0};
};

class CScannerRuva : public CScanner {
 public:
  CScannerRuva() = default;
  int32_t GetMaxWidth() const override;
};
