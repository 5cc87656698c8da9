// The kit's driver frame: the tag registry, the message dispatcher and the
// hooks a driver overrides.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kit/device.h"
#include "kit/model.h"
#include "kit/pixerr.h"
#include "kit/pixmsg.h"
#include "kit/queue.h"
#include "kit/tag.h"
#include "platform/sync.h"
#include "ui/types.h"

class SDKDriverBaseC {
 public:
  SDKDriverBaseC();
  virtual ~SDKDriverBaseC();
  SDKDriverBaseC(const SDKDriverBaseC&) = delete;
  SDKDriverBaseC& operator=(const SDKDriverBaseC&) = delete;

  // The driver whose constructor is running on this thread: a tag member
  // registers with it.
  static SDKDriverBaseC* UnderConstruction();

  // --- The message dispatcher. Answers the driver, tag and choice
  // messages and returns the result word (0, a positive answer such as a
  // TWAIN capability, or an error packed with PackError). Ints thrown by
  // the operations are packed here.
  virtual int32_t HandleMessage(PixInstance* instance, uint16_t message, uint32_t value,
                                void* pointer);
  // (code << 16) | module word; the code itself when the module word is 0.
  int32_t PackError(int code) const;
  uint16_t ModuleWord() const { return m_wModule; }

  // --- Lifecycle hooks. The kit's own part runs in these base versions; a
  // driver's override calls them first.
  virtual int NewDriver();
  virtual int StartDriver();
  virtual int EndDriver();

  // --- Scan hooks and the page loop (kit/src/pageloop.cpp)
  // The hooks run on the kit's scan thread, except SetScanCancel and
  // SetScanStop, which run on the application's thread. A hook reports a
  // failure by throwing a negative int; the page loop reads the codes
  // PIX_ERR_ENDZONE (page complete), PIX_ERR_BATCHSEP (the page ends a job), PIX_ERR_NOPAGE (no
  // paper) and PIX_ERR_CANCEL (cancelled).
  //
  // Order of the page loop: ScanPageLoaded(1) until paper is there;
  // ScanBatchStart once; for every window of every sheet: ScanCancel when
  // CancelRequested is set, ScanStop when StopRequested is set (once each),
  // ScanPageStart, a window-start message, ScanForwardTags,
  // ScanReadDataFirst once, ScanReadDataNext until PIX_ERR_ENDZONE or PIX_ERR_BATCHSEP,
  // ScanPageFinish, a window-done message (an error message PIX_ERR_BATCHSEP instead
  // after a job's end), ScanPageToAppFinish; ScanBatchFinish at the end.
  //
  // ScanPages runs the whole batch; the base version is the page loop
  // (RunPageLoop), a driver's override calls it.
  virtual int ScanPages() { return RunPageLoop(); }
  virtual int ScanBatchStart() { return 0; }
  virtual int ScanBatchFinish() { return 0; }
  virtual int ScanPageStart() { return 0; }
  // Whether a page is loaded. argument: 1 when the page loop waits for
  // paper, 0 when the application only asks. Throws PIX_ERR_NOPAGE for no paper.
  virtual int ScanPageLoaded(long argument) { return argument >= 0 ? 1 : 0; }
  virtual int ScanPageFinish() { return 0; }
  virtual int ScanPageToAppFinish() { return 0; }
  // The data requests of a page. Each puts zero or more messages into
  // PageQueue() itself, or hands one back in `message` for the kit to
  // queue; it ends the page by throwing PIX_ERR_ENDZONE (or PIX_ERR_BATCHSEP for a page that
  // ends a job). argument: the number of the request within the page (0 for
  // the first).
  virtual int ScanReadDataFirst(SDKMsgPtr& message, long argument) {
    (void)message, (void)argument;
    return 0;
  }
  virtual int ScanReadDataNext(SDKMsgPtr& message, long argument) {
    (void)message, (void)argument;
    throw int{PIX_ERR_ENDZONE};
  }
  virtual int ScanForwardTags() { return 0; }
  // Called when CancelRequested / StopRequested is seen before a window.
  virtual int ScanCancel() { return 0; }
  virtual int ScanStop() { return 0; }
  // The application's cancel and stop requests (application's thread).
  virtual int SetScanCancel();
  virtual int SetScanStop();
  // The notice of HandleBatchSep: a job ends with the current page.
  virtual void BatchSepNotice() {}
  virtual int ScanReadPanel() { return 0; }

  // The kit's own batch-separation step: hands the notice to the driver.
  void HandleBatchSep();

  // The queue the scan side writes (window messages, tags, data) and the
  // one the filter thread writes for the application; a driver with queues
  // of its own hands them out. The application is served from ExtraQueue()
  // while the filter thread runs, else from PageQueue().
  virtual SDKQueueC* PageQueue() { return &m_qPageOwn; }
  virtual SDKQueueC* ExtraQueue() { return &m_qExtraOwn; }
  // Whether this batch scans both sides (the back windows follow the front
  // windows of every sheet).
  virtual bool ScanDuplex() { return false; }

  // The page loop (the body of the base ScanPages).
  int RunPageLoop();
  // Ends a running scan: cancels it when it still runs, drops what the
  // application has not taken and waits for the scan and filter threads.
  // The kit's EndDriver and the close message run it.
  void EndScan();

  // Set by the application's cancel / stop requests; the page loop calls
  // ScanCancel / ScanStop when it sees them before a window.
  std::atomic<uint8_t> CancelRequested{0};
  std::atomic<uint8_t> StopRequested{0};
  // A scan (the scan thread) is running.
  std::atomic<bool> m_bScanning{false};
  // Set when the application has taken a window's last data (and on every
  // abort of the batch); reset by the page loop before each window.
  platform::Event m_hScanPages{true, false};
  // The window being scanned: 0 on a sheet without sub-windows (Window
  // offers no choice), else the Window value (1..front count, then -1..-back
  // count on a duplex sheet).
  std::atomic<long> m_nWindowIndex{0};
  // Cleared by the scan side to end the windows of the current side
  // (m_bWindowLoop) or the current sheet (m_bContinueSheet) after this page.
  std::atomic<uint8_t> m_bWindowLoop{1};
  std::atomic<uint8_t> m_bContinueSheet{1};
  // Set at the start of a batch from ScanDuplex().
  std::atomic<uint8_t> m_bDuplex{0};
  // Set by the driver (StartDriver): the kit runs CustomFilterPages on a
  // thread of its own between m_pqExtraGet and ExtraQueue().
  bool m_bUseAdditionalFilterThread = false;
  // The queue the filter thread reads (the scan side's queue) while the
  // scan runs with the filter thread; null otherwise.
  SDKQueueC* m_pqExtraGet = nullptr;
  // Hands back one window place of the scan side (one window's messages
  // have been taken from the scan queue without reaching the application).
  void ReleaseWindowPlace();
  // How many windows the scan side may run ahead of the application.
  void SetWindowPlaces(int32_t places);

  // --- The tag save and restore hooks (PIX_TAG_SAVE_FILEEX and
  // PIX_TAG_RESTORE_FILEEX) carry the application's callback and context.
  // first: the driver while its own whole-driver save or restore runs,
  // else the default section name. A negative callback result stops the
  // walk and becomes the result.
  using TagSaveCallback = int32_t (*)(void* first, const char* key, const char* value,
                                      void* context);
  // Answers the number of characters placed in the buffer.
  using TagRestoreCallback = int32_t (*)(void* first, const char* key, const char* def,
                                         char* buffer, uint32_t size, void* context);
  virtual int TagSaveFileEx(TagSaveCallback callback, void* context) {
    (void)callback, (void)context;
    return 0;
  }
  virtual int TagRestoreFileEx(TagRestoreCallback callback, void* context) {
    (void)callback, (void)context;
    return 0;
  }
  // PIX_TAG_SAVE_FILE and PIX_TAG_RESTORE_FILE: every persistent tag into
  // one section of a settings file, and back (null section: the driver's
  // own; null file: the user's settings file). 0 or a negative code. The
  // kit keeps no settings file of its own: a driver that offers one
  // overrides both.
  virtual int SaveSettingsToFile(const char* section, const char* file);
  virtual int RestoreSettingsFromFile(const char* section, const char* file);
  // --- end of the tag save and restore hooks.
  virtual void CustomFilterPages() {}

  // --- Dialogs. The dialog to show for a dialog request of a kind (0 the
  // settings, 1 the more settings, 2 the TWAIN bridge's): a resource name,
  // or the pages of the tabbed dialog as "PAGE|PAGE|...,Caption"; flag 1
  // for a tabbed one. The kit's own answers are SETDIALOG, MOREDIALOG and
  // EXTENDEDDIALOG.
  virtual void GetDialogName(int kind, std::string& name, uint8_t& flag);

  // --- Table files: a gamma table (PIX_DRV_READGAMMAFILE) or a dither
  // pattern (PIX_DRV_READDITHERFILE) loaded into its tags from a file the
  // person chooses in an open dialog owned by `owner`. 0, or a negative
  // code (PIX_ERR_CANCEL when the choice was cancelled); ints may be
  // thrown. The kit has no reader of its own: without the driver's, the
  // request is refused with PIX_ERR_NOTSUPPORTED.
  virtual int ReadGammaTableFile(SDKTagBaseC& table, SDKTagBaseC* size, ui::WindowId owner);
  virtual int ReadDitherPatternFile(SDKTagBaseC& pattern, SDKTagBaseC* height, SDKTagBaseC* width,
                                    ui::WindowId owner);

  // Whether the model allows more than one window on a side.
  virtual bool SupportsMultiWindow() { return false; }

  // The driver's device object, whose connections the kit lists; none by
  // default.
  virtual SDKDevC* DeviceObject() { return nullptr; }

  // --- The model: the driver's description record and the model id the
  // device selection chose (the record's first group until then).
  virtual const SDKModelEntry* GetModelDescription() const { return nullptr; }
  int32_t ModelId() const { return m_nModelId; }
  void SetModelId(int32_t id) { m_nModelId = id; }
  long GetModelLong(int32_t key, long def) const {
    return ModelLong(GetModelDescription(), m_nModelId, key, def);
  }
  const char* GetModelText(int32_t key, const char* def) const {
    return ModelText(GetModelDescription(), m_nModelId, key, def);
  }

  // --- The tag registry, in registration order.
  void RegisterTag(SDKTagBaseC* tag);
  void UnregisterTag(SDKTagBaseC* tag);
  size_t TagCount() const { return m_tags.size(); }
  SDKTagBaseC* TagAt(size_t i) const { return m_tags[i].tag; }
  // The cached number of the i-th tag (0 until the driver has started,
  // for all but the configuration tags).
  uint16_t CachedNumberAt(size_t i) const { return m_tags[i].number; }
  // By cached number; null when there is none.
  SDKTagBaseC* FindTag(uint16_t number);
  // By cached number; throws PIX_ERR_NOTAG when there is none.
  SDKTagBaseC& LookupTag(uint16_t number);
  // By name, without regard to case; null when there is none.
  SDKTagBaseC* FindTagByName(const char* name) const;
  // Caches the tag's current GetNumber in its registry entry.
  void CacheNumber(SDKTagBaseC* tag);
  // The Window tag, once the index tags have been resolved.
  SDKTagBaseC* WindowTag() const { return m_pWindowTag; }
  // Window's stored value, and a change of it that bypasses the tag's own
  // set (the kit and the window operations switch windows this way).
  long CurrentWindow() const;
  void SelectWindow(long window);

  // --- State the tags read.
  // While set, availability is ignored (saves, restores, defaults).
  bool Bypass() const { return m_bBypass; }
  void SetBypass(bool on) { m_bBypass = on; }
  // The scan thread reads and writes the scan bank while it is set.
  bool UsesScanBank() const;
  void BeginScanBank();  // copies every tag into its scan bank
  void EndScanBank();    // frees the scan banks
  bool IsScanThread() const;
  // Another thread takes the scan thread's place (in the scan bank too)
  // while the scan thread waits for it; answers the thread it replaced.
  std::thread::id ExchangeScanThread(std::thread::id thread) { return m_scanThread.exchange(thread); }
  bool Started() const { return m_bStarted; }
  // The application's yield procedure (YieldProc), kept for calling back
  // during long operations; 0 when none was given.
  void SetApplicationYieldProc(long proc) { m_lYieldProc = proc; }
  long ApplicationYieldProc() const { return m_lYieldProc; }
  // Whether Window offers more than one choice (recorded at start).
  bool WindowHasChoices() const { return m_bWindowChoices; }

  // --- Translation of texts through the runtime: the English text is the
  // key and the fallback.
  std::string Translate(const std::string& english) const;

 protected:
  // The kit's answer to PIX_DRV_LIST_CONNECTION.
  int32_t ListConnection(uint32_t value, void* pointer);
  // The kit's answer to PIX_DRV_SET_DIALOG, PIX_DRV_SET_MORE and
  // PIX_DRV_SHOW_DIALOG: shows the dialog modally; 0 when accepted,
  // PIX_ERR_CANCEL when cancelled.
  int32_t DialogMessage(uint16_t message, void* pointer);
  // The kit's answer to one tag or choice message.
  int32_t DispatchTagMessage(uint16_t message, uint32_t value, void* pointer);
  // The kit's answer to the four tag-file messages.
  int32_t TagFileMessage(uint16_t message, void* pointer);
  // The kit's answer to PIX_DRV_READGAMMAFILE and PIX_DRV_READDITHERFILE:
  // the value names the table tag n; its size tags are found by number
  // (gamma: n - 16; dither: width n - 16, height n - 48).
  int32_t TableFileMessage(uint16_t message, uint32_t value);
  // --- The application's side of a scan (kit/src/pageloop.cpp)
  // The kit's answer to the stack, page, zone and data messages.
  int32_t ScanMessage(uint16_t message, uint32_t value, void* pointer);
  // Answers a tag get from the image tags of the zone being read; false
  // when the message is not one of them.
  bool PageTagAnswer(uint16_t message, uint32_t value, void* pointer);

  uint16_t m_wModule = 0;
  int32_t m_nModelId = -1;

 private:
  struct TagEntry {
    SDKTagBaseC* tag;
    uint16_t number;
  };
  std::vector<TagEntry> m_tags;
  size_t m_nLastHit = 0;
  SDKTagBaseC* m_pWindowTag = nullptr;
  bool m_bBypass = false;
  bool m_bStarted = false;
  bool m_bWindowChoices = false;
  std::atomic<long> m_lYieldProc{0};
  std::atomic<bool> m_bScanBank{false};
  // Read by the application's thread while the scan thread ends its bank.
  std::atomic<std::thread::id> m_scanThread;
  // --- Page loop state (kit/src/pageloop.cpp)
  struct PageLoop;
  std::unique_ptr<PageLoop> m_pLoop;
  SDKQueueC m_qPageOwn, m_qExtraOwn;
};

// Sets the bypass flag for a scope.
class BypassScope {
 public:
  explicit BypassScope(SDKDriverBaseC* driver) : d_(driver), old_(driver->Bypass()) {
    d_->SetBypass(true);
  }
  ~BypassScope() { d_->SetBypass(old_); }

 private:
  SDKDriverBaseC* d_;
  bool old_;
};

// The factory the driver library provides: PixMain's open message calls it.
SDKDriverBaseC* CreateDriver();
