// The kit's driver frame: the tag registry, the message dispatcher and the
// hooks a driver overrides.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "kit/device.h"
#include "kit/model.h"
#include "kit/pixmsg.h"
#include "kit/tag.h"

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

  // --- Scan hooks, called by the kit's page loop.
  virtual int ScanPages() { return 0; }
  virtual int ScanBatchStart() { return 0; }
  virtual int ScanBatchFinish() { return 0; }
  virtual int ScanPageStart() { return 0; }
  virtual int ScanPageLoaded() { return 0; }
  virtual int ScanPageFinish() { return 0; }
  virtual int ScanPageToAppFinish() { return 0; }
  virtual int ScanReadData() { return 0; }
  virtual int ScanForwardTags() { return 0; }
  virtual int ScanCancel() { return 0; }
  virtual int ScanStop() { return 0; }
  virtual int SetScanStop() { return 0; }
  virtual int ScanReadPanel() { return 0; }
  virtual int TagSaveFileEx() { return 0; }
  virtual int TagRestoreFileEx() { return 0; }
  virtual void CustomFilterPages() {}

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
  // By cached number; throws -4502 when there is none.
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
  bool Started() const { return m_bStarted; }
  // Whether Window offers more than one choice (recorded at start).
  bool WindowHasChoices() const { return m_bWindowChoices; }

  // --- Translation of texts through the runtime: the English text is the
  // key and the fallback.
  std::string Translate(const std::string& english) const;

 protected:
  // The kit's answer to PIX_DRV_LIST_CONNECTION.
  int32_t ListConnection(uint32_t value, void* pointer);
  // The kit's answer to one tag or choice message.
  int32_t DispatchTagMessage(uint16_t message, uint32_t value, void* pointer);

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
  std::atomic<bool> m_bScanBank{false};
  std::thread::id m_scanThread;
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
