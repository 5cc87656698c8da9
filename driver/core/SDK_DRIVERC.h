// The generic driver: every tag object, the member block and the driver's
// answer to the ISIS messages, over the kit's driver frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/DriverMembers.h"
#include "core/KvInfo.h"
#include "core/StiPassthrough.h"
#include "kit/driverbase.h"
#include "platform/module.h"
#include "tags/Tags.h"
#include "TovClassLib/ImageInfo.h"
#include "TovClassLib/IniSection.h"
#include "ui/types.h"

class CommandBlock;
class SenseData;
struct CommandErrorHooks;  // core/ErrorTable.h
class SDKMsgDataC;
struct PanelKeyState;
struct WindowCondition;
struct ScanRequestValues;  // flow/ScanSetup.h
class TovModelInfoC;
class TagValueList;  // settings/TagValueList.h
// The raw operation-panel record (core/DeviceQueries.h).
struct OperationPanelData;
struct PanelPrescanImage;  // core/TovPanel.h
// Records of the setting and page methods (core/SettingMethods.h).
struct HeavyImage;
struct PageParameters;
struct BinarizeDefaultsRecord;
// The page filter record and what travels with a page (FilterProcess/).
class TIP;
struct ForwardTags;
struct BarcodeRequestBlock;  // settings/BarcodeRecords.h
struct BarcodeResult;
class CBarcodeResultFile;  // FilterProcess/BarcodeResults.h
struct ImageParameterRecord;  // core/ForwardTags.h
struct ImageRequestParam;     // core/IpObject.h
class CImageRequestList;
class CImageInfo;
class CScanDataBuffer;
class CLargeBuffer;
class SDKMsgDataListC;  // FilterProcess/DataMessages.h

class SDK_DRIVERC : public SDKDriverBaseC {
 public:
  // A pre-handler: answers a message before the kit does. It may change the
  // value and the pointer; a zero result means the message is answered and
  // the result word stands, non-zero lets the kit answer.
  using PreHandler = uint8_t (*)(SDK_DRIVERC* driver, PixInstance* instance, uint16_t message,
                                 uint32_t& value, void*& pointer, int32_t& result);
  struct PreHandlerEntry {
    uint16_t message;
    PreHandler handler;
  };

  SDK_DRIVERC();
  ~SDK_DRIVERC() override;

  // The tags, in construction order.
#define VX_TAG(Name) Name##C Name;
#include "tags/TagList.inc"
#undef VX_TAG

  DriverMembersC* Members() const { return m_pMembers.get(); }

  // ISIS dispatch: tag conversion, the pre-handlers, the kit's answer and
  // the driver's own follow-up.
  int32_t HandleMessage(PixInstance* instance, uint16_t message, uint32_t value,
                        void* pointer) override;
  // The kit's own answer to a message.
  virtual int32_t KitHandleMessage(PixInstance* instance, uint16_t message, uint32_t value,
                                   void* pointer);
  // The driver's follow-up once a message is answered: `code` is the
  // result word's error code, `value` and `pointer` as the message was
  // answered with them.
  void AfterMessage(uint16_t message, uint32_t value, void* pointer, int32_t code, int32_t result);
  // After a TWAIN page request outside the page loop: waits, without
  // limit, for the filter thread to end.
  void WaitFilterThread();

  const SDKModelEntry* GetModelDescription() const override;
  bool SupportsMultiWindow() override;

  bool IsTwainBridge() const { return m_pMembers->m_bTwainBridge != 0; }
  bool IsIsisClient() const { return !IsTwainBridge(); }

  // The model description's number or text for a key of the selected model.
  long GetModelLongValue(int32_t key, long def) const { return GetModelLong(key, def); }
  const char* GetModelString(int32_t key, const char* def) const {
    return GetModelText(key, def);
  }

  // The model's feed-capability word (model key 11100); feeder and flatbed
  // taken from its bits 2 and 0.
  long GetFeedCapabilities(bool* feeder, bool* flatbed, bool ask);
  // The driver's say over the feeder: a driver that refuses it offers no
  // feeding of any kind, whatever the model's word names.
  virtual bool AllowsFeeder();

  // A settings dialog with the detailed settings is up: the dialog kind 2,
  // or the extended or more-settings dialog in the open-dialog table.
  bool IsMoreDialogShown();

  // The brightness the settings' one brightness control stands for:
  // automatic exposure (the model offers automatic brightness and
  // BrightnessAuto is on at the main window), or the text enhancement's
  // own (a bi-level page with text enhancement on in mode 1 to 4).
  bool IsBrightnessAutoMode();
  bool IsTextEnhancedBrightnessMode();

  // Whether the scan area may be edited: the area switch is on and no
  // automatic size, direction recognition, deskew or spread takes it over.
  bool IsAreaEditable();

  // Passes a changed value to the operation panel; 0 and nothing else
  // without a panel object.
  int SendSettingsToPanel(uint16_t number, int code);

  // Sets a window-indexed tag at the main window and its sub-windows:
  // scope 0 every sub-window from -m to n, 1 the front ones, 2 the back
  // ones. A tag that is not window-indexed, or not at the main window, is
  // set once. Window returns to 0; an error leaves it at the failed window.
  void SetLongForWindows(SDKTagBaseC& tag, int index, long value, int scope = 0);
  // The same without the availability check.
  void SetLongForWindowsRaw(SDKTagBaseC& tag, int index, long value, int scope = 0);
  void SetAsciiForWindows(SDKTagBaseC& tag, const std::string& text, int scope = 0);
  void SetValueForWindows(SDKTagBaseC& tag, int index, const SDKRatC& value, int scope = 0);

  // --- Window operations, tag values and whole-driver settings
  // (settings/WindowOperations.cpp, settings/TagNames.cpp,
  // settings/SaveRestore.cpp).
  // The plain sets (no availability or choice test) through the same loop.
  void SetRatForWindows(SDKTagBaseC& tag, int index, const SDKRatC& value, int scope = 0);
  void SetAsciiForWindowsRaw(SDKTagBaseC& tag, const std::string& text, int scope = 0);
  // The front (back) counterpart of the current window for a
  // window-indexed tag: 1 (-1) at window 0; 0 for any other tag.
  virtual int GetFrontWindow(SDKTagBaseC& tag);
  virtual int GetBackWindow(SDKTagBaseC& tag);
  // The maker's name of a tag number, from the driver's own table, else
  // from the panel library (-1 without it). With a null buffer the size
  // needed, terminator included; else the length copied.
  virtual int GetTagName(int32_t number, char* buffer, size_t size, uint32_t flags);
  // Exchanges the values of every window-indexed tag between two windows;
  // always 0. Window and the internal-access switch are put back.
  virtual int SwapWindows(long a, long b);
  // The stored front and back brightness and contrast into every window,
  // and back from window 1.
  void PutBrightnessContrastToAllWindows();
  void GetBrightnessContrastFromFirstWindow();
  // Index 0 of every tag (only the window-indexed ones when asked) at the
  // current window; the number of nodes appended.
  int CollectTagValues(TagValueList& list, bool onlyWindowIndexed);
  // Writes the list back at the current window; the number of tags written.
  int ApplyTagValues(const TagValueList& list, bool onlyWindowIndexed);
  // One trace line per node while the trace is on; the number of lines.
  int DumpTagValues(const TagValueList& list);
  // The window-indexed tags (with an ISIS number only, when asked), into
  // `tags` when given; their number.
  int GetWindowIndexedTags(SDKTagBaseC** tags, bool markedOnly);
  // Every persistent tag into one section of a settings file, and back.
  // A null section is the driver's own (module name, "-", ScannerID); a
  // null file the user's "setscan.ini". 0 or a negative code.
  int SaveSettingsToFile(const char* section, const char* file) override;
  int RestoreSettingsFromFile(const char* section, const char* file) override;
  // A gamma table or a dither pattern from a file the person chooses in
  // the open dialog ("*.pxg", "*.pxh"): the kit's table-file requests.
  int ReadGammaTableFile(SDKTagBaseC& table, SDKTagBaseC* size, ui::WindowId owner) override;
  int ReadDitherPatternFile(SDKTagBaseC& pattern, SDKTagBaseC* height, SDKTagBaseC* width,
                            ui::WindowId owner) override;
  // The walk's callbacks of these two: `first` is the driver.
  static int32_t AddSettingsEntry(void* first, const char* key, const char* value,
                                  void* context);
  static int32_t GetSettingsEntry(void* first, const char* key, const char* def, char* buffer,
                                  uint32_t size, void* context);
  // The driver's own section name.
  std::string DefaultSettingsSection();
  // The kit's save and restore hooks: nothing happens before the driver
  // has started.
  int TagSaveFileEx(TagSaveCallback callback, void* context) override;
  int TagRestoreFileEx(TagRestoreCallback callback, void* context) override;
  // After a restore: the settings that depend on restored ones brought
  // into line, the panel told, the window put back.
  void RestoreFollowUp();
  // The entries a save collects, kept for the driver's life.
  CIniSectionBuffer m_SettingsBuffer;
  // While a whole-driver save or restore runs: its section name, and the
  // section a restore reads from.
  uint8_t m_bSettingsFileRunning = 0;
  std::string m_strSettingsSection;
  CIniSection* m_pSettingsSectionRead = nullptr;
  // Copy the automatic brightness into every window as well (off on this
  // model).
  uint8_t m_bCopyAutoBrightness = 0;
  // --- end of the window operations, tag values and whole-driver settings.

  // --- Device commands (SCSICmd.cpp). Each executor serialises its
  // command against every other of the process, traces it, hands it to
  // the transport and throws the transport's code; PIX_ERR_NOMEM for a missing
  // CDB or data. A length of 0 with a block or message of data means its
  // size.
  SDKSTIPassthroughC& Device() { return *m_pDevice; }
  virtual void ExecNoDataBlock(CommandBlock* cdb);
  virtual void ExecNoData(const uint8_t* cdb, uint32_t cdbLength);
  virtual void ExecReadToMsgData(CommandBlock* cdb, SDKMsgDataC* data, uint32_t length);
  virtual void ExecReadBlock(CommandBlock* cdb, void* data, uint32_t length);
  virtual void ExecReadToBlock(CommandBlock* cdb, CommandBlock* data, uint32_t length);
  virtual void ExecReadRaw(const uint8_t* cdb, void* data, uint32_t length);
  virtual void ExecWriteBlock(CommandBlock* cdb, const void* data, uint32_t length);
  virtual void ExecWriteFromBlock(CommandBlock* cdb, CommandBlock* data, uint32_t length);
  virtual void ExecWriteRaw(const uint8_t* cdb, const void* data, uint32_t length);
  // The sense data kept from the last failed command; takes no lock.
  virtual void RequestSense(SenseData* block);
  // The check after every command of the transport: turns a failed one
  // into the driver's code and throws it.
  virtual void CheckError(int32_t error, const uint8_t* status);

  // --- Generic device commands (DeviceCommands.cpp, ServicePages.cpp,
  // PanelCommands.cpp). Codes are the driver's negative ints.
  // 0 when the unit is ready, else the failed command's code (not thrown).
  virtual int TestUnitReady();
  // TestUnitReady between two sleeps; a negative `afterMs` takes the
  // settings' TestUnitReadyTime, a negative `beforeMs` sleeps 0.
  virtual int TimedTestUnitReady(int beforeMs, int afterMs);
  // The standard inquiry, asked once per process; throws on failure.
  virtual const uint8_t* StandardInquiry();
  // Reads one chunk of image data: 0, or 1 with the code in `error`
  // (PIX_ERR_END_OF_MEDIUM at the end of the page, with the residual count set).
  virtual int ReadImageData(uint8_t* buffer, uint32_t count, int* error);
  // Sends the table of a gamma tag, or a table of 256 bytes, under its
  // transfer identification: 0, or 1 with the code in `error`.
  virtual int SendGammaTag(uint16_t tagNumber, int* error);
  virtual int SendGammaTable(uint16_t identification, const uint8_t* table, int* error);
  // The largest transfer of one command on this connection.
  virtual int GetMaxTransfer(int hostAdapter);
  // Vendor (9 bytes), product (17) and revision (5) texts without their
  // trailing blanks; a null buffer is skipped.
  void GetInquiryStrings(char* vendor, char* product, char* revision);
  // Whether the driver has a connection open: simulated, or a Still Image
  // device.
  bool IsScannerOpen() const;
  // The transport: the kit lists its connections.
  SDKDevC* DeviceObject() override { return m_pDevice.get(); }
  // A value of a module's version strings ("FileVersion", "ProductName",
  // ...) under its first translation; false when there is none.
  static bool GetFileVersionString(const char* file, const char* name, char* buffer,
                                   size_t capacity);
  // The host-adapter library's "FileVersion"; false without the library.
  static bool GetAspiVersion(char* buffer, size_t capacity);

  // The counter page: 1 when read (into `info` when given and into
  // m_ServicePage), 0 when the READ failed. SetServiceData writes
  // PaperSupply and the lamp times of `info` over the page just read.
  virtual int GetServiceData(ServiceDataInfo* info);
  virtual int SetServiceData(const ServiceDataInfo* info);
  // The same read and write with the device's code thrown, for a caller
  // that must tell its own caller why a count did not change.
  void ReadServicePage(ServiceDataInfo* info);
  void WriteServicePage(const ServiceDataInfo& info);

  // Whether a document is in the feeder.
  virtual bool GetReadPaperCheck();
  // Changes one panel setting (an item of PanelItem) on the device.
  virtual void Send(uint32_t item, uint8_t value, uint32_t countValue);
  virtual void SetLockKey(uint32_t keys);
  virtual void SetUnlockKey(uint32_t keys);

  // The model's commands. The generic driver has no device of its own to
  // send them to: each throws PIX_ERR_NOTSUPPORTED until the model class answers it.
  virtual int CheckUnitReady();
  virtual int ModeSelect();
  virtual int SetWindow(const WindowCondition& condition);
  virtual int SetDefaultWindow();
  virtual void ModeSelectAndDefaultWindow();
  virtual int DefineScanMode(int batch, int samples, int third, int dropOutColor,
                             long dropOutRgb, long dropOutRange);
  virtual int ObjectPosition(int function);
  // The manual-feed (non-separation) bit of the device's scan-mode page:
  // with `query` the bit as the device holds it; otherwise set for `value`
  // 1, cleared for any other, and `value` answered.
  virtual int ScanModeManualFeed(int value, bool query);
  virtual int Scan(int duplex, int front);
  virtual int StopBatch();
  // The scanner keeps each side it scanned: RESCAN reads a side again with
  // the windows set since (recording 1 front or 2 back in `side`), DISCARD
  // releases it. Neither sends anything while the batch does not
  // re-sample.
  virtual int ReScanSCSI_Scan(bool front, int* side);
  virtual int ReSamplingEnd(bool front);
  // The scanner's own measurement of the paper (READ of its size and
  // margin results) into `result`, and of the margins alone.
  virtual void SizeDetect(DriverMembersC::HardPaperSize* result);
  virtual void MarginDetect();
  // SIZE DETECT into the current side's automatic-size record at the
  // given resolutions.
  DriverMembersC::AutoSizeRecord* ScanAreaFromSizeDetect(int unused, int xResolution, int yResolution);
  // The sheet fed and measured before its side is read: the scanner's
  // measurement becomes the member block's size result, with the batch's
  // resolutions as its two further values.
  void DetectSizeBeforeScan();
  // The side's detected-area record (side 1 or -1 the front, any other the
  // back): the area at `dpi`, or zeroed when there is none.
  void SetDetectedAreaRecord(const DriverMembersC::PaperRect* area, int side, int dpi);
  // A spread's two sides measured apart: the measurement kept for the
  // current side unless that side's copy holds one already; and both
  // copies forgotten for the next sheet.
  void KeepSpreadSideSize();
  void ResetSpreadSides();
  // The size of a page whose automatic size the scanner measures (by the
  // image width, no blank-page pass): read once per page side after its
  // scan, before its window is read again or its image parameters go out.
  void NoticePageSize();
  // The scanner's measurement of the current side's paper at the window's
  // resolutions: the side's automatic-size record, the noticed area and
  // the window's scan area.
  void SizeNotice();
  virtual PanelKeyState* GetReadPanel(PanelKeyState* out);
  // --- end of the generic device commands.

  // --- Common services (TovDriverCommon.cpp).
  // The keep-alive timer: while a scan runs, a TEST UNIT READY now and then
  // keeps the device from going to sleep.
  void StartKeepAliveTimer(uint32_t intervalMs, bool fireNow);
  void StopKeepAliveTimer();
  void RestartKeepAliveTimer(uint32_t intervalMs, bool fireNow);
  virtual void OnKeepAliveTimer();
  // The driver whose keep-alive timer has this id; null when none has.
  static SDK_DRIVERC* FindDriverByTimer(uintptr_t id);

  // The queues' put and get with their trace lines. A put into m_qScan
  // after the filter thread died or the driver ended throws PIX_ERR_CANCEL and the
  // message is dropped. A get with -1 as its first argument waits without
  // limit, any other value is a time-out in ms.
  void QueuePutBuffer(SDKQueueC* queue, SDKMsgPtr message);
  SDKMsgPtr QueueGetBuffer(SDKQueueC* queue, int32_t wait, uint32_t arg2, uint32_t arg3);
  // "pM->m_qScan." and its kin, "(null)", "Unknown.".
  const char* QueueName(const SDKQueueC* queue) const;
  // The trace's description of a message, and of a message's data bytes.
  std::string DumpQueueMessage(const SDKMsgC* message);
  static std::string DumpDataBytes(const uint8_t* data, uint32_t size);
  // The name of a tag number into the buffer; negative when it has none.
  virtual int TagNumberToName(uint16_t number, char* buffer, size_t size);
  // The symbolic name of an error code; false when there is none to have.
  virtual bool ErrorConstantName(int code, char* buffer, size_t size);
  // Hands a tag message on: from the scan thread wrapped into m_qScan, from
  // the filter thread into m_qExtInfo; from any other thread it is dropped.
  void PostTagMessage(SDKMsgPtr message);
  // Flushes m_qExtra while the filter thread ends, so the application
  // still gets the end of the batch.
  void EndDriverScanWaitProc();
  // The filter thread reports its start and end here.
  void FilterThreadStarted();
  void FilterThreadEnded(bool unexpectedly);

  // The device lock that the page flow holds over a page, taken once.
  void TovDeviceLock();
  void TovDeviceUnlock();
  // The device part's counted lock: each lock calls DoLockDeviceThrow, the
  // last unlock DoUnlockDeviceThrow; one unlock too many throws PIX_ERR_UNLOCK_COUNT.
  void DeviceLock();
  void DeviceUnlock();
  virtual int DoLockDeviceThrow();
  virtual int DoUnlockDeviceThrow();
  // The device-lock thread, which takes and gives back the device's lock
  // on a thread of its own, so that whichever thread asks, one thread
  // holds it.
  bool StartDeviceLockThread();
  void StopDeviceLockThread();

  // The user's text of a result (packed or plain code).
  static constexpr size_t kErrorTextSize = 2048;
  bool GetErrorText(int32_t result, char* buffer, size_t size = kErrorTextSize);
  // The model's own text of a code; this model has none.
  virtual bool GetModelErrorText(int code, char* buffer, size_t size);
  int ShowErrorBox(ui::WindowId owner, int32_t result, const char* caption, uint32_t style);
  bool CanShowErrorBox();
  std::unique_ptr<TovModelInfoC> CreateModelInfo() const;

  static void TrimEndSpaces(char* text);
  static void TrimLeadingSpaces(char* text);
  // The first character of the driver language's decimal separator, or -1.
  int GetDecimalSeparator() const;
  bool ToLocaleDecimal(char* text) const;
  bool FromLocaleDecimal(char* text) const;

  // The dialog library's colour conversions; throw PIX_ERR_NOLIBRARY without it.
  int CallColorRGBtoHSV(uint32_t color, int* hue, int* saturation, int* value);
  int CallColorHSVtoRGB(int hue, int saturation, int value, uint32_t* color);

  void ClearFlagRecord();
  // --- end of the common services.

  // --- Model hooks: the virtual scanner binding, the model's own answers
  // and its inquiry (RVVirtualScan.cpp, RuvaDriver.cpp, ModelInquiry.cpp).
  // The generic driver binds no virtual scanner library.
  virtual int LoadVirtualScanner() { return 0; }
  virtual void UnloadVirtualScanner() {}
  // The routing flag as the driver decides it; the generic driver keeps
  // the member block's flag as it is.
  virtual uint8_t UsedVirtualScanner() { return m_pMembers->UsedVirtualScanner; }
  // The scanner's inquiry information, read once per process and copied
  // into `out`; `refresh` asks the device again.
  virtual struct InquiryInformation* Inquiry(struct InquiryInformation* out, bool refresh);
  // The largest width in dots at `resolution` (0: the XResolution tag's).
  virtual int GetMaxWidth(int resolution);
  // The largest length in inches.
  virtual SDKRatC* GetMaxLengthInch(SDKRatC* out);
  // The largest width in inches: the scanner's while one is connected,
  // else the model's standard width.
  virtual SDKRatC* GetMaxWidthInch(SDKRatC* out);
  // The sizes a user's page size may have, in inches: {minimum, maximum}
  // of the width and of the length.
  virtual void GetCustomPageSizeRange(SDKRatC width[2], SDKRatC length[2]);
  // The adjustment program and its arguments; null (both emptied) when
  // the driver has none or they do not fit.
  virtual char* MaintenanceCommand(char* program, uint32_t programSize, char* arguments,
                                   uint32_t argumentsSize) {
    if (program && programSize) *program = '\0';
    if (arguments && argumentsSize) *arguments = '\0';
    return nullptr;
  }
  // The shading file's path; null when there is none or it does not fit.
  virtual char* GetShadingFileName(char* /*buffer*/, size_t /*capacity*/) { return nullptr; }
  // The Still Image devices the driver serves, ended by an entry without
  // text; null for none.
  struct StiDeviceEntry {
    const char* text;
    uint32_t value;
    uint32_t busKind;  // 1 SCSI, 2 USB
  };
  virtual const StiDeviceEntry* GetStiDeviceList() const { return nullptr; }
  // The kit's supported list, ended by 0; null leaves the kit's own.
  virtual const uint32_t* GetSupportedList() const { return nullptr; }
  // The dialog (or tab list) the kit shows for a dialog kind, and whether
  // it is a tabbed one.
  // Whether the present settings cannot be scanned (which: 0 the settings
  // as they are); 0 when they can. The generic driver knows no limit.
  virtual int IsScanImpossible(int which) {
    (void)which;
    return 0;
  }
  // Whether the scanner's memory is too small for a page of the present
  // settings; the batch and every page load are refused while it is. The
  // generic driver knows no limit.
  virtual bool IsScannerMemoryShort() { return false; }
  void GetDialogName(int kind, std::string& name, uint8_t& flag) override {
    SDKDriverBaseC::GetDialogName(kind, name, flag);
  }
  // --- end of the model hooks.

  // --- Driver initialisation and the Still Image connection (NewDriver.cpp,
  // StiConnection.cpp).
  // The kit's initialisation hook: page buffers, language, trace switches
  // and the generic defaults of the member block. Throws an int on failure.
  int NewDriver() override;
  // Whether a Still Image device of this description is the driver's: an
  // entry of GetStiDeviceList, with Still Image enabled for its bus in the
  // settings. Keeps the entry's device number when it is.
  virtual bool MatchSTI(const char* deviceName);
  uint32_t StiDeviceNumber() const { return m_nStiDeviceNumber; }
  // Whether the language list lets the driver run in `language`; true
  // without a list.
  bool IsLanguageSupported(int language);
  // The resolution the driver keeps its scan-area coordinates in.
  virtual long GetBaseResolution() { return 1200; }
  // Driver objects of the process that have run NewDriver and not ended.
  static int OpenCount();

  // The Still Image device state: the device is told that the driver is
  // up; given up while the adjustment program runs and taken back after.
  virtual void SetStiDeviceState();
  virtual void CloseStiDevice();
  virtual void ReopenStiDevice();
  // 1 when a Still Image device of the model is present (with a name: that
  // connection); without a name the device found becomes the settings'
  // connection.
  uint8_t CheckScannerConnection(const char* connection);
  // The device search: the connections of the model's devices that Still
  // Image lists now, in the order of the model's device list.
  std::vector<std::string> SearchScannerConnections();
  // The device-change handler: loses the scanner when it is gone and
  // reconnects once when it is back. Ignored while the kit is busy.
  void RestartDriver();
  // Whether the process believes its scanner connected (1 at load).
  static uint8_t ScannerConnectedFlag();
  static void SetScannerConnectedFlag(uint8_t connected);
  // Device arrival and removal reach RestartDriver while the driver is
  // started, from NewDriver until the driver object goes.
  void WatchDeviceChanges();
  void StopWatchingDeviceChanges();
  // --- end of driver initialisation and the Still Image connection.

  // --- Operation panel (ScanPanel.cpp, TovPanel.cpp).
  // Makes the panel object (binding the panel library when it is there)
  // for the driver's dialog file; DeletePanelObject ends it.
  void CreatePanelObject(const char* dialogFile);
  void DeletePanelObject();
  // Creates the panel window, once; `state` (optional) is its first state.
  virtual int CreateScanPanel(const int* state);
  virtual int DestroyScanPanel();
  // Shows (type 1, 5, 8) or hides (0) the panel; with `move` it steps out
  // of the cursor's way first where the driver asks for that.
  virtual int ShowScanPanel(int type, bool move);
  virtual uint32_t GetPanelState(int which);
  virtual int SetPanelState(int state, bool resend);
  // The panel's status during a batch: flags 1 waits for the operator
  // (the panel comes up when it is set to come up by itself), 2 shows the
  // scan under way, anything else waits again. `value` marks a prescan's
  // status, which reads the same.
  static constexpr int kPanelStatusWaiting = 1;
  static constexpr int kPanelStatusScanning = 2;
  static constexpr int kPanelStatusWaitAgain = 4;
  virtual void SetPanelStatus(int flags, int value);
  // Readies the panel for a scan; a mode other than 0 also sets the status
  // of that mode (SetPanelStatus).
  virtual void PreparePanel(int mode);
  virtual int NotifyPanelFlag16(int32_t value);
  virtual int NotifyPanelFlag18(int32_t value);
  // Hands the brightness and contrast the panel set on to the next page.
  virtual int PutSettingToNextPage();
  // Replaces a window's text, and a dialog's texts, by their translations.
  static void TranslateWindowText(ui::WindowId window, SDK_DRIVERC* driver);
  static void TranslateDialog(ui::WindowId dialog, SDK_DRIVERC* driver);
  // Set by NewDriver: settings may go to the panel. StartDriver clears it
  // while it sets the driver up.
  std::atomic<uint8_t> m_bPanelSendAllowed{0};
  // Set while settings go to the panel: what the panel reports meanwhile
  // is its echo and is not applied.
  std::atomic<uint8_t> m_bSendingToPanel{0};
  // --- end of the operation panel.

  // --- Setting and page methods (SettingMethods.cpp).
  bool IsMultiWindow();
  // The member block's byte of a window: 0 is the current window; the
  // back windows follow the front ones.
  uint8_t WindowFlag(long index);
  // Sheets for `images` images: 0 for none, else at least 1.
  long SheetCount(long images, bool duplex);
  bool IsFrontBackIdentical();
  bool CheckReverseScanType();
  // The end of a page side: posts the side (and a recognised direction)
  // for the application and, at the end of a sheet, clears the scan's
  // state flags so that the next sheet is set up and scanned anew.
  void SendImageAccompanyingInformation(bool pageDone);
  bool IsScanFlag3() const { return m_pMembers->m_ScanFlag[3] != 0; }
  long GetTextEnhancedMode();
  long GetTextEnhancedBrightness();
  long GetTextEnhancedContrast();
  long GetGomiEraseMode();
  bool HasTextEnhancedMode2();
  bool TextEnhancedExOn();
  // Whether the page is larger than its image by 4 dots or more; without
  // `recompute` the last answer of the process.
  bool IsPageLargerThanImage(bool recompute);
  bool NeedsBlankCheck(bool first);
  // Whether the page is checked for blanks, as the side order and the
  // request counts ask it: which 0 reuses the last window-size test.
  bool IsBlankSkipOn(int which) { return NeedsBlankCheck(which != 0); }
  int64_t LineBytes(int64_t a, int64_t b, int64_t c);
  bool IsRotationPage();
  // 1 for kind 1 with the record filled, else 0.
  int BinarizeDefaults(BinarizeDefaultsRecord* record, int kind);
  static SDKRatC SliderValueToRat(long value);
  static long RatToSliderValue(const SDKRatC& value);
  void ScanAheadStart();
  bool ScanAheadStep();
  // A jam-less feed's codes that mean "no page"; thrown with ManualFeedEx.
  int MapJamLessError(int code);
  void MarkPageRequest(int kind);
  // The jam-less feed of a page (types 1 and 2), or the delivery of the
  // side a page-type decision held back (other types).
  void JamLessScan(int type);
  // A batch separation by partition or by the panel's button; `flags`
  // gains the panel's state word. True when a separation counts.
  bool CheckBatchSeparation(uint32_t* flags);
  // The panel's stop and go between pages, and the answer to a page the
  // driver asked for (kind 2 a page load, 5 after a separation check).
  int CheckStopOrNext(int kind);
  // Whether another page can be read after `pages` pages: the MaxPages
  // limit (0 none).
  virtual bool PageAvailable(uint32_t pages);
  // How the model counts a sheet's pages: 1 a sheet at a time (the
  // generic driver), 4 each side as a page of its own.
  virtual int SheetKind() { return 1; }
  // Adds the page to TagScannedPageCount and the feed to TagFeedCount.
  void CountScannedPage(bool page, bool feed);
  // The end of a page the read loop reached: counted here unless the
  // page's re-sampling counts it when its memory is released; the next
  // page patches its own JPEG header.
  void EndOfPageCleanup(bool pageEnded, bool page, bool feed);
  void DefaultProcessingFlags();
  virtual void SendLinearGamma();
  // The custom gamma tables of the scan's sides; errors are thrown.
  virtual void SendScanGamma();
  // A deep copy of `record`; null when the record cannot be had.
  static std::unique_ptr<DriverMembersC::ShadingRecord> CopyShadingRecord(
      const DriverMembersC::ShadingRecord& record);
  static void FreeShadingRecord(DriverMembersC::ShadingRecord* record);
  // The gamma tag of channel 0 to 9 (gray, -, red, green, blue, gray
  // back twice, red, green, blue back) copied into a new table.
  std::unique_ptr<uint8_t[]> BuildGammaTable(int channel, uint32_t* length);
  // A copy of the tables the set has; null when it has none.
  static std::unique_ptr<DriverMembersC::GammaSet> CopyGammaSet(
      const DriverMembersC::GammaSet& set);
  static void FreeGammaSet(DriverMembersC::GammaSet* set);
  // The settings the host program keeps for this driver, beside the
  // program: "<program>.<section>.ini". 0 when there is no such file.
  int RestoreHostProgramFile();
  CScanDataBuffer* CurrentPageBuffer();
  // The two horizontal page offsets in dots from the signed offset.
  void PageOffsets(bool useSide, bool swap);
  // The largest resolutions over every window; Window is restored.
  struct WindowResolutions {
    long x = 0, y = 0;
    SDKRatC xRational;
  };
  void MaxWindowResolutions(WindowResolutions* out);
  // The image the current window needs, and the one image that serves
  // every window of the sheet.
  void GetHeavistImageOne(HeavyImage* out);
  void GetHeavistImageMulti(HeavyImage* out);
  static void MergeHeavyImages(const HeavyImage& a, const HeavyImage& b, HeavyImage* out);
  static void TraceHeavyImage(const HeavyImage& record);
  bool PlainPageCheck();
  // Whether scanning ahead would exhaust memory: for the whole batch
  // (`wholeBatch`) or for the scan that runs.
  virtual bool WillBeMemoryNotEnough(bool wholeBatch);
  static bool RationalsEqual(const SDKRatC& a, const SDKRatC& b);
  // Whether the device part has a Still Image worker with its device open.
  bool StiSessionOpen();
  uint8_t ModelByte() const { return m_pMembers->m_bModelByte; }
  // --- end of the setting and page methods.

  // --- Device queries and panel hooks (DeviceQueries.cpp), and the
  // panel events and waits that the model answers.
  // Whether the current page is a colour page, as the device decided it.
  virtual bool GetColorMode();
  // Automatic colour detection: the page's decision, asked of the scanner
  // once a page (false, asking nothing, without a detector); and whether
  // the window now selected still waits for it, that is, does not go out.
  bool AutoColorProc();
  bool IsPageTypePending();
  // Whether a sheet lies in the feeder: one is brought in and moved on.
  virtual bool IsPaperPresent();
  // The value hooks of the tags StartButtonColor and PanelStatusText.
  virtual long GetStartButtonColor();
  virtual void SetStartButtonColor(long value);
  virtual const char* GetPanelStatusText();
  virtual void SetPanelStatusText(const char* text);
  // Puts `value` into the panel record's start-lamp word, under the panel
  // lock, and answers the word it held.
  uint32_t ExchangePanelValue(uint32_t value);
  // Panel events: 0x10000 go, 0x20000 stop, 0x40000 new file. The generic
  // driver has no panel page of its own: nothing is read or sent, 0 comes
  // back.
  virtual uint32_t ReadPanelEvents(int /*argument*/) { return 0; }
  virtual void ReadOperationPanel(OperationPanelData* /*record*/) {}
  virtual void SendOperationPanel(const OperationPanelData* /*record*/) {}
  virtual uint32_t PollPanelWait() { return 0; }
  virtual int ReadPanelWhenIdle() { return 0; }
  // PIX_ERR_CANCEL with the flags 0x20000 while a cancel or stop is pending, else
  // 0 with the flags untouched.
  virtual int PrescanStopCheck(uint32_t* flags);
  // The page flow's prescan (flow/Prescan.cpp) and next-page wait
  // (flow/Waits.cpp) through the panel. The prescan answers 1, or throws
  // PIX_ERR_PRESCAN_STOPPED when the user stopped it.
  using PanelWaitCheck = uint32_t (*)(SDK_DRIVERC* driver);
  virtual int PanelPrescan();
  virtual int WaitNextPageByPanel(PanelWaitCheck check, int status, uint32_t intervalMs);
  // The panel's stop key between pages (kind 2 a page load, 3 a page
  // start, 5 a finished page): with scan-ahead a pending stop stops the
  // scanner (PIX_ERR_CANCEL when the batch was cancelled); without, a page load
  // ends the batch with PIX_ERR_NOPAGE and other kinds leave the stop pending.
  void CheckPanelStop(int kind);
  // CHECK SCAN SIZE: 1 when the device reported a size error. The generic
  // driver has no such command: PIX_ERR_NOTSUPPORTED.
  virtual uint8_t CheckSize(bool cached, bool duplex, bool front);
  // --- end of the device queries and panel hooks.

  // --- Help (HelpMaintenance.cpp). The help context of a dialog
  // number; 0 for none, which opens the help file's contents.
  virtual int GetHelpContext(int dialogNumber);
  // --- end of the help.

  // --- Start and end of the driver (StartDriver.cpp, EndDriver.cpp),
  // the pre-handlers (PreHandlers.cpp) and the worker threads
  // (WorkerThreads.cpp).
  // The kit's start and end hooks. StartDriver throws an int on failure;
  // EndDriver throws nothing and works after a partial start too.
  int StartDriver() override;
  int EndDriver() override;
  // The one-touch bridge's notice: stage 0 at start, 1 at the end. A
  // missing library or export does nothing.
  static void CallDriverToZorbatch(int stage);
  // The driver's settings-section name, a hyphen and the ScannerID text.
  std::string DriverKey();
  // EndDriver gives back the count NewDriver took (never below 0).
  static void EndOpenCount();
  // The barcode library, loaded process-wide; whether it answered the
  // test at start.
  void LoadBarcodeLibrary();
  void FreeBarcodeLibrary();
  bool TestBarcodeLibrary();
  // The types the loaded barcode library says it reads, when it has both
  // exports of its type list; none otherwise.
  static std::optional<std::vector<int32_t>> ListedBarcodeTypes();
  // The barcode thread: serves TOV_WM_READBARCODE until
  // TOV_WM_QUITBARCODE. False when it could not be started.
  bool StartBarcodeThread();
  void StopBarcodeThread();
  // The worker threads' messages (TOV_WM_LOCKDEVICE and TOV_WM_QUITSTI
  // are the Still Image thread's).
  static constexpr uint32_t TOV_WM_READBARCODE = 0x8000;
  static constexpr uint32_t TOV_WM_QUITBARCODE = 0x8001;
  // What the barcode step hands the barcode thread. Shared between them,
  // so that a sender that gave up never leaves the thread writing into a
  // freed record or reading a freed image.
  struct BarcodeRequest {
    std::function<int32_t(CImageDescriptor*)> detect;
    std::shared_ptr<CImageInfo> image;
    std::optional<platform::Event> done;
    int32_t result = 0;
  };
  using BarcodeRequestPtr = std::shared_ptr<BarcodeRequest>;
  // Runs the detector on a one-bit image; 0 for any other.
  static int32_t ProcessBarcode(BarcodeRequest& request);
  // False when the barcode thread does not run.
  bool PostBarcodeRequest(const BarcodeRequestPtr& request);
  // Gives back every level of the kit's device lock that the calling
  // thread holds.
  void ReleaseKitDeviceLock();
  // The pre-handlers' own operations.
  void CloseScanPanel();
  void AdjustImageWidthForMargin(int window, long& value);
  void AdjustImageLengthForMargin(int window, long& value);
  static bool CheckExtendedTagPointer(const void* pointer);
  // The private tag list (PrivateTags.cpp). Number 0 is not registered.
  void RegisterPrivateTag(SDKTagBaseC& tag, uint16_t number);
  // The first entry whose number is the low 16 bits of `number`, or null.
  SDKTagBaseC* FindPrivateTag(uint32_t number);
  // As FindPrivateTag; raises PIX_ERR_NOTAG when there is none.
  SDKTagBaseC& GetPrivateTag(uint32_t number);
  int LoadDefaultSection();
  // The image size the application will get at the window, computed from
  // the scan settings before any page exists.
  int32_t ComputeImageWidth(int window);
  int32_t ComputeImageLength(int window);
  // The size of a spread (two pages side by side) when one applies.
  bool ComputeSpreadWidth(long& answer);
  bool ComputeSpreadLength(long& answer);
  // A new stack of the TWAIN bridge begins or ends: the barcode library's
  // run zone is entered or left with it.
  void EnterNewStack();
  void LeaveNewStack();
  // The barcode library's run zone, entered once for the process and left
  // once; nothing without the library or its export.
  static void EnterBarcodeRunZone();
  static void LeaveBarcodeRunZone();
  // While the application reads a zone, the zone's own image tags answer
  // for the page; false when the tag is not one of them.
  bool AnswerFromOpenZone(uint32_t value, void* pointer);
  // The process-wide page-size flag: set when the TWAIN bridge sets
  // PageSize, so that the next ImageWidth or ImageLength is the kit's.
  static uint8_t& PageSizeFlag();
  // --- end of the start and end of the driver.

  // --- Read loop and page buffers, forwarded image parameters, batch
  // separation (flow/ReadLoop.cpp, flow/ForwardTags.cpp, flow/BatchSeparation.cpp).
  // A data request of the page: hands out the next piece of a held page or
  // reads the next piece from the scanner into the page queue; throws
  // PIX_ERR_ENDZONE at the end of the page.
  virtual int ScanReadDataProc(SDKMsgPtr& message, long argument);
  // The first data request of a page: hands a separation found for the
  // page to the kit and the application; throws PIX_ERR_BATCHSEP or PIX_ERR_ENDZONE to end it.
  virtual int PatchCodeBatchPartitionProc(SDKMsgPtr& message, long argument);
  // The page's image tags and its ForwardTags record, posted before its
  // data. The model builds them; the generic driver throws PIX_ERR_NOTSUPPORTED.
  virtual int ScanForwardTagsProc();
  // The transfer record of the page for messages of `messageSize` bytes.
  // The model computes it; the generic driver throws PIX_ERR_NOTSUPPORTED.
  virtual void PageTransferCalc(uint32_t messageSize);
  // The largest READ of the connection, asked once.
  uint32_t MaxTransferLength();
  // The next piece of a held page, or none; throws PIX_ERR_UNKNOWN without a buffer.
  uint32_t ServeBufferedPage(CScanDataBuffer* buffer, SDKMsgPtr* message);
  // Ends a held page: always throws PIX_ERR_ENDZONE.
  [[noreturn]] void EndOfBufferedPage(bool front, bool back, CScanDataBuffer* buffer);
  // A data message of 1 MiB; null with PIX_ERR_NOMEM in `error` when none can be had.
  std::unique_ptr<SDKMsgDataC> NewDataMessage(int* error);
  // Reads up to `count` bytes into the message; true at the end of the
  // page or on an error, the code in `status`.
  bool ReadRound(SDKMsgDataC* message, uint32_t count, int* status, uint32_t unit);
  void TransferUnitSetup(TransferUnitRecord* record, bool front);
  uint32_t ReadSizeAdjust(uint32_t count);
  // The duplex split; kind 0 takes the arrangement from TagReadPage.
  void SplitPageBySide(SDKMsgDataC* message, bool last, bool keepFront, bool keepBack, int kind);
  // True when the scan parameters changed since the data kept in the scanner.
  bool DataErase();
  void DataEraseSides(bool check, bool front, bool back);
  void DataEraseIfChanged();
  // What a failed device command does to the pages in flight: the hooks
  // that drop a side's half-read page, clear the flag record and clear the
  // page sides still to deliver.
  void FillPageErrorHooks(CommandErrorHooks& hooks);
  void PageBufferReset(bool front, bool back);
  // Sets the flags of `setMask`, then clears those of `clearMask`.
  void AllReset(uint16_t setMask, uint16_t clearMask);
  bool ScannerStateFlag(uint16_t mask) const;
  // Marks the side's page as processed (0), or resets its records (600).
  void PageProcessingDone(int kind);
  // Which side the page flow is on; the front while none is chosen.
  bool CurrentSideIsFront() const;
  // Where the page's data go: the kit's page queue.
  SDKQueueC* ScanQueue() { return &m_pMembers->m_qScan; }
  void PutLongTag(SDKQueueC* queue, uint16_t tag, long value);
  // The long tag 2099: 1 the filter thread filters the page, 0 it does not.
  void PostPageFilteredMark(bool filtered);
  // The two state words that the forwarded records carry.
  void SetScannerStateWords(uint32_t* state, uint32_t* state2, int requestKind,
                            bool textEnhanced);
  // The TIFF photometric value; 0 takes the tag's value.
  long PhotometricFor(long samples, long bits, bool whiteIsZero);
  // The patch code found on a page: returns its separation byte.
  uint8_t RecordPatchCode(int32_t code);
  // The back of a duplex patch sheet that ends a job goes with its front.
  void DropPatchSheetBack();
  // Looks for a patch code on the page image that `buffer` holds (on the
  // sheet's last side to be scanned) and records it; with
  // `fixedOrientation` the page is taken as upright. Returns the
  // separation byte.
  uint8_t ReadPatchCode(CScanDataBuffer* buffer, bool fixedOrientation);
  // The patch code in the search band of `image` (its resolution set to
  // xres, yres), the page pageW x pageL at the orientation code pageOri,
  // within the area (xPos, yPos, w, l), the patch sheet turned as detOri
  // (1 to 4) says, of the types in the low six bits of detPatchType:
  // the ISIS barcode type of the code found, 0 for none.
  int32_t DetectPatchCode(CImageInfo* image, int32_t xres, int32_t yres, int32_t pageW, int32_t pageL,
                          int32_t pageOri, int32_t xPos, int32_t yPos, int32_t w, int32_t l, int32_t detOri,
                          int32_t detPatchType);
  // The patch-code library's tuning word.
  virtual int32_t GetPatchCodeParameter();
  // Issues a separation; reason 0 asks for a pending request first.
  int HandleBatchSep(int reason);
  using SDKDriverBaseC::HandleBatchSep;
  // The kit's notice of HandleBatchSep: records it for TWAIN or ISIS.
  void BatchSepNotice() override;
  // Delivers a TWAIN separation; throws PIX_ERR_ENDZONE after a separator page.
  int TwainExecBatchSep(bool fromDataRequest);
  // The model's follow-up once a TWAIN separation was delivered (at the end
  // of a page) or tried (at a data request), with the request as it stood
  // in m_bTwainBatchSepRequest. Neither the generic driver nor this model
  // has more to do then.
  virtual void AfterTwainBatchSep() {}
  uint8_t m_bTwainBatchSepRequest = 0;
  // The bytes of one line at `resolution`; the model answers, the generic
  // driver throws PIX_ERR_NOTSUPPORTED.
  virtual int32_t LineBytesAt(long resolution);
  // The bytes of one line of the scanned side as the model counts them
  // (resolution 0: the XResolution tag's); the generic driver throws
  // PIX_ERR_NOTSUPPORTED.
  virtual int32_t GetLineBytes(long resolution, bool flag, long samples, long bits);
  // The same with one sample a pixel, whatever `samples` says.
  int32_t GetLineBytesWide(long resolution, bool flag, long samples, long bits);
  // The TWAIN separation at the end of a page read (and before a read).
  void TwainBatchSepAfterPage();
  // --- end of the read loop and page buffers.

  // --- Batch and page start (flow/BatchStart.cpp, flow/PageStart.cpp).
  // The batch's start and finish and the page start behind the kit's
  // hooks; each throws the code that ends it.
  virtual int ScanBatchStartProc();
  virtual int ScanBatchFinishProc();
  virtual int ScanPageStartProc();
  // The scan-area table of every window, built once per batch; PIX_ERR_NOMEM when
  // it cannot be had.
  void GetScanAreaTable();
  void FreeScanAreaTable();
  // A new batch soon after the panel's stop key finds no paper: throws
  // PIX_ERR_NOPAGE for kind 1 (batch start) or 2 (page load), else false.
  bool PanelStopRestartCheck(int kind);
  // Readies the scanner: TEST UNIT READY (retried while not ready, at most
  // ten times), discharge, scanner state cleared.
  void InitializeScanner();
  // Resets the batch's variables, the page buffers and the scanner state.
  void InitializeVariable();
  // The batch's scan flags and the discharge of an idle scanner.
  void ClearScanFlags();
  // The member block's scan-side mode word, first recomputed when asked.
  int32_t GetScanSideMode(bool recompute);
  // Restores the tags from the settings file that "SaveSettings" names.
  void RestoreSavedSettings();
  // The per-batch state that batch start (kind 1) and page load (kind 2)
  // set up alike: saved settings, counters, the panel value, the prescan
  // record and cache, the panel-stop check and the scan-ahead budget.
  void BatchStateSetup(int kind);
  // The page-scan set-up of batch start (1), page load (2) and page start
  // (3), with its retries; and the decision on one of its errors: 1 or 2
  // to try again, 3 to try again and finish after the next request.
  void PageScanCommon(int kind);
  int ScanErrProc(int kind, int code);
  void PageScanRequest(bool retry, int kind, CImageRequestList* list = nullptr);
  // The detector step of a page (kinds 1 batch start, 2 page load, 3 page
  // start): the size step, the page's scan when nothing started it and the
  // extra images that the page's detectors asked for. The list is the
  // page's; it is handed on with the page (and `list` cleared) when the
  // multi-scan posted it.
  bool IndispensablePictureProc(int kind, std::unique_ptr<CImageRequestList>& list);
  // Whether the scanner measures the current side's paper as it scans it,
  // so that no re-scanned image is needed for its size.
  virtual bool SizeDetectedWithScan();
  // The model's rule for the automatic size of a batch that does not
  // re-sample: the sheet is started at its page and measured before the
  // page is read. The generic driver has none.
  virtual bool AutoSizeBeforeScan();
  // Runs the re-scan notice of `code` (200 size) while the batch
  // re-samples; true when a notice ran.
  bool ProcessImageRequests(CImageRequestList* list, int code, int argument);
  // The size notice from a re-scanned image of the current side.
  void ReScanSizeNotice(CImageRequestList* list, bool defaultRequest);
  // The blank-skip notice: the current side re-scanned at the blank-page
  // test's settings becomes the side's page image for the test (and gives
  // the side its automatic size).
  void ReScanBlankSkipCodeNotice(CImageRequestList* list);
  // The direction notice: the current side re-scanned at the direction
  // library's settings and the reading direction of its text recognised;
  // the page's direction result and RecognizedAngle hold the answer.
  void ReScanDirectionNotice(CImageRequestList* list);
  // The patch-code notice: the current side re-scanned at the patch-code
  // library's settings and searched for a patch code; true when one was
  // found.
  bool ReScanPatchCodeNotice(CImageRequestList* list);
  // The part of a re-scanned image of the window `window` (in 1/1200 inch)
  // that the current window's page covers; the image itself when it is no
  // larger, null without memory.
  std::unique_ptr<CImageInfo> PageAreaOf(std::unique_ptr<CImageInfo> image, const DriverMembersC::SideArea& window);
  // Blank-page skip (flow/BlankSkip.cpp). The parameter file's values over
  // the model's (always true); the blank test of the held page (1 blank:
  // the page is gone, 0 not); the loop that drops blank pages of the
  // current window until one is not blank.
  bool ReadBlankSkipParam();
  int WhitePaperSkip();
  // The punch holes of a page found in itself and painted over, as the
  // page filter's hole step does without reference images: 0, or -1 when
  // the remover failed.
  virtual int RemovePageHoles(CImageInfo* page);
  // A page object held since it was made at other resolutions than the
  // window's now is made again from the buffer's data (not while the
  // batch re-samples: its page is read again anyway). True when it was.
  bool RebuildPageIfResolutionChanged();
  void BlankSkipFunction(int kind, CImageRequestList* list);
  // The prescan through the operation panel (flow/Prescan.cpp): the page
  // is scanned into the front page buffer and shown in the panel's
  // prescan view, whose callback runs on the panel's thread while the
  // scan thread waits in the panel library.
  void PreScanFunction(int kind);
  // Empties the current side's page buffer before the side's prescan; a
  // back page the buffer holds whole stays (see Prescan.cpp).
  void EraseSideBeforePrescan();
  static int32_t DriverPrescanProc(void* driver, int32_t phase, intptr_t value, void* data, int32_t* out);
  int PrescanReadImage();
  // The view's picture of the page: a spread is read again whole; the list
  // goes with the page's filtering (and is gone afterwards).
  int PrescanSendImage(PanelPrescanImage* image, std::unique_ptr<CImageRequestList>& list);
  // The prescanned page's own extra images (the barcode reader's and the
  // hole remover's), read again from the scanner's memory into a new list
  // that stays with the caller; true when the multi-scan handed it on.
  bool PrescanMultiScan(std::unique_ptr<CImageRequestList>& list);
  // Adds the image requests of the page's detectors that read images of
  // their own: the barcode reader's where barcodes are read on the side,
  // the hole remover's where holes are deleted.
  void AddPageImageRequests(CImageRequestList& list);
  // The one scan that serves the open requests of `list`, the enabled
  // detectors' and the application's own image.
  ImageRequestParam MergedScanRequest(const CImageRequestList& list);
  // The re-scan of hole deletion: the page's sides read again with the
  // hole remover's request, filtered, and kept in the request's entry as
  // its front and back references.
  void ReScanDeleteHole(const ImageRequestParam* request, CImageRequestList* list);
  // The dot count below which a page is blank at a slider position.
  int32_t BlankSkipThreshold(long slider) const;
  // Blank pages are skipped on a sheet whose two sides are read as pages
  // of the same window, one after the other.
  bool BlankSkipBothSides();
  // The model's rule: blank pages are tested on an image the scanner read
  // without re-sampling.
  virtual bool BlankSkipByScanner();
  // The model's size notice on a received re-scanned image: the side's
  // automatic-size record, the scanner's paper record and the noticed
  // area; and the side's record taken to the window's resolutions.
  virtual void ImageSizeNotice(CImageRequestList* list, const ImageRequestParam* request,
                               CScanDataBuffer* buffer, bool defaultRequest);
  virtual void RescaleScanArea(int xResolution, CImageRequestList* list);
  // The page-read step: kind 11 reads the re-scanned side into `buffer`
  // until its end, which it reports by throwing PIX_ERR_ENDZONE (as it
  // throws every other code).
  void ReadImageToBuffer(int kind, CScanDataBuffer* buffer, int xResolution, bool sizeWanted, bool flag,
                         int one, int samples, int bits);
  // One step of the page read: the next READ of the side (at most `piece`
  // bytes, whole lines of `line` bytes) appended to `buffer`, `total` the
  // bytes the buffer took so far; PIX_ERR_ENDZONE when it was the side's
  // last, else 0.
  int PrescanPageRead(CScanDataBuffer* buffer, SDKMsgDataC* data, uint32_t piece, uint32_t line, uint64_t* total);
  // Reads a re-scanned image into `buffer` (PIX_ERR_ENDZONE is its normal
  // end) and, where the window's size comes from an image, notices it.
  void ReScanImageReceive(const ImageRequestParam* request, CImageRequestList* list, CScanDataBuffer* buffer,
                          int xResolution, bool flag, int one, int samples, int bits);
  void ReScanImageReceiveOnly(const ImageRequestParam* request, CImageRequestList* list,
                              CScanDataBuffer* buffer, int xResolution, bool flag, int one, int samples,
                              int bits);
  // The in-memory limit of a page buffer that receives a re-scan.
  uint32_t ReScanBufferLimit();
  // The image a received re-scan holds, at the resolution it was asked
  // for; null when the buffer holds no whole line.
  std::unique_ptr<CImageInfo> ReceivedImage(CScanDataBuffer* buffer, const ImageRequestParam* request);
  // The extra images of the page's requests, one re-scan per entry that
  // lacks one; true when the list went with the page.
  bool MultiScanMain(std::unique_ptr<CImageRequestList>& list, bool keepList);
  bool MultiScanImage(CImageRequestList* list, const ImageRequestParam& request, CScanDataBuffer* buffer);
  // One side of an entry re-scanned with its request (the current side),
  // as the image the detector reads, cut to the page when asked.
  std::unique_ptr<CImageInfo> MultiScanSide(CImageRequestList* list, const ImageRequestParam& request,
                                            bool cutToPage);
  // The option file's settings of the barcode reader's re-scan.
  void ApplyBarcodeScanOptions(ImageRequestParam* request);
  // Spread pages (flow/SpreadPages.cpp). With TagSpreadSize on a sheet is
  // a folded spread: both its sides are read, each filtered as a page of
  // its own, and joined side by side (the front on the left) into the
  // sheet's one page, held filtered in the front buffer and turned as the
  // scan orientation asks. SpreadSizeProc answers 0 and does nothing while
  // spreads are off; it frees the list in every case.
  int SpreadSizeProc(int kind, std::unique_ptr<CImageRequestList>& list);
  // Gets both sides into their page buffers; true when anything was read.
  bool PrepareSpreadPages(int kind, const ImageRequestParam* request, CImageRequestList* list);
  // Runs the page filters on one side's buffer (the current side's when
  // `buffer` is null) and attaches the filtered image to it.
  void FilterPageBuffer(int kind, const ImageRequestParam* request, CScanDataBuffer* buffer, int passThrough,
                        bool last);
  void FilterBothSides(int kind, const ImageRequestParam* request);
  // The hole remover's image of the side whose buffer holds it, filtered
  // with `request`'s settings (the page filters' kind 9) and attached.
  void FilterHoleImage(const ImageRequestParam& request, CScanDataBuffer* buffer, bool last);
  // Whether the page's own side is looked at for holes at the window's
  // resolutions: error diffusion, or the Hi-Speed text enhancement.
  bool HoleImageAtWindowResolution();
  // The front's and the back's images as one, in the front buffer; nothing
  // unless both buffers hold a page.
  void JoinSpreadSides(int kind);
  // The joined page in the front buffer turned clockwise by `angle`
  // through the page filters.
  void TurnJoinedSpread(int angle);
  // A spread's barcodes, read on the joined page in the front buffer when
  // barcodes are read on either side; the results go with the page as its
  // accompanying information.
  void ReadSpreadBarcodes();
  // The image parameters of the current side's page, as the filter thread
  // takes them with the page's data (the record ScanForwardTags posts).
  virtual void FillPageForwardTags(ForwardTags* record);
  // Measures the sheet in the feeder for the page-size dialog: one page
  // scanned at the lowest resolution with automatic size, its width and
  // length in inches. 0, or the scan's or filter's error code (-4501 when
  // no data came); the tags are as they were afterwards in every case.
  int MeasurePageBySize(SDKRatC* width, SDKRatC* length);
  // Feeds one sheet; throws PIX_ERR_NOPAGE when there is none.
  int FeedSheet(int panelWait, int preFeed, int skipPaperCheck);
  // Feeds when needed and starts the sheet's scan.
  void StartSheetScan();
  // The side margins of the page about to be read: the page offsets of the
  // side (PageOffsets), mirrored for the back of a two-sided sheet.
  void ApplySideMargin(bool duplex, bool front);
  // The page the simulated device delivers next: its size from the side's
  // window, delivered from its start.
  void PrepareSimulatedPage();
  // Sends the scan conditions: TEST UNIT READY and MODE SELECT before the
  // batch's SCAN, SET WINDOW per side, DEFINE SCAN MODE.
  void ScanConditionSetup();
  // Whether the scan of a sheet reads both its sides: as TagReadPage says,
  // and always for a spread.
  bool SheetSidesBoth();
  // The central scan set-up; `request` null takes every value from the
  // tags. Unless `setupOnly`, SCAN follows.
  void StartPageScan(const ScanRequestValues* request, int hint, const CScanDataBuffer* pageBuffer,
                     int requestKind, bool setupOnly);
  void StartScan(bool duplex, bool front);
  // TEST UNIT READY, with a pause after a not-ready answer.
  int TestUnitReadyOnce();
  // Whether either page buffer holds a page.
  bool PageBuffered() const;
  // The parts of page start, and the scan of a sheet that nothing else
  // has started.
  void PreScanPageStart();
  void MeasureAheadonpagescanByScanPageStart();
  bool ScanPageStartCommon();
  bool PatchCodeEndsPage() const;
  // The page's scan when no detector has started it: a page already held
  // and the blank-page pass (which starts its own scans) need none; the
  // scan itself is started at the page start only.
  void StartScanIfIdle(int kind);
  void SendWindows(const WindowCondition& base);
  // The flag of the panel's next-page message.
  int32_t NextPageMessageFlag();
  // Starts the scan of the next sheet after a page that was dropped: the
  // page's image requests, the batch's re-sampling decision and, when the
  // batch re-samples and the scanner is not scanning yet, the scan that
  // serves the requests.
  void ScanNextSheet();
  // Merges the open requests of `list`, the enabled detectors' and the
  // application's own into the one scan that serves them all: `out` gets
  // its resolutions and scan mode, at 8 bits. False without a list.
  bool GetHeavistImageScan(const ImageRequestParam& defaultRequest, const CImageRequestList* list,
                           ImageRequestParam* out);
  // Decides once per batch whether its pages are read again from the
  // scanner's memory (re-sampling); answers the decision.
  bool DecideReSampling(const CImageRequestList* list);
  // Marks each window whose only need of an image of its own is the
  // automatic size (m_bReSamplingAutoSizeOnly).
  void BuildAutoSizeOnlyTable();
  // Merges two image requests into `out` (which may be either of them);
  // false when they cannot be served by one scan.
  virtual bool MergeImageRequest(const ImageRequestParam& a, const ImageRequestParam& b,
                                 ImageRequestParam* out);
  // Whether the scanner's own page detection can serve the page.
  virtual bool AllowsPageDetection();
  // Fills the image parameters of a scan set-up at the given resolutions,
  // samples and bits (0: the tags').
  virtual void GetImageParameter(ImageParameterRecord* record, long xResolution, long yResolution,
                                 bool textEnhanced, long samples, long bits);

  // --- Filter thread, page filter record and filter chain
  // (FilterProcess/FilterThread.cpp, FilterParameters.cpp, FilterChain.cpp).
  using FilterImage = std::unique_ptr<CImageInfo>;
  // The page thread the kit runs between m_pqExtraGet and m_qExtra.
  void CustomFilterPages() override;
  // The record zeroed and the extra-information queue emptied.
  virtual void ThreadProcessInitialize(TIP* tip);
  // True when the message was taken into the record (and may be deleted).
  virtual bool StoreFilterParameter(SDKMsgC* message, TIP* tip);
  virtual bool StoreTagLong(SDKMsgTagLongC* message, TIP* tip);
  virtual bool StoreTagRat(SDKMsgTagRatC* message, TIP* tip);
  // Copies the record into the TIP, which then owns what it points at.
  virtual void CopyForwardTags(const ForwardTags* record, TIP* tip);
  // Frees what the record owns and clears the pointers.
  virtual void ReleaseFilterParameters(TIP* tip);
  // The barcode request's owner frees it (FreeBarcodeRequest).
  virtual void ReleaseBarcodeRequest(void* request);
  // The barcode reader's request for a page, built from the barcode
  // settings (settings/BarcodeSettings.cpp); null while no type is
  // selected. Freed, with its type entries, by FreeBarcodeRequest.
  virtual BarcodeRequestBlock* CreateBarcodeRequest();
  virtual void FreeBarcodeRequest(BarcodeRequestBlock* request);
  // A pointer-tag record (2169) that no page takes: freed with what it owns.
  void FreePointerRecord(long value);
  // Opening and closing the filtering of a page in the calling thread's
  // filter context (0 the filter thread, 1 any other).
  virtual void BeginFilterProcess(TIP* tip);
  virtual void EndFilterProcess();
  int FilterContextIndex() const;
  virtual FilterImage PrepareFilterData(FilterImage image, TIP* tip, const void* shading);
  virtual FilterImage BlockFilterProcess(FilterImage image, TIP* tip, const void* shading,
                                         void* extra);
  virtual FilterImage PageFilterProcess(FilterImage image, TIP* tip, const void* shading,
                                        CImageRequestList* requests);
  // The steps of the chains: step (image, TIP, flags, extra) -> image,
  // flags bit 0 first block, bit 1 last block, 7 a whole page. A step
  // that is not built into this driver hands the image on as it came.
  // FilterProcess/GeometrySteps.cpp: packed 12-bit samples to 16 bits.
  virtual FilterImage Unpack12To16(FilterImage image, TIP* tip, int flags, void* extra);
  // FilterProcess/Shading.cpp: `shading` is the page's ShadingRecord.
  virtual FilterImage ShadingCorrection(FilterImage image, TIP* tip, const void* shading);
  // FilterProcess/ToneSteps.cpp.
  virtual FilterImage FltClip(FilterImage image, TIP* tip, int flags, void* extra);
  virtual FilterImage FltColor2Gray(FilterImage image, TIP* tip, int flags, void* extra);
  virtual FilterImage FltGamma(FilterImage image, TIP* tip, int flags, void* extra);
  // Judges the polarity and the brightness of the page into the TIP.
  virtual FilterImage FltAutoExposure(FilterImage image, TIP* tip, int flags, void* extra);
  virtual FilterImage FltAverage(FilterImage image, TIP* tip, int flags, void* extra);
  virtual FilterImage FltEdge(FilterImage image, TIP* tip, int flags, void* extra);
  virtual FilterImage FltMedian(FilterImage image, TIP* tip, int flags, void* extra);
  // Punch holes painted over (FilterProcess/HoleSteps.cpp).
  virtual FilterImage FltDeleteHole(FilterImage image, TIP* tip, void* requests);
  virtual FilterImage FltAddon(FilterImage image, TIP*, int, void*) { return image; }
  // The skew, page-size and direction steps (FilterProcess/SkewSteps.cpp):
  // the page straightened, cut to its size and turned upright.
  virtual FilterImage FLTSkewCorrection(FilterImage image, TIP* tip, int flags, void* extra);
  // Bit 31 of `flags` marks the early detection before the deskew.
  virtual FilterImage FltAutoPageSize(FilterImage image, TIP* tip, int flags);
  virtual FilterImage FltDeskewRotate(FilterImage image, TIP* tip, int flags);
  // The reading direction of the page's text: 0 with the angle in degrees,
  // else the direction library's failure.
  virtual int RecognizeTextDirection(CImageInfo* image, int32_t* angle);
  // The flag the slant measure is set up with: the sheet's outline.
  virtual bool GetSlantModeFlag() { return true; }
  // The page-edge detection's least width and length (1200ths of an inch)
  // and the base its threshold adds to the page's brightness.
  virtual int32_t GetPageEdgeMinWidth() { return 2000; }
  virtual int32_t GetPageEdgeMinLength() { return 2000; }
  virtual int32_t GetPageEdgeBrightnessBase() { return 50; }
  // The parts of the skew step: the page cut or padded to lImageLength,
  // straightened by the device's corners or by the slant measure, turned
  // by its text's direction or by lImageRotate, and the image a turn goes
  // into.
  FilterImage FitToImageLength(FilterImage image, TIP* tip);
  FilterImage DeskewByCorners(FilterImage image, TIP* tip, int flags);
  FilterImage DeskewBySlant(FilterImage image, TIP* tip, int flags);
  FilterImage TurnByTextDirection(FilterImage image, TIP* tip, CImageRequestList* requests);
  FilterImage TurnByRequest(FilterImage image, TIP* tip);
  static FilterImage TurnTarget(const CImageInfo& image, bool quarter, int32_t order);
  // The geometry steps (FilterProcess/GeometrySteps.cpp).
  virtual FilterImage FltMask(FilterImage image, TIP* tip, int flags, void* extra);
  // The outline mask's settings, which a model may change: the outline
  // parameters, the level and the offset.
  virtual void GetMaskOutlineParameters(int32_t* first, int32_t* second) {
    *first = 2000;
    *second = 2000;
  }
  virtual int32_t GetMaskOutlineLevel() { return 50; }
  virtual int32_t GetMaskOutlineOffset() { return -800; }
  virtual FilterImage FltStretch(FilterImage image, TIP* tip, int flags, void* extra);
  // The binarisation steps (FilterProcess/BinarizeSteps.cpp).
  virtual FilterImage FltBinarize(FilterImage image, TIP* tip, int flags, void* extra, int);
  virtual FilterImage FltBinFilter(FilterImage image, TIP* tip, int flags, void* extra);
  virtual FilterImage FltIsolateErase(FilterImage image, TIP* tip, int flags, void* extra);
  virtual FilterImage FltMirror(FilterImage image, TIP* tip, int flags, void* extra);
  virtual FilterImage FltRotate90(FilterImage image, TIP* tip, int flags, void* extra);
  // Turns the source clockwise by 90, 180 or 270 degrees (-90 is 270) into
  // a target the caller has made (FilterProcess/GeometrySteps.cpp); throws
  // PIX_ERR_SOFTWARE for another angle, a format it does not turn or a
  // target that does not fit.
  virtual void RotateImage(CImageInfo* target, CImageInfo* source, int angle);
  // The barcode step (FilterProcess/BarcodeStep.cpp): reads the page's
  // barcodes (on the barcode thread) from its barcode image in the request
  // list `requests`, or from the page image, and posts each with
  // WriteBarcodeResult; the page image is left as it is.
  virtual void FLTBarcode(CImageInfo* image, TIP* tip, void* requests);
  // The image the barcode step reads, asked with the step's own arguments
  // right before it: a model may read its codes on an image of its own.
  // This driver's is the page image.
  virtual CImageInfo* GetBarcodeImage(CImageInfo* image, TIP* tip, void* requests);
  // The barcode step's read, its results put into `queue` (the filter
  // thread's output, or a queue of the caller's for a page the scan thread
  // made).
  void ReadPageBarcodes(CImageInfo* image, TIP* tip, CImageRequestList* requests, SDKQueueC* queue);
  // Posts one barcode's image tags and its ready message into `queue` (the
  // filter thread's output when null), and appends its text to the barcode
  // log (opened at the page's first barcode).
  int WriteBarcodeResult(CBarcodeResultFile* file, const BarcodeResult* result, const SDKRatC& scale,
                         int32_t orientation, SDKQueueC* queue = nullptr);
  virtual FilterImage FLTPacking(FilterImage image, TIP* tip, int flags, void* extra);
  virtual FilterImage FltBlankCheck(FilterImage image, TIP* tip, int flags, void* extra);
  // The blank-page judge (FilterProcess/BlankPage.cpp): 1 when the page's
  // content, counted by the image library (or taken from a count a prescan
  // left) and corrected for its resolution, stays below `dotLimit`, else
  // 0. A null image or a limit of 0 is never blank.
  virtual int IsBlankPage(const CImageInfo* image, int32_t first, int32_t second, int32_t dotLimit);
  // The left and right images side by side on one (FilterProcess/SideBySide.cpp):
  // as wide as both, as high as the higher, the lower one's missing rows
  // the background colour (1 black, else white); bit 0 of `alignment`
  // packs lines to whole bytes, else to 32 bits. Takes both images; one
  // missing gives the other. Throws PIX_ERR_SOFTWARE for images of
  // different formats, PIX_ERR_NOMEM without memory.
  virtual FilterImage PutImageOnSide(FilterImage left, FilterImage right, int alignment, long colour);
  // An image of the given geometry holding the buffer's bytes; throws
  // PIX_ERR_SOFTWARE for a geometry it cannot work out, PIX_ERR_NOMEM without memory.
  static FilterImage CreateImageInfo(const uint8_t* buffer, uint32_t size, int32_t width,
                                     int32_t sync, int32_t height, int32_t bps, int32_t spp,
                                     int32_t order);
  virtual FilterImage CreateImageFromData(const SDKMsgDataC* data, TIP* tip);
  virtual FilterImage MakePageImage(CLargeBuffer* buffer, TIP* tip);
  // JPEG pages (FilterProcess/JpegPages.cpp): a page the application
  // receives as JPEG, gathered from the data list with spare room behind
  // it, repaired and, where the page needs the JPEG chain, decoded,
  // filtered and coded again; and the stream header of an image of the
  // given geometry.
  virtual std::unique_ptr<SDKMsgDataC> JpegPageRewrap(SDKMsgDataListC* list, TIP* tip, void* extra,
                                                      CImageRequestList* requests);
  virtual std::unique_ptr<SDKMsgDataC> RecompressJpeg(std::unique_ptr<SDKMsgDataC> message,
                                                      TIP* tip, void* extra,
                                                      CImageRequestList* requests);
  virtual std::unique_ptr<SDKMsgDataC> BuildJpegHeader(int32_t width, int32_t height,
                                                       int32_t bits, int32_t samples);
  // What the filter thread puts into m_qExtra for a filtered page.
  virtual void SendImageParameters(TIP* tip);
  virtual FilterImage SendImageData(FilterImage image, TIP* tip, bool consume);
  virtual void PutExtraQueueFromExtInfoQueue();
  virtual void FlushExtInfoQueue();
  // Takes a TagLong 2157's carried message into m_qExtInfo.
  virtual bool QueueExtInfo(SDKMsgPtr& message);
  bool IsBlackIsZero(const TIP* tip);
  // A DWORD of the driver's debug-switch key; the default without one.
  uint32_t ReadFilterSwitch(const char* name, uint32_t def);
  // --- end of the filter thread, page filter record and filter chain.

  // --- The scan hook frame (flow/ScanHookFrame.cpp). The kit's scan
  // hooks: each wrapper sets its bit in the member block's CScanHookState
  // while the hook runs, and traces and rethrows an error (some keep it in
  // LastScanError).
  int ScanPages() override;
  int ScanBatchStart() override;
  int ScanBatchFinish() override;
  int ScanPageLoaded(long argument) override;
  int ScanPageStart() override;
  int ScanPageFinish() override;
  int ScanPageToAppFinish() override;
  int ScanReadDataFirst(SDKMsgPtr& message, long argument) override;
  int ScanReadDataNext(SDKMsgPtr& message, long argument) override;
  int ScanForwardTags() override;
  int ScanCancel() override;
  int ScanStop() override;
  int SetScanCancel() override;
  int SetScanStop() override;
  int ScanReadPanel() override;
  SDKQueueC* PageQueue() override;
  SDKQueueC* ExtraQueue() override;
  bool ScanDuplex() override;
  // The implementations behind ScanPageLoaded, ScanPageFinish, ScanCancel
  // and ScanStop.
  virtual int ScanPageLoadedProc(long argument);
  virtual int ScanPageFinishProc();
  virtual int ScanCancelProc();
  virtual int ScanStopProc();
  // The windows left in the sheet: reset per batch, counted down per window.
  void ResetSheetWindowCount();
  bool IsLastWindowOfSheet();
  // Whether front window 1 and back window -1 scan alike (kept in
  // m_bSameFrontBack).
  bool IsSameFrontBackSettings();
  // Whether front window 1 and back window -1 agree in mode, compression
  // and resolutions.
  bool FrontAndBackWindowsAgree();
  // Clears the kit's cancel request and the member block's copy of it.
  void ClearCancelRequest();
  // Readies the scanner and resets the batch's variables after a cancel.
  virtual void ScanCancelCommon();
  // --- end of the scan hook frame.

  // --- The scanner's geometry and each window's scan area
  // (flow/ScanArea.cpp).
  // The scanner's maximum width and length in dots at `resolution` (0: the
  // XResolution or YResolution tag's); PIX_ERR_NO_BASIC_RESOLUTION without a basic resolution.
  int32_t GetMaxWidthDots(long resolution);
  int32_t GetMaxLengthDots(long resolution);
  // Puts the window's area as batch start kept it (or as the automatic
  // size found it) back into the inch tags; window 0 is window 1.
  void RestoreScanArea(long window, CImageRequestList* list, long xResolution, long yResolution);
  // The page's turn for the direction step, or `defaultAngle`.
  int ComputeDirectionAngle(bool use, int defaultAngle);
  // The model's turn of a page while the direction is recognised: its
  // ComputeDirectionAngle with the model's default, also into `out`.
  virtual int GetDirectionAngle(int* out, bool use);
  // The orientation code of DataOrientation's value.
  long DataOrientationCode();
  bool IsDeskewByScanner();
  // The scanner's corner report of the current side's page while TovDeskew
  // is on: the margins, then the corners once per page side (kept in the
  // side's DeskewInfo, at the coordinate resolution and placed as the
  // margins place the paper); with `post` a copy goes with the page to the
  // filter thread. True when done or not wanted.
  bool ImageRotDeskewProccess(bool post);
  // A copy of the side's corners as they are handed on with a page: with
  // re-sampling on and the page's window cut to the paper's area, placed
  // on that window. Null when the copy cannot be made.
  DeskewInfo* NewDeskewInfoCopy(bool front);
  // The orientation the back side is given: turned the other way when
  // DuplexOrientation is 1.
  long BackSideOrientation(long code, bool back);
  // The window's page extents in inches: width, length, then the
  // unturned width and length.
  virtual void ScanAreaExtents(SDKRatC extents[4]);
  // The front page's image territory at XResolution, width and length in
  // dots, as the image-size answers before a scan take it. False for a
  // driver without the model's page geometry; the model's codes are thrown.
  virtual bool FrontTerritorySize(int32_t* /*width*/, int32_t* /*length*/) { return false; }
  // --- end of the scanner's geometry and each window's scan area.

  // --- Waits, timers and page records (flow/Waits.cpp).
  // The poll of a next-page wait: stop while the driver ends or the filter
  // thread has failed, stop when the TWAIN bridge's yield function asks
  // for it (from the second poll on), else the model's next-page check.
  static uint32_t NextPageWaitCallback(SDK_DRIVERC* driver);
  // While the driver is ending, ends the data request with the cancel
  // clean-up (PIX_ERR_CANCEL); else nothing.
  void MeasureAheadonpagescanByScanReadData();
  // The image tags and the one blank line of a separator page; PIX_ERR_NOMEM when
  // the line cannot be had.
  void PostPageTags();
  // Window 1's brightness and contrast into the current window and every
  // sub-window; the window selection is put back. Always 0.
  int PutBrightnessContrastToCurrentWindow();
  // Whether a panel wait's answer makes a batch separation due now; when
  // it does, the separation is marked for this page.
  bool CheckBatchSeparationRequest(uint32_t& result);
  // The panel's window (kind 1); 0 without a panel object or window.
  uintptr_t GetPanelWindow(int kind);
  // The page's text-direction result back to "not done".
  void ClearDirectionResult();
  // Clears a page-parameter record: the one given, or without one the
  // front side's for side 1 or -1 and the back side's for any other.
  void ResetPageParameters(PageParameters* record, int side, long resolution);
  // Each window's resolutions, and the selected user preference, set again
  // to their values once the device is known, so that they are ones it
  // offers.
  void RefreshResolutions();
  void RefreshUserPreference();
  // --- end of the waits, timers and page records.

  // The process-wide pre-handler table. HandleMessage's dispatch cache,
  // keyed by message and driver object, is filled from it on a miss: the
  // table is searched to its end and the last entry for the message wins.
  static const PreHandlerEntry* PreHandlers(size_t* count);

 protected:
  std::unique_ptr<DriverMembersC> m_pMembers;
  // The device transport; it calls back into CheckError.
  std::unique_ptr<SDKSTIPassthroughC> m_pDevice;
  // The maker's control library: loaded, never called.
  std::unique_ptr<platform::Module> m_hControlLibrary;

  // --- Driver initialisation and the Still Image connection.
  // Closes the device and opens the settings' connection again: 0, or the
  // code that failed.
  int Reconnect();
  // The state kept for kvinfo, restored at NewDriver.
  KvInfoBlock m_KvInfo;
  uint32_t m_nStiDeviceNumber = 0;
  std::shared_ptr<struct DeviceChangeWatch> m_pDeviceWatch;
  // --- end of driver initialisation and the Still Image connection.
};
