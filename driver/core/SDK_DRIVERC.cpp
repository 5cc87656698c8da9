// The generic driver: construction, the member block and ISIS dispatch.
#include "core/SDK_DRIVERC.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <string>

#include "core/DllLoader.h"
#include "core/OpenCount.h"
#include "core/PixProfile.h"
#include "core/TovDriverCommon.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "kit/pixmsg.h"
#include "platform/sync.h"
#include "core/ModelDescription.h"

namespace {

constexpr uint16_t kTagBrightness = 1282, kTagContrast = 1281;
constexpr uint16_t kTagTextEnhanceBrightness = 1850, kTagTextEnhanceContrast = 1902;
constexpr uint16_t kMessageTwainQuery = 0x315, kMessage350 = 0x350;
constexpr size_t kCacheSize = 512;

// The application's tag numbers that the driver serves under another.
struct TagPair {
  uint16_t from, to;
};
constexpr TagPair kTagConversion[] = {{4193, 2140}, {0, 0}};

// Dispatch cache: the pre-handler of the last message seen at each slot.
struct CacheEntry {
  uint16_t message = 0;
  const SDK_DRIVERC* driver = nullptr;
  SDK_DRIVERC::PreHandler handler = nullptr;
};

// Guards the dispatch cache (g_cache) and the page-size flag: every
// message's pre-handler runs under it.
std::mutex& DispatchLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

CacheEntry g_cache[kCacheSize];

// Set and read by the page-size pre-handlers; cleared whenever no
// pre-handler ran for a message. Guarded by DispatchLock(): it is touched
// only by the pre-handlers, which run under it.
uint8_t g_pageSizeFlag = 0;

// The option "WaitFilterThread", read again at every new stack: while it
// is set, a TWAIN page request outside the page loop waits for the
// filter thread to end.
std::atomic<int32_t> g_waitFilterThread{0};

// The code of a result word: its upper 16 bits, or the whole word when
// those are all ones (the packing of a driver without a module word).
int32_t CodeOfResult(int32_t result) {
  const uint32_t word = static_cast<uint32_t>(result);
  return (word >> 16) == 0xFFFF ? result : static_cast<int16_t>(word >> 16);
}

// The messages whose value carries a tag number in its low 16 bits.
bool CarriesTagNumber(uint16_t m) {
  switch (m) {
    case PIX_TAG_GET_LONG: case PIX_TAG_GET_RATIONAL: case PIX_TAG_GET_ASCII:
    case PIX_TAG_GET_LENGTH: case kMessageTwainQuery: case PIX_TAG_SET_ASCII:
    case PIX_TAG_SET_LONG: case PIX_TAG_SET_RATIONAL: case PIX_TAG_SET_LENGTH:
    case PIX_TAG_GET_LONG_DEF: case PIX_TAG_GET_RATIONAL_DEF: case PIX_TAG_GET_ASCII_DEF:
    case PIX_TAG_GET_LENGTH_DEF: case kMessage350: case PIX_CHOICE_GET_COUNT:
    case PIX_CHOICE_GET_LONG: case PIX_CHOICE_GET_FLAGS:
      return true;
    default:
      return m >= PIX_TAG_SET_DEFAULT && m <= PIX_TAG_RESTORE_FILE;
  }
}

// The device match of a driver without a Still Image device list of its
// own: only the bare generic class, which no factory makes, has none. It
// takes a device that describes itself as the model does.
bool MatchesModelDevice(const sti::DeviceInfo& info) {
  const std::string model = sti::kModelDescription;
  return info.description.size() == model.size() &&
         std::equal(model.begin(), model.end(), info.description.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

SDK_DRIVERC& DriverOf(const SDKTagBaseC& tag) { return *static_cast<SDK_DRIVERC*>(tag.Driver()); }

DriverMembersC& MembersOf(const SDKTagBaseC& tag) { return *DriverOf(tag).Members(); }
const ModelCapabilities& CapsOf(const SDKTagBaseC& tag) { return MembersOf(tag).m_Caps; }

SDK_DRIVERC::SDK_DRIVERC() {
  SetTraceThreadName("APPLI   ");
  m_pMembers = std::make_unique<DriverMembersC>();
  SDKSTIPassthroughC::Hooks hooks;
  hooks.matchSTI = [this](const sti::DeviceInfo& info) {
    return GetStiDeviceList() ? MatchSTI(info.description.c_str()) : MatchesModelDevice(info);
  };
  hooks.checkError = [this](int32_t error, const uint8_t* status) { CheckError(error, status); };
  m_pDevice = std::make_unique<SDKSTIPassthroughC>(std::move(hooks));
  // The control library is optional: nothing calls into it.
  m_hControlLibrary = LoadSharedLibrary("tovctrl.dll");
  AddDriverInstance(this);
}

SDK_DRIVERC::~SDK_DRIVERC() {
  // Neither the timer thread nor the device-lock thread may reach a driver
  // that is going, nor a device change.
  StopWatchingDeviceChanges();
  RemoveDriverInstance(this);
  StopKeepAliveTimer();
  StopDeviceLockThread();
  StopBarcodeThread();  // an object destroyed without EndDriver
  ReleaseOpenCount(this);
  m_pDevice.reset();
  m_hControlLibrary.reset();
  ClearTraceThreadName();
  m_pMembers.reset();
}

const SDKModelEntry* SDK_DRIVERC::GetModelDescription() const { return RuvaModelDescription(); }

bool SDK_DRIVERC::SupportsMultiWindow() {
  const ModelCapabilities& caps = m_pMembers->m_Caps;
  return caps.frontWindowLimit > 1 || caps.backWindowLimit > 1;
}

// The pre-handler table is PreHandlers.cpp's.
uint8_t& SDK_DRIVERC::PageSizeFlag() { return g_pageSizeFlag; }

int32_t SDK_DRIVERC::HandleMessage(PixInstance* instance, uint16_t message, uint32_t value,
                                   void* pointer) {
  m_pMembers->m_pDispatchingDriver = this;
  int32_t result = 0;
  bool letKitAnswer = true;
  CPanelLog& panelLog = m_pMembers->m_PanelLog;
  // The log shows the message as the application sent it.
  const uint32_t sentValue = value;
  void* const sentPointer = pointer;
  panelLog.WriteHandleMessage(instance, message, sentValue, sentPointer, nullptr);

  // Tag conversion.
  if (CarriesTagNumber(message)) {
    const uint16_t tag = value & 0xFFFF;
    uint16_t converted = tag;
    const ModelCapabilities& caps = m_pMembers->m_Caps;
    if (tag == kTagBrightness && (caps.aeLink || caps.filterAscLink) &&
        FilterTextEnhancedEx.GetLongValue(0) != 0) {
      converted = kTagTextEnhanceBrightness;
    } else if (tag == kTagContrast && FilterTextEnhancedEx.GetLongValue(0) != 0) {
      converted = kTagTextEnhanceContrast;
    } else {
      for (const TagPair* p = kTagConversion; p->from != 0; ++p) {
        if (tag == p->from) {
          converted = p->to;
          if (GetWriteLog()) TraceFormat("Tag %#04x is converted to %#04x", p->from, p->to);
          break;
        }
        if (tag == p->to) {
          result = PackError(PIX_ERR_NOTAG);
          letKitAnswer = false;
          break;
        }
      }
    }
    value = (value & 0xFFFF0000u) | converted;
  }

  if (letKitAnswer) {
    bool ran = false;
    try {
      std::lock_guard lock(DispatchLock());
      CacheEntry& entry = g_cache[message & (kCacheSize - 1)];
      if (entry.message != message || entry.driver != this) {
        entry = {message, this, nullptr};
        size_t count = 0;
        const PreHandlerEntry* table = PreHandlers(&count);
        for (size_t i = 0; i < count; ++i)
          if (table[i].message == message) entry.handler = table[i].handler;
      }
      if (entry.handler) {
        ran = true;
        letKitAnswer = entry.handler(this, instance, message, value, pointer, result) != 0;
      }
      if (!ran) g_pageSizeFlag = 0;
    } catch (int code) {
      result = PackError(code);
      letKitAnswer = false;
    }
  }

  if (letKitAnswer) {
    try {
      result = KitHandleMessage(instance, message, value, pointer);
    } catch (int thrown) {
      // A code that escapes the kit goes to the application as it was
      // thrown, not packed.
      TraceFormat("HandleMessage(0x%04x) received exception 0x%08x", message & 0xFFFF,
                  static_cast<uint32_t>(thrown));
      result = thrown;
    }
  }

  const int32_t code = CodeOfResult(result);
  try {
    AfterMessage(message, value, pointer, code, result);
  } catch (int) {
    // The follow-up only keeps the driver's own state: the application's
    // answer stands whatever happens in it.
  }
  try {
    if (code != 0 && Started() && IsScannerOpen()) LastError.SetLong(0, code);
  } catch (int) {
    // The answer stands without the record of it.
  }
  panelLog.WriteHandleMessage(instance, message, sentValue, sentPointer, &result);
  return result;
}

int32_t SDK_DRIVERC::KitHandleMessage(PixInstance* instance, uint16_t message, uint32_t value,
                                      void* pointer) {
  return SDKDriverBaseC::HandleMessage(instance, message, value, pointer);
}

void SDK_DRIVERC::AfterMessage(uint16_t message, uint32_t value, void* pointer, int32_t code,
                               int32_t result) {
  DriverMembersC& m = *m_pMembers;
  const uint16_t tag = value & 0xFFFF;
  switch (message) {
    case PIX_DRV_SETNEXT:
      if (value == 0 && IsTwainBridge() && !m.m_bPageLoop && m.m_hFilterThread.IsSet() &&
          g_waitFilterThread != 0)
        WaitFilterThread();
      break;
    case PIX_TAG_GET_LONG:
      // The tag walk reports a served number under the application's number.
      if (tag == 0 && pointer && result == 0) {
        long* number = static_cast<long*>(pointer);
        for (const TagPair* p = kTagConversion; p->from != 0; ++p)
          if (*number == p->to) *number = p->from;
      }
      break;
    case PIX_TAG_RESTORE_VALUE:
      // A restored window count is asked for again, so that the model's
      // limit still applies to it.
      if (tag == 0 || tag == 1708)
        WindowCountFront.SetRequestedCount(0, WindowCountFront.GetLongValue(0));
      if (tag == 0 || tag == 1707)
        WindowCountBack.SetRequestedCount(0, WindowCountBack.GetLongValue(0));
      break;
    case PIX_DRV_NSTACK:
      g_waitFilterThread = PixProfile().GetProfileInt("Options", "WaitFilterThread", 0);
      if (code != 0) {
        m.m_bNewStack = 0;
        if (IsTwainBridge()) LeaveNewStack();
      }
      break;
    case PIX_DRV_NPAGE:
      m.m_bPageStarted = 0;
      break;
    case PIX_DRV_NZONE:
    case PIX_DRV_ESTACK:
      if (IsTwainBridge()) LeaveNewStack();
      break;
    case PIX_DRV_DATA:
      if (code != 0 && code != PIX_ERR_ENDZONE) m.m_bNewStack = 0;
      break;
    case PIX_DRV_STACK: {
      CreateScanPanel(nullptr);
      const bool stackEnded = pointer && static_cast<const PixStack*>(pointer)->state == PIX_STACK_EMPTY;
      if (code != 0 || stackEnded) {
        m.m_dwPageStartTick = 0;
        m.m_dwEndOfStackTick = 0;
        m.m_bNewStack = 0;
      }
      if (stackEnded && IsTwainBridge()) LeaveNewStack();
      break;
    }
    default:
      break;
  }
}

void SDK_DRIVERC::WaitFilterThread() {
  WriteTrace("Wait for filter thread...");
  m_pMembers->m_hFilterThread.WaitCleared(platform::kInfinite);
  WriteTrace("Complete waiting");
}
