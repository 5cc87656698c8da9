// The generic driver: every tag object, the member block and the driver's
// answer to the ISIS messages, over the kit's driver frame.
#pragma once

#include <cstdint>
#include <memory>

#include "core/DriverMembers.h"
#include "kit/driverbase.h"
#include "model/StiPassthrough.h"
#include "platform/module.h"
#include "tags/Tags.h"

class CommandBlock;
class SenseData;
class SDKMsgDataC;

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

  // --- Device commands (SCSICmd.cpp). Each executor serialises its
  // command against every other of the process, traces it, hands it to
  // the transport and throws the transport's code; -4500 for a missing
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
  void CheckError(int32_t error, const uint8_t* status);

  // The process-wide pre-handler table, searched in order; Part of the
  // dispatch cache's key.
  static const PreHandlerEntry* PreHandlers(size_t* count);

 protected:
  std::unique_ptr<DriverMembersC> m_pMembers;
  // The device transport; it calls back into CheckError.
  std::unique_ptr<SDKSTIPassthroughC> m_pDevice;
  // The maker's control library: loaded, never called.
  std::unique_ptr<platform::Module> m_hControlLibrary;
};
