// The driver's common services: the instance list and keep-alive timer,
// the queue operations and their traces, the end-of-scan flush, the device
// lock, error texts and boxes, text helpers and the colour conversions.
#include "core/TovDriverCommon.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "core/DllLoader.h"
#include "core/ErrorTable.h"
#include "core/SDK_DRIVERC.h"
#include "core/ScopeExit.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "kit/runtime.h"
#include "kit/translate.h"
#include "model/CommandBlock.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "platform/timer.h"
#include "ui/messagebox.h"
#include "ui/window.h"

namespace {

// PostLockRequest uses this twice: scaled for the wait until the thread takes the request up,
// unscaled for the wait on its answer.
constexpr uint32_t kLockRequestTimeoutMs = 60000;
// A hand-over to another thread is real time: however the delays are
// scaled, the device-lock thread gets this long to take a request up.
constexpr uint32_t kLockTakeUpAtLeastMs = 1000;
// One round of waiting in EndDriverScanWaitProc, not a limit for the whole wait: after it the
// queue is flushed again.
constexpr uint32_t kFilterThreadWaitMs = 1000;
constexpr uint32_t kDataBytesWhole = 20;
constexpr uint32_t kDataBytesEnd = 10;
constexpr size_t kAsciiTraceMax = 127;
constexpr size_t kNameSize = 256;

// ------------------------------------------------------- instance list

struct DriverNode {
  DriverNode* prev = nullptr;
  DriverNode* next = nullptr;
  SDK_DRIVERC* driver = nullptr;
};

// Drivers are made and destroyed on the application's thread, but the
// timer thread walks the list too.
struct DriverList {
  // Guards the list and its count.
  std::mutex lock;
  DriverNode* head = nullptr;
  DriverNode* tail = nullptr;
  size_t count = 0;
};

// Made on first use and not deleted, so the list outlives the static objects of this unit and the
// timer thread can still walk it while the process ends.
DriverList& Drivers() {
  static DriverList* list = new DriverList;
  return *list;
}

// The caller holds the list's lock. A node without a neighbour on one side moves the head or the
// tail instead. The node is deleted here, the driver it points to is not.
void Unlink(DriverList& list, DriverNode* node) {
  (node->prev ? node->prev->next : list.head) = node->next;
  (node->next ? node->next->prev : list.tail) = node->prev;
  --list.count;
  delete node;
}

// The timer hands over an id, not a driver. StopKeepAliveTimer sets the id to 0 before it kills
// the timer, so a late tick finds no driver and is dropped.
void KeepAliveTimerProc(uintptr_t id) {
  if (SDK_DRIVERC* driver = SDK_DRIVERC::FindDriverByTimer(id)) driver->OnKeepAliveTimer();
}

// ------------------------------------------------------- dialog library

// The dialog library's colour exports (0x00BBGGRR; hue 0..359, saturation
// and value 0..255; 0 on success).
using ColorRGBtoHSVFn = int (*)(uint32_t color, int* hue, int* saturation, int* value);
using ColorHSVtoRGBFn = int (*)(int hue, int saturation, int value, uint32_t* color);

// Never destroyed: the library is freed by the unload hook, which may run
// after this unit's static objects are gone.
struct DialogLibrary {
  // Guards module.
  std::mutex lock;
  // Null until LoadDialogLibrary succeeds and again after FreeDialogLibrary.
  std::unique_ptr<platform::Module> module;
  std::once_flag loadedWithFirstDriver;
};

DialogLibrary& Dialog() {
  static DialogLibrary* library = new DialogLibrary;
  return *library;
}

// Null while no library is loaded; the two colour calls turn a null into PIX_ERR_NOLIBRARY.
template <class Fn>
Fn DialogFunction(const char* name) {
  DialogLibrary& d = Dialog();
  std::lock_guard lock(d.lock);
  return d.module ? d.module->Function<Fn>(name) : nullptr;
}

// ------------------------------------------------------- text helpers

void TovDriverCommonCopyText(const std::string& text, char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  // One byte is kept back for the closing zero: with size 4, "abcdef" is stored as "abc" and the
  // zero.
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

std::string TovDriverCommonFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string TovDriverCommonFormat(const char* format, ...) {
  // A result longer than 1023 characters is cut there. DumpQueueMessage therefore joins nested
  // descriptions as strings instead of passing them through this buffer.
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Space and control characters of the single-byte range; bytes of a
// multi-byte character are never taken for either.
bool IsSpaceOrControl(char c) {
  // The character functions take the range of unsigned char; a plain char above 0x7F could be
  // negative, which is undefined for them.
  const unsigned char u = static_cast<unsigned char>(c);
  return u < 0x80 && (std::isspace(u) || std::iscntrl(u));
}

struct LanguageSeparator {
  int language;
  const char* separator;
};

// The languages the driver is translated into, and their neighbours that
// share a separator.
constexpr LanguageSeparator kDecimalSeparators[] = {
    {1033, "."},  // English (United States)
    {2057, "."},  // English (United Kingdom)
    {1031, ","},  // German
    {1036, ","},  // French
    {1040, ","},  // Italian
    {1034, ","},  // Spanish (traditional sort)
    {3082, ","},  // Spanish (modern sort)
    {1043, ","},  // Dutch
    {1046, ","},  // Portuguese (Brazil)
    {2070, ","},  // Portuguese (Portugal)
    {1049, ","},  // Russian
    {1045, ","},  // Polish
    {1029, ","},  // Czech
    {1038, ","},  // Hungarian
    {1053, ","},  // Swedish
    {1030, ","},  // Danish
    {1044, ","},  // Norwegian
    {1035, ","},  // Finnish
    {1055, ","},  // Turkish
    {1041, "."},  // Japanese
    {1042, "."},  // Korean
    {2052, "."},  // Chinese (simplified)
    {1028, "."},  // Chinese (traditional)
};

// ------------------------------------------------------- record dumps

void TraceField(const char* prefix, const char* name, int32_t value) {
  // Both forms are given because a field may be a number or a bit pattern: -1 is traced as -1
  // (0xffffffff).
  TraceFormat("%s%s = %d (0x%08x)", prefix, name, value, static_cast<uint32_t>(value));
}

void TraceAddonParam(const AddonParam& p) {
  const char* pre = "lpAddonParam->";
  TraceField(pre, "lScannerOffsetX", p.lScannerOffsetX);
  TraceField(pre, "lScannerOffsetY", p.lScannerOffsetY);
  TraceField(pre, "lPaperOffsetX", p.lPaperOffsetX);
  TraceField(pre, "lPaperOffsetY", p.lPaperOffsetY);
  TraceField(pre, "lEndorserAddonType", p.lEndorserAddonType);
  TraceField(pre, "lDocumentOrientation", p.lDocumentOrientation);
  TraceField(pre, "lEndorserOrientation", p.lEndorserOrientation);
  TraceField(pre, "lEndorserCharacterOrder", p.lEndorserCharacterOrder);
  TraceField(pre, "lFont", p.lFont);
  TraceField(pre, "bEndorserSmallFont", p.bEndorserSmallFont);
  TraceField(pre, "iEndorserFontSize", p.iEndorserFontSize);
  TraceField(pre, "iEndorserFontResolution", p.iEndorserFontResolution);
  // The text need not be terminated within its field.
  TraceFormat("%sstAddString = %.*s", pre, static_cast<int>(sizeof p.stAddString), p.stAddString);
  TraceField(pre, "dwColor", static_cast<int32_t>(p.dwColor));
  // An address is traced whole.
  TraceFormat("%spImage = %p", pre, p.pImage);
  TraceField(pre, "lPaperBitMapOffsetX", p.lPaperBitMapOffsetX);
  TraceField(pre, "lPaperBitMapOffsetY", p.lPaperBitMapOffsetY);
}

void TraceDeskewParam(const DeskewParam& p) {
  const char* pre = "lpDeskewParam->";
  const struct {
    const char* name;
    const DeskewPoint& point;
  } points[] = {{"leftTop", p.leftTop},         {"rightTop", p.rightTop},
                {"leftBottom", p.leftBottom},   {"rightBottom", p.rightBottom},
                {"slantVector", p.slantVector}};
  for (const auto& entry : points) {
    // The joined name is a temporary that lives until the call has returned, which is as long as
    // its c_str() is needed.
    TraceField(pre, (std::string(entry.name) + ".x").c_str(), entry.point.x);
    TraceField(pre, (std::string(entry.name) + ".y").c_str(), entry.point.y);
  }
}

// The record a pointer tag carries, one line per field. The per-page
// image-parameter record (kind 1) has no fields to show yet.
void TracePointerRecord(const SDKMsgC* message) {
  if (!message || message->Kind() != SDKMsgKind::TagLong) return;
  // The wrapper shares the TagLong kind, but its value is the address of a message and not of a
  // record, so it must not reach the reading below.
  if (dynamic_cast<const TovMsgPointerC*>(message)) return;
  const auto* tag = static_cast<const SDKMsgTagLongC*>(message);
  if (tag->m_nTag != kTagPointerRecord || tag->m_lValue == 0) return;
  const void* record = reinterpret_cast<const void*>(tag->m_lValue);
  // The kind is the record's first 32-bit number, so it can be read before the record's type is
  // known. The address must point to a live record; an unknown kind is passed over without a trace
  // line.
  switch (*static_cast<const int32_t*>(record)) {
    case kPointerRecordAddon:
      TraceAddonParam(*static_cast<const AddonParam*>(record));
      break;
    case kPointerRecordDeskew:
      TraceDeskewParam(*static_cast<const DeskewParam*>(record));
      break;
    default:
      break;
  }
}

// Sends one request to the device-lock thread and waits for its answer;
// PIX_ERR_DEVICE_LOCK when the thread does not take it up or answer it in
// time (or it cannot be posted at all). The two waits are told apart: the
// thread takes a request up at once unless it is gone or stuck, but its
// lock waits behind the command the device runs for another thread (every
// Still Image call goes through one thread), which takes real time however
// the delays are scaled. The lock's own time-out bounds that part.
int32_t PostLockRequest(uint32_t threadId, const DeviceLockRequestPtr& request) {
  if (!platform::PostThreadMessage(threadId, TOV_WM_LOCKDEVICE, 0, 0, request))
    return PIX_ERR_DEVICE_LOCK;
  // The larger of the two counts: a scaled delay of 600 ms is raised to 1000, one of 60000 ms
  // stays as it is.
  const uint32_t takeUp =
      std::max(platform::ScaledDelay(kLockRequestTimeoutMs), kLockTakeUpAtLeastMs);
  // Running out of time is not enough to give up: the request must also be withdrawn while it is
  // still in the posted state. When Abandon fails, the thread has got hold of it after all, and
  // the wait for the answer follows. The next step does the same for the taken state.
  if (!request->taken.Wait(takeUp) && request->Abandon(DeviceLockRequest::kPosted))
    return PIX_ERR_DEVICE_LOCK;
  if (!request->done.Wait(kLockRequestTimeoutMs) && request->Abandon(DeviceLockRequest::kTaken))
    return PIX_ERR_DEVICE_LOCK;
  // Answered: the answer's event is set, or about to be.
  request->done.Wait(kLockRequestTimeoutMs);
  // Read after the waits, because the result belongs to the thread until it has answered.
  return request->result;
}

// The done event of a request; null (after the error-code trace line) when
// it cannot be had.
DeviceLockRequestPtr MakeLockRequest(int32_t lock, const char* caller) {
  // The request is shared, so a caller that gives up after a time-out does not free it under a
  // thread that still holds it.
  try {
    auto request = std::make_shared<DeviceLockRequest>();
    // 1 asks for the lock, 0 for the unlock; both go through the same message.
    request->lock = lock;
    return request;
  } catch (const std::bad_alloc&) {
    TraceFormat("%s Error Code = %d", caller, ENOMEM);
    return nullptr;
  }
}

}  // namespace

// --------------------------------------------------------------- records

void CDriverTimer::Start(int32_t id, int32_t value) {
  m_nId.store(id, std::memory_order_relaxed);
  m_nValue.store(value, std::memory_order_relaxed);
  m_dwStartTick.store(platform::TickCount(), std::memory_order_relaxed);
  m_bArmed.store(1, std::memory_order_relaxed);
}

// Asking has a side effect: a timer that is not set or has run out is cleared on the way to false.
// A start at 0xFFFFFFF0 and a tick count of 0x10 give 32 ticks elapsed, so a time-out of 40 still
// runs, while one of 32 is over.
bool CDriverTimer::IsRunning() {
  if (IsSet()) {
    // Unsigned: right across the tick counter's wrap.
    const uint32_t elapsed = platform::TickCount() - StartTick();
    if (elapsed < TimeOut()) return true;
  }
  ClearTimer(false);
  return false;
}

// The second id survives a plain clear, as it does a Start; only `full` resets it. IsRunning
// passes false, so a timer that merely ran out keeps its second id.
void CDriverTimer::ClearTimer(bool full) {
  m_nId.store(-1, std::memory_order_relaxed);
  if (full) m_nSecondId.store(-1, std::memory_order_relaxed);
  m_dwStartTick.store(0, std::memory_order_relaxed);
  m_nValue.store(0, std::memory_order_relaxed);
  m_bArmed.store(0, std::memory_order_relaxed);
}

// The count is taken after the put, so a message that a reader removes in between is not seen in
// the maximum. The lock guards the maximum alone; the base queue does its own work before it is
// taken.
void TovQueueC::Put(SDKMsgPtr message) {
  SDKQueueC::Put(std::move(message));
  std::lock_guard lock(m_countLock);
  m_dwMaxCount = std::max(m_dwMaxCount, static_cast<uint32_t>(Count()));
}

uint32_t TovQueueC::MaxCount() const {
  std::lock_guard lock(m_countLock);
  return m_dwMaxCount;
}

void FilterThreadHandle::Set() {
  std::lock_guard lock(m_lock);
  m_bSet = true;
}

// The flag falls under the lock that WaitCleared holds while it tests it, so a waiter cannot miss
// the change. The notification comes after the lock is let go, so a woken thread does not run
// straight into it.
void FilterThreadHandle::Clear() {
  {
    std::lock_guard lock(m_lock);
    m_bSet = false;
  }
  m_cleared.notify_all();
}

bool FilterThreadHandle::IsSet() const {
  std::lock_guard lock(m_lock);
  return m_bSet;
}

// Returns true at once when the handle is not set, and false only when the time ran out with it
// still set. kInfinite is a marker rather than a length, so it takes the wait without a time
// limit.
bool FilterThreadHandle::WaitCleared(uint32_t timeoutMs) const {
  std::unique_lock lock(m_lock);
  if (timeoutMs == platform::kInfinite) {
    m_cleared.wait(lock, [&] { return !m_bSet; });
    return true;
  }
  return m_cleared.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !m_bSet; });
}

// --------------------------------------------------------- instance list

void AddDriverInstance(SDK_DRIVERC* driver) {
  // The library's load hooks run before the static objects of the code they
  // would call are made, so the dialog library comes with the first driver.
  std::call_once(Dialog().loadedWithFirstDriver, [] { LoadDialogLibrary(); });
  DriverList& list = Drivers();
  std::lock_guard lock(list.lock);
  // Appended at the tail, so the list keeps the order of creation. Duplicates are not looked for:
  // a driver added twice has two nodes and must be removed twice.
  auto* node = new DriverNode{list.tail, nullptr, driver};
  (list.tail ? list.tail->next : list.head) = node;
  list.tail = node;
  ++list.count;
}

void RemoveDriverInstance(SDK_DRIVERC* driver) {
  DriverList& list = Drivers();
  std::lock_guard lock(list.lock);
  for (DriverNode* node = list.head; node; node = node->next) {
    if (node->driver == driver) {
      // The node is gone after this, so the loop must not go on to its `next`.
      Unlink(list, node);
      return;
    }
  }
}

size_t DriverInstanceCount() {
  DriverList& list = Drivers();
  std::lock_guard lock(list.lock);
  return list.count;
}

// Frees the nodes only; the drivers belong to whoever made them. A later RemoveDriverInstance for
// one of them finds nothing and does nothing.
void ClearDriverInstances() {
  DriverList& list = Drivers();
  std::lock_guard lock(list.lock);
  while (list.head) Unlink(list, list.head);
}

SDK_DRIVERC* SDK_DRIVERC::FindDriverByTimer(uintptr_t id) {
  // 0 stands for "no timer": without this check it would match the first driver that has none
  // running.
  if (id == 0) return nullptr;
  DriverList& list = Drivers();
  std::lock_guard lock(list.lock);
  for (DriverNode* node = list.head; node; node = node->next)
    if (node->driver->Members() && node->driver->Members()->m_nKeepAliveTimerId == id)
      return node->driver;
  return nullptr;
}

// ------------------------------------------------------------ pointer message

TovMsgPointerC::TovMsgPointerC(SDKMsgPtr inner)
    : SDKMsgTagLongC(kTagMsgPointer, reinterpret_cast<long>(inner.get())),
      m_pInner(std::move(inner)) {}

// The inner message is copied too, so two wrappers do not own the same one, and the copy's value
// is the address of its own inner message.
std::unique_ptr<TovMsgPointerC> TovMsgPointerC::Clone() const {
  return std::make_unique<TovMsgPointerC>(CloneMessage(m_pInner.get()));
}

SDKMsgPtr TovMsgPointerC::ReleaseInner() {
  // The value is the inner message's address. It is zeroed because the wrapper no longer owns that
  // message and would be left with an address that may soon be stale.
  m_lValue = 0;
  return std::move(m_pInner);
}

// Gives a new message that the caller owns, or null for a null one. A tag's long value is copied
// as a number: if it is the address of a record, both messages point to the same record, which
// must outlive them.
SDKMsgPtr CloneMessage(const SDKMsgC* message) {
  if (!message) return nullptr;
  switch (message->Kind()) {
    case SDKMsgKind::WindowStart:
      return std::make_unique<SDKMsgWindowStartC>(
          static_cast<const SDKMsgWindowStartC*>(message)->m_bStarted);
    case SDKMsgKind::WindowDone:
      return std::make_unique<SDKMsgWindowDoneC>();
    case SDKMsgKind::TagLong: {
      // Tested before the plain tag case, which would copy the address of the inner message
      // without owning it.
      if (const auto* pointer = dynamic_cast<const TovMsgPointerC*>(message)) return pointer->Clone();
      const auto* tag = static_cast<const SDKMsgTagLongC*>(message);
      return std::make_unique<SDKMsgTagLongC>(tag->m_nTag, tag->m_lValue);
    }
    case SDKMsgKind::Data: {
      const auto* data = static_cast<const SDKMsgDataC*>(message);
      // The whole capacity is copied and the used size set afterwards: a block of 4096 bytes with
      // 100 in use comes out with both numbers. An empty block skips the copy, as its address may
      // be null.
      auto copy = std::make_unique<SDKMsgDataC>(data->Capacity());
      if (data->Capacity()) std::memcpy(copy->Data(), data->Data(), data->Capacity());
      copy->SetSize(data->Size());
      return copy;
    }
    case SDKMsgKind::Error:
      return std::make_unique<SDKMsgErrorC>(static_cast<const SDKMsgErrorC*>(message)->m_nCode);
    case SDKMsgKind::ScanDone:
      return std::make_unique<SDKMsgScanDoneC>();
    case SDKMsgKind::TagAscii: {
      const auto* tag = static_cast<const SDKMsgTagAsciiC*>(message);
      return std::make_unique<SDKMsgTagAsciiC>(tag->m_nTag, tag->m_strValue);
    }
    case SDKMsgKind::TagRat: {
      const auto* tag = static_cast<const SDKMsgTagRatC*>(message);
      return std::make_unique<SDKMsgTagRatC>(tag->m_nTag, tag->m_Value);
    }
    case SDKMsgKind::BardataReady:
      return std::make_unique<SDKMsgBardataReadyC>();
    case SDKMsgKind::NextPage:
      return std::make_unique<SDKMsgNextPageC>();
  }
  // Reached by a kind without a case above. The caller then gets null in place of a copy, so a new
  // message kind needs its case here.
  return nullptr;
}

// ------------------------------------------------------------ keep-alive

void SDK_DRIVERC::StartKeepAliveTimer(uint32_t intervalMs, bool fireNow) {
  // A running timer is replaced rather than doubled. RestartKeepAliveTimer calls back into this
  // method, but StopKeepAliveTimer has set the id to 0 by then, so the second call goes on to set
  // the timer.
  if (m_pMembers->m_nKeepAliveTimerId != 0) {
    RestartKeepAliveTimer(intervalMs, fireNow);
    return;
  }
  // The immediate check runs on the caller's thread and before the timer exists, so it cannot meet
  // the first tick of the new timer.
  if (fireNow) OnKeepAliveTimer();
  m_pMembers->m_nKeepAliveTimerId = platform::SetTimer(intervalMs, KeepAliveTimerProc);
}

void SDK_DRIVERC::StopKeepAliveTimer() {
  // Taking the id and zeroing it is one step, so of two threads that stop the timer only one gets
  // the id and kills it. Stopping a timer that is not running does nothing.
  const uintptr_t id = m_pMembers->m_nKeepAliveTimerId.exchange(0);
  if (id != 0) platform::KillTimer(id);
}

void SDK_DRIVERC::RestartKeepAliveTimer(uint32_t intervalMs, bool fireNow) {
  StopKeepAliveTimer();
  StartKeepAliveTimer(intervalMs, fireNow);
}

void SDK_DRIVERC::OnKeepAliveTimer() {
  if (Started() && m_pMembers->m_bKitBusy) TestUnitReady();
}

// ------------------------------------------------------------ queues

const char* SDK_DRIVERC::QueueName(const SDKQueueC* queue) const {
  // Queues are told apart by address. The names end in a dot because the callers put "PutBuffer"
  // or "GetBuffer" right behind them.
  if (!queue) return "(null)";
  const DriverMembersC& m = *m_pMembers;
  if (queue == &m.m_qScan) return "pM->m_qScan.";
  if (queue == &m.m_qDriver) return "pM->m_qDriver.";
  if (queue == &m.m_qExtra) return "pM->m_qExtra.";
  if (queue == &m.m_qNextPage) return "pM->m_qNextPage.";
  if (queue == &m.m_qExtInfo) return "pM->m_qExtInfo.";
  return "Unknown.";
}

// Up to 20 bytes are written in full. From 21 on, the first and last ten are shown: with 21 bytes
// those are 0 to 9 and 11 to 20, and byte 10 gives way to the dots. A null address gives an empty
// text.
std::string SDK_DRIVERC::DumpDataBytes(const uint8_t* data, uint32_t size) {
  std::string text;
  auto append = [&](uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; ++i) text += TovDriverCommonFormat("%02X ", data[i]);
  };
  if (!data) return text;
  if (size <= kDataBytesWhole) {
    append(0, size);
  } else {
    append(0, kDataBytesEnd);
    text += "... ";
    append(size - kDataBytesEnd, size);
  }
  return text;
}

// Returns 0 with the name, cut to the buffer, or -1 with the buffer untouched. A tag that has the
// number but no name is passed over, so it ends in -1 as well.
int SDK_DRIVERC::TagNumberToName(uint16_t number, char* buffer, size_t size) {
  for (size_t i = 0; i < TagCount(); ++i) {
    const SDKTagBaseC* tag = TagAt(i);
    if (tag->GetNumber() == number && tag->GetName()) {
      TovDriverCommonCopyText(tag->GetName(), buffer, size);
      return 0;
    }
  }
  return -1;
}

// The buffer is left alone, so a caller has to empty the name itself, as DumpQueueMessage does.
// Error 5 then reads SDKMsgErrorC((5)) in the trace.
bool SDK_DRIVERC::ErrorConstantName(int, char*, size_t) {
  // The names come from the operation panel's library, which this driver
  // does not bind yet.
  return false;
}

std::string SDK_DRIVERC::DumpQueueMessage(const SDKMsgC* message) {
  if (!message) return "(null)";
  auto tagName = [this](uint16_t number) {
    char name[kNameSize] = {};
    // A tag without a name falls back to its number: tag 0x8001 with the value 3 reads
    // "8001(0x8001), 3".
    if (TagNumberToName(number, name, sizeof name) < 0) return TovDriverCommonFormat("%X", number);
    return std::string(name);
  };
  std::string className;
  std::string details;
  switch (message->Kind()) {
    case SDKMsgKind::WindowStart:
      className = "SDKMsgWindowStartC";
      details = TovDriverCommonFormat(
          "bStarted = %s",
          static_cast<const SDKMsgWindowStartC*>(message)->m_bStarted ? "TRUE" : "FALSE");
      break;
    case SDKMsgKind::WindowDone:
      className = "SDKMsgWindowDoneC";
      break;
    case SDKMsgKind::TagLong: {
      const auto* tag = static_cast<const SDKMsgTagLongC*>(message);
      const auto* pointer = dynamic_cast<const TovMsgPointerC*>(message);
      if (tag->m_nTag == kTagMsgPointer && pointer) {
        className = "TovMsgPointerC";
        // Goes one level down into the carried message, so a wrapped scan-done message reads
        // TovMsgPointerC(SDKMsgScanDoneC). An empty wrapper shows "(null)" inside.
        details = DumpQueueMessage(pointer->Inner());
      } else {
        className = "SDKMsgTagLongC";
        // The long form keeps a carried address whole.
        details = TovDriverCommonFormat("%s(%#x), %ld", tagName(tag->m_nTag).c_str(), tag->m_nTag,
                                        tag->m_lValue);
      }
      break;
    }
    case SDKMsgKind::Data:
      className = "SDKMsgDataC";
      details = TovDriverCommonFormat(
          "Size = %d", static_cast<int>(static_cast<const SDKMsgDataC*>(message)->Size()));
      break;
    case SDKMsgKind::Error: {
      const int code = static_cast<const SDKMsgErrorC*>(message)->m_nCode;
      char name[kNameSize] = {};
      if (!ErrorConstantName(code, name, sizeof name)) name[0] = '\0';
      className = "SDKMsgErrorC";
      details = TovDriverCommonFormat("%s(%d)", name, code);
      break;
    }
    case SDKMsgKind::ScanDone:
      className = "SDKMsgScanDoneC";
      break;
    case SDKMsgKind::TagAscii: {
      const auto* tag = static_cast<const SDKMsgTagAsciiC*>(message);
      className = "SDKMsgTagAsciiC";
      details = TovDriverCommonFormat("%s(%#x), ", tagName(tag->m_nTag).c_str(), tag->m_nTag) +
                "\"" + tag->m_strValue.substr(0, kAsciiTraceMax) + "\"";
      break;
    }
    case SDKMsgKind::TagRat: {
      const auto* tag = static_cast<const SDKMsgTagRatC*>(message);
      className = "SDKMsgTagRatC";
      details = TovDriverCommonFormat("%s(%#x), %d/%d", tagName(tag->m_nTag).c_str(), tag->m_nTag,
                                      static_cast<int>(tag->m_Value.Numerator()),
                                      static_cast<int>(tag->m_Value.Denominator()));
      break;
    }
    case SDKMsgKind::BardataReady:
      className = "SDKMsgBardataReadyC";
      break;
    case SDKMsgKind::NextPage:
      className = "SDKMsgNextPageC";
      break;
    default:
      className = "Unknown";
      break;
  }
  return details.empty() ? className : className + "(" + details + ")";
}

namespace {

std::string WithData(std::string line, const SDKMsgC* message) {
  if (message && message->Kind() == SDKMsgKind::Data) {
    const auto* data = static_cast<const SDKMsgDataC*>(message);
    line += " : " + SDK_DRIVERC::DumpDataBytes(data->Data(), data->Size());
  }
  return line;
}

}  // namespace

// Takes the message over: when this throws, the message is destroyed with the parameter. The
// traces come first, so a message that is then refused still shows in the log.
void SDK_DRIVERC::QueuePutBuffer(SDKQueueC* queue, SDKMsgPtr message) {
  DriverMembersC& m = *m_pMembers;
  const bool tracing = GetWriteLog() != 0;
  if (tracing) {
    if (queue == &m.m_qExtra)
      TraceFormat("m_qExtra.m_maxBytes: m_dwCount=%d, m_dwMaxCount=%d",
                  static_cast<int>(m.m_qExtra.Count()), static_cast<int>(m.m_qExtra.MaxCount()));
    const std::string line = std::string(QueueName(queue)) + "PutBuffer(new " +
                             DumpQueueMessage(message.get()) + ")";
    WriteTrace(WithData(line, message.get()).c_str());
    // Before the put: once queued, the message is the reader's.
    TracePointerRecord(message.get());
  }
  // Only the scan queue is closed by the two flags. The exception is what ends a scan thread whose
  // reader is gone; without it the thread would go on filling a queue that is no longer emptied.
  // The other queues still accept messages, which the end-of-scan flush relies on.
  if (queue == &m.m_qScan && (m.m_bFilterTerminated || m.m_bTerminated)) {
    WriteTrace(m.m_bFilterTerminated ? "Filter thread is terminated unexpectedly.  Abort scan thread."
                                     : "Driver is terminated.  Abort scan thread.");
    ThrowTraced(__FILE__, __LINE__, PIX_ERR_CANCEL);
  }
  // A null queue gets this far because QueueName copes with it, so the failed call is traced
  // before it is raised.
  if (!queue) ThrowTraced(__FILE__, __LINE__, PIX_ERR_UNKNOWN);
  queue->Put(std::move(message));
  if (queue == &m.m_qExtra) WriteTrace("PutBuffer done");
}

// A wait of -1 lasts until a message comes; other values are scaled first. The last two arguments
// only appear in the trace and do not change what is fetched. Null means no queue or no message,
// and the caller owns what it gets.
SDKMsgPtr SDK_DRIVERC::QueueGetBuffer(SDKQueueC* queue, int32_t wait, uint32_t arg2, uint32_t arg3) {
  if (!queue) return nullptr;
  const uint32_t timeout =
      wait == -1 ? SDKQueueC::kWaitForever : platform::ScaledDelay(static_cast<uint32_t>(wait));
  SDKMsgPtr message = queue->Get(timeout);
  if (GetWriteLog() != 0) {
    const std::string line = TovDriverCommonFormat("%sGetBuffer(%d, %08x, %08x) return ",
                                                   QueueName(queue), wait, arg2, arg3) +
                             DumpQueueMessage(message.get());
    WriteTrace(WithData(line, message.get()).c_str());
    TracePointerRecord(message.get());
  }
  return message;
}

// The calling thread decides the way. The scan thread's message is wrapped and queued in order
// with its page data; the filter thread's goes unwrapped to m_qExtInfo. From another thread the
// message is dropped and destroyed here without an error.
void SDK_DRIVERC::PostTagMessage(SDKMsgPtr message) {
  if (!message) return;
  DriverMembersC& m = *m_pMembers;
  const uint32_t filterThread = m.m_dwFilterThreadId;
  if (IsScanThread()) {
    QueuePutBuffer(&m.m_qScan, std::make_unique<TovMsgPointerC>(std::move(message)));
  } else if (filterThread != 0 && platform::CurrentThreadId() == filterThread) {
    QueuePutBuffer(&m.m_qExtInfo, std::move(message));
  }
}

// Must run on the filter thread itself, since it records the current thread's id. Resetting the
// mark of an unexpected end lets QueuePutBuffer accept scan messages again, and the handle is set
// last, when the rest is in place.
void SDK_DRIVERC::FilterThreadStarted() {
  m_pMembers->m_bFilterTerminated = 0;
  m_pMembers->m_dwFilterThreadId = platform::CurrentThreadId();
  m_pMembers->m_hFilterThread.Set();
}

// The handle is cleared last, so a thread that wakes from WaitCleared comes after the end mark and
// the id have been written.
void SDK_DRIVERC::FilterThreadEnded(bool unexpectedly) {
  if (unexpectedly) m_pMembers->m_bFilterTerminated = 1;
  m_pMembers->m_dwFilterThreadId = 0;
  m_pMembers->m_hFilterThread.Clear();
}

// Empties m_qExtra until the filter thread has ended and nothing is left in it. The flush also
// swallows the messages that tell the reader of the end, so a last error and a scan-done message
// are put back afterwards. When nothing was flushed, nothing is added.
void SDK_DRIVERC::EndDriverScanWaitProc() {
  DriverMembersC& m = *m_pMembers;
  WriteTrace("EndDriverScanWaitProc start");
  bool flushed = false;
  bool sawError = false;
  int lastError = 0;
  for (;;) {
    if (m.m_qExtra.Count() > 0) {
      WriteTrace("Flush m_qExtra");
      // The filter thread may take from the queue as well: never wait here.
      while (SDKMsgPtr message = QueueGetBuffer(&m.m_qExtra, 0, 0, 64)) {
        flushed = true;
        if (message->Kind() == SDKMsgKind::Error) {
          sawError = true;
          // A later error replaces an earlier one: when 5 and then 9 are flushed, only 9 is put
          // back.
          lastError = static_cast<SDKMsgErrorC*>(message.get())->m_nCode;
        }
      }
    }
    if (m.m_hFilterThread.IsSet()) {
      WriteTrace("WaitForSingleObject(pM->m_hFilterThread)");
      // The result is not needed: whether the thread ended or the time ran out, the loop starts
      // again and flushes what was queued meanwhile. The short rounds keep the queue moving while
      // the thread is still putting messages into it.
      m.m_hFilterThread.WaitCleared(platform::ScaledDelay(kFilterThreadWaitMs));
      continue;
    }
    // Looked at again once the thread has ended, because it may have queued its last messages
    // between the flush above and its end.
    if (m.m_qExtra.Count() == 0) break;
  }
  if (flushed) {
    WriteTrace("Put SDKMsgErrorC and SDKMsgScanDoneC");
    // The error goes in before the scan-done message, so the reader learns of it before it sees
    // the end of the scan.
    if (sawError) QueuePutBuffer(&m.m_qExtra, std::make_unique<SDKMsgErrorC>(lastError));
    QueuePutBuffer(&m.m_qExtra, std::make_unique<SDKMsgScanDoneC>());
  }
  WriteTrace("EndDriverScanWaitProc end");
}

// ------------------------------------------------------------ device lock

void SDK_DRIVERC::TovDeviceLock() {
  if (!Started() || !m_pDevice->IsSetUp()) return;
  DriverMembersC& m = *m_pMembers;
  // Held across the device call as well, so a second thread waits and then finds the mark set,
  // instead of locking a second time.
  std::lock_guard lock(m.m_csDeviceLock);
  // The mark is not a count: two calls of TovDeviceLock are undone by one TovDeviceUnlock.
  // Counting is left to DeviceLock and DeviceUnlock.
  if (m.m_bDeviceLocked) return;
  WriteTrace("TovDeviceLock");
  // Marked once the lock is had: a failed lock leaves nothing to undo.
  DeviceLock();
  m.m_bDeviceLocked = 1;
}

void SDK_DRIVERC::TovDeviceUnlock() {
  if (!Started() || !m_pDevice->IsSetUp()) return;
  DriverMembersC& m = *m_pMembers;
  std::lock_guard lock(m.m_csDeviceLock);
  if (!m.m_bDeviceLocked) return;
  WriteTrace("TovDeviceUnlock");
  // The mark goes even when the unlock fails: a second unlock would only
  // unbalance the use count.
  m.m_bDeviceLocked = 0;
  DeviceUnlock();
}

void SDK_DRIVERC::DeviceLock() {
  // Counted before the lock is asked for, because DoLockDeviceThrow knows the first level by a
  // count of 1. When the lock throws, the guard takes the count back.
  ++m_pMembers->m_nDeviceLockUse;
  OnFailure uncount([this] { --m_pMembers->m_nDeviceLockUse; });
  DoLockDeviceThrow();
}

// Only the last level gives the device back: from 2 to 1 nothing is sent, from 1 to 0 the unlock
// runs. One unlock too many would leave -1, so the count is set back to 0 before the error is
// raised and the next DeviceLock starts right.
void SDK_DRIVERC::DeviceUnlock() {
  const int use = --m_pMembers->m_nDeviceLockUse;
  if (use < 0) {
    m_pMembers->m_nDeviceLockUse = 0;
    ThrowTraced(__FILE__, __LINE__, PIX_ERR_UNLOCK_COUNT);
  }
  if (use == 0) DoUnlockDeviceThrow();
}

int SDK_DRIVERC::DoLockDeviceThrow() {
  DriverMembersC& m = *m_pMembers;
  WriteTrace("DoLockDeviceThrow");
  // Read once, so the test and the post use the same id. 0 means there is no device-lock thread,
  // and the kit's lock is then taken on the calling thread.
  const uint32_t thread = m.m_dwStiThreadId;
  if (thread != 0) {
    DeviceLockRequestPtr request = MakeLockRequest(1, "DoLockDeviceThrow");
    if (!request) ThrowTraced(__FILE__, __LINE__, PIX_ERR_DEVICE_LOCK);
    const int32_t result = PostLockRequest(thread, request);
    TraceFormat("DoLockDeviceThrow end %d", result);
    if (result != 0) ThrowTraced(__FILE__, __LINE__, result);
    // The first level records which side took the lock, and DoUnlockDeviceThrow goes by it. Nested
    // locks leave the record alone, even if the thread has come or gone in the meantime.
    if (m.m_nDeviceLockUse == 1) m.m_bLockedByStiThread = 1;
    return 0;
  }
  if (m.m_nDeviceLockUse == 1) m.m_bLockedByStiThread = 0;
  m_pDevice->Lock();
  return 0;
}

int SDK_DRIVERC::DoUnlockDeviceThrow() {
  DriverMembersC& m = *m_pMembers;
  WriteTrace("DoUnlockDeviceThrow");
  const uint32_t thread = m.m_dwStiThreadId;
  // The unlock is sent to the thread only if that side took the lock and the thread is still
  // there. Otherwise the kit's lock is released on the calling thread.
  if (thread != 0 && m.m_bLockedByStiThread) {
    // Cleared before the request is sent, so the record is gone even when the unlock fails and the
    // next first lock sets it anew.
    if (m.m_nDeviceLockUse == 0) m.m_bLockedByStiThread = 0;
    DeviceLockRequestPtr request = MakeLockRequest(0, "DoLockDeviceThrow");
    if (!request) ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOMEM);
    const int32_t result = PostLockRequest(thread, request);
    TraceFormat("DoUnlockDeviceThrow end %d", result);
    if (result != 0) ThrowTraced(__FILE__, __LINE__, result);
    return 0;
  }
  // The kit's lock is counted per level: the last unlock of the device
  // part gives back every level it holds.
  ReleaseKitDeviceLock();
  return 0;
}

// The device-lock thread is the Still Image thread (WorkerThreads.cpp).

// ------------------------------------------------------------ error texts

bool SDK_DRIVERC::GetModelErrorText(int, char*, size_t) { return false; }

// False only when there is no buffer to write to; otherwise the buffer ends up with a text, cut to
// its size.
bool SDK_DRIVERC::GetErrorText(int32_t result, char* buffer, size_t size) {
  if (!buffer || size == 0) return false;
  const uint32_t word = static_cast<uint32_t>(result);
  // A result is either a plain negative code or carries the code in its upper half. -5 is
  // 0xFFFFFFFB, whose upper half is 0xFFFF, so it is taken whole; 0xFFF60003 gives 0xFFF6, which
  // is -10 as a signed 16-bit number.
  const int code = (word >> 16) == 0xFFFF ? result : static_cast<int16_t>(word >> 16);
  const DriverMembersC& m = *m_pMembers;
  // When the model has no text for the code, the common text at the end is used instead.
  if (code == PIX_ERR_MODEL_TEXT && m.m_pModelText && GetModelErrorText(code, buffer, size))
    return true;
  // The general hardware error gives way to the text of the stored hardware code; with 0 stored,
  // the common text is used.
  if (code == PIX_ERR_HARDWARE && m.m_dwHardwareErrorCode != 0) {
    char text[kHardwareErrorTextMax] = {};
    GetHardwareErrorText(m.m_dwHardwareErrorCode, text);
    TovDriverCommonCopyText(text, buffer, size);
    return true;
  }
  TovDriverCommonCopyText(kit::ErrorText(code), buffer, size);
  return true;
}

int SDK_DRIVERC::ShowErrorBox(ui::WindowId owner, int32_t result, const char* caption,
                              uint32_t style) {
  char text[kErrorTextSize] = {};
  GetErrorText(result, text, sizeof text);
  const std::string title = caption ? caption : kit::ErrorText(kit::kErrorCaptionText);
  return ui::ShowMessageBox(owner, text, title, style);
}

// No box when the kit cannot answer or when the answer is one of these two values. Other answers
// allow it, 0 included.
bool SDK_DRIVERC::CanShowErrorBox() {
  int32_t answer = 0;
  if (!kit::QueryErrorBoxes(this, &answer)) return false;
  return answer != 0x7FFF && answer != 0x7FFE;
}

// Null when the model has no description record, so the caller must check. Otherwise the caller
// owns the new object.
std::unique_ptr<TovModelInfoC> SDK_DRIVERC::CreateModelInfo() const {
  const SDKModelEntry* record = GetModelDescription();
  if (!record) return nullptr;
  return std::make_unique<TovModelInfoC>(record, ModelId());
}

// ------------------------------------------------------------ text helpers

void SDK_DRIVERC::TrimEndSpaces(char* text) {
  if (!text) return;
  // Works in place from the end: "ab" followed by a space, CR and LF becomes "ab", and a text of
  // blanks alone becomes empty.
  size_t n = std::strlen(text);
  while (n > 0 && IsSpaceOrControl(text[n - 1])) --n;
  text[n] = '\0';
}

void SDK_DRIVERC::TrimLeadingSpaces(char* text) {
  if (!text) return;
  size_t skip = 0;
  while (text[skip] && IsSpaceOrControl(text[skip])) ++skip;
  // The two ranges overlap, so memmove is needed and memcpy would not do. The extra byte carries
  // the closing zero along.
  if (skip) std::memmove(text, text + skip, std::strlen(text + skip) + 1);
}

// Null for a language that is not in the table; otherwise a constant text that must not be freed.
const char* DecimalSeparatorOfLanguage(int language) {
  for (const LanguageSeparator& entry : kDecimalSeparators)
    if (entry.language == language) return entry.separator;
  return nullptr;
}

int SDK_DRIVERC::GetDecimalSeparator() const {
  const char* separator = DecimalSeparatorOfLanguage(kit::CurrentLanguage());
  // Taken as an unsigned byte, so no separator can be mistaken for the -1 that means "unknown".
  // German gives 44, the comma, and English 46, the point.
  return separator && *separator ? static_cast<unsigned char>(*separator) : -1;
}

bool SDK_DRIVERC::ToLocaleDecimal(char* text) const {
  const int separator = GetDecimalSeparator();
  if (!text || separator < 0) return false;
  // Only the first point is changed, so the text should hold a single number: "1.5" becomes "1,5"
  // in German. A text without a point is left as it is and still counts as done; an unlisted
  // language returns false before this.
  if (char* dot = std::strchr(text, '.')) *dot = static_cast<char>(separator);
  return true;
}

bool SDK_DRIVERC::FromLocaleDecimal(char* text) const {
  const int separator = GetDecimalSeparator();
  if (!text || separator < 0) return false;
  // The way back for text the user typed: "1,5" becomes "1.5" in German. Here too only the first
  // separator is replaced, and where the separator is a point the text stays the same.
  if (char* found = std::strchr(text, separator)) *found = '.';
  return true;
}

// ------------------------------------------------------------ colours

bool LoadDialogLibrary(const char* name) {
  // Loaded before the lock is taken, so the lock covers just the exchange. The exchange also drops
  // an earlier library, even when the new one could not be loaded.
  std::unique_ptr<platform::Module> library = LoadSharedLibrary(name);
  DialogLibrary& d = Dialog();
  std::lock_guard lock(d.lock);
  d.module = std::move(library);
  return d.module != nullptr;
}

// After this the colour calls raise PIX_ERR_NOLIBRARY until LoadDialogLibrary is called again. A
// new driver does not bring the library back, because AddDriverInstance loads it once per process.
void FreeDialogLibrary() {
  DialogLibrary& d = Dialog();
  std::lock_guard lock(d.lock);
  d.module.reset();
}

bool DialogLibraryLoaded() {
  DialogLibrary& d = Dialog();
  std::lock_guard lock(d.lock);
  return d.module != nullptr;
}

// Only a missing function throws. A conversion the library refuses comes back as its non-zero
// result, which the caller has to check before using the three values.
int SDK_DRIVERC::CallColorRGBtoHSV(uint32_t color, int* hue, int* saturation, int* value) {
  auto convert = DialogFunction<ColorRGBtoHSVFn>("ColorRGBtoHSV");
  if (!convert) ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOLIBRARY);
  return convert(color, hue, saturation, value);
}

int SDK_DRIVERC::CallColorHSVtoRGB(int hue, int saturation, int value, uint32_t* color) {
  auto convert = DialogFunction<ColorHSVtoRGBFn>("ColorHSVtoRGB");
  if (!convert) ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOLIBRARY);
  return convert(hue, saturation, value, color);
}

// ------------------------------------------------------------ flag record

void SDK_DRIVERC::ClearFlagRecord() { m_pMembers->m_FlagRecord = TwoFlagCounter{}; }

// --- Operation panel: translation of the panel's and the dialogs' texts.
void SDK_DRIVERC::TranslateWindowText(ui::WindowId window, SDK_DRIVERC* driver) {
  const std::string text = ui::GetWindowText(window);
  if (text.empty()) return;
  // Without a driver the kit's own translation is used.
  const std::string translated = driver ? driver->Translate(text) : kit::TranslateText(text);
  // The window is written only when the text really changes, so one without a translation is not
  // set again for nothing.
  if (translated != text) ui::SetWindowText(window, translated);
}

void SDK_DRIVERC::TranslateDialog(ui::WindowId dialog, SDK_DRIVERC* driver) {
  // Checked at each level of the recursion, so a child window that has gone since the list was
  // taken is passed over together with its own children.
  if (!ui::IsWindow(dialog)) return;
  TranslateWindowText(dialog, driver);
  for (ui::WindowId child : ui::GetChildren(dialog)) TranslateDialog(child, driver);
}
// --- end of the operation panel.
