// The Still Image worker thread and its holders.
#include "Scanner/StiWorker.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/sync.h"
#include "platform/thread.h"
#include "sti/device_pages.h"
#include "sti/escape.h"

// Runs every Still Image call on one worker thread and lets other threads wait for the results. A
// caller fills a StiRequest with a kind and pointer-sized arguments, Call posts it in an envelope
// and blocks, and Run hands it to Dispatch and signals the envelope. CStiInstance owns the worker
// and is shared by counted references; CStiDevice sends its locks, escapes and commands through
// that same worker. Devices therefore have to be released before the last instance reference, and
// Start has to return before the first Call.
struct StiStart {
  platform::Event ready;
};

namespace {

// What travels with a request message: the caller waits on `done`.
struct StiEnvelope {
  // Points at the caller's own request, which stays valid because Call does not return before
  // `done` is set.
  const StiRequest* request = nullptr;
  platform::Event done;
  StiHResult result = kStiFail;
};

// Only a missing library keeps a code of its own; all other failures become kStiFail.
StiHResult FromResult(sti::Result r) {
  if (r == sti::Result::LibraryMissing) return kStiCantLoadLibrary;
  return sti::Succeeded(r) ? kStiOk : kStiFail;
}

// The arguments carry no type, so T has to match what the sender stored in that slot; nothing
// checks it.
template <class T>
T* Arg(const StiRequest& r, int i) {
  return reinterpret_cast<T*>(r.arg[i]);
}

// Copies in the machine's own byte order and works at any alignment.
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
uint32_t Get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Reply buffers of 512 data bytes or more are marked before they go out,
// as the minidriver's callers have always done.
constexpr uint32_t kMarkFrom = 512;
constexpr uint8_t kMark = 'b';

// A sense request nested in another command's failure asks no sense itself.
thread_local bool t_inSenseRequest = false;

// Atomic because PassThrough runs on the calling threads, and several of them may count at once.
std::atomic<uint32_t> g_senseRequests{0};

std::mutex g_holderMutex;  // guards g_instance and every CStiInstance::m_refs
CStiInstance* g_instance = nullptr;

}  // namespace

uint32_t CStiThread::SenseRequestsSent() { return g_senseRequests.load(); }

bool CStiThread::Start() {
  // A joinable thread is already running, which makes a second Start harmless.
  if (m_thread.joinable()) return true;
  // Shared ownership keeps the event alive until both the starter and the new thread have finished
  // with it.
  auto start = std::make_shared<StiStart>();
  m_thread = std::thread([this, start] { Run(start); });
  // Without this wait a Call could post before the worker has published its id and created its
  // queue.
  start->ready.Wait(platform::kInfinite);
  return true;
}

void CStiThread::Run(std::shared_ptr<StiStart> start) {
  platform::SetCurrentThreadName("StiWorker");
  // The queue has to exist before the id is published and the starter is released, or an early
  // message could be lost.
  platform::EnsureMessageQueue();
  m_threadId.store(platform::CurrentThreadId());
  start->ready.Set();
  for (;;) {
    platform::ThreadMessage m;
    if (platform::GetThreadMessage(m) != platform::GetResult::Message) break;
    if (m.message == kStiQuitMessage) {
      // The quit message does not leave the loop directly; it makes a later GetThreadMessage
      // report something other than a message, which ends it.
      platform::PostQuitMessage(0);
      continue;
    }
    if (m.message != kStiRequestMessage) continue;
    const auto envelope = m.payload.Get<StiEnvelope>();
    if (!envelope) continue;
    // The result has to be written before the event is set, since the caller reads it as soon as
    // it wakes.
    envelope->result = Dispatch(*envelope->request);
    envelope->done.Set();
  }
  // Nothing outlives the worker that made it.
  m_instance.reset();
}

// Must not be called on the worker thread itself: it would wait for a message that only this
// thread can take from the queue.
StiHResult CStiThread::Call(const StiRequest& request) {
  // The queue shares the envelope, so the event still exists while the worker is inside Set and
  // the caller is already returning.
  auto envelope = std::make_shared<StiEnvelope>();
  envelope->request = &request;
  // A request that could not be posted is never answered, so this returns instead of waiting.
  if (!platform::PostThreadMessage(m_threadId.load(), kStiRequestMessage, 0, 0, envelope)) return kStiFail;
  envelope->done.Wait(platform::kInfinite);
  return envelope->result;
}

void CStiThread::Stop() {
  if (!m_thread.joinable()) return;
  // The worker's queue exists from before Start returned, so the quit
  // message always arrives.
  platform::PostThreadMessage(m_threadId.load(), kStiQuitMessage, 0, 0);
  // Run works on this object's members, so the thread must have ended before the object can go
  // away.
  m_thread.join();
  m_threadId.store(0);
}

StiHResult CStiThread::Dispatch(const StiRequest& r) {
  // One range check covers all kinds that need the instance, so those kinds have to stay
  // consecutive in the enumeration. Slot 1 holds the version or the device; the instance calls
  // start their arguments at slot 2.
  if (r.kind >= kStiGetDeviceList && r.kind <= kStiRefreshDeviceBus && !m_instance) return kStiFail;
  switch (r.kind) {
    case kStiCreateInstance: {
      sti::Result result = sti::Result::Failed;
      m_instance = sti::Instance::Create(static_cast<uint32_t>(r.arg[1]), &result);
      return m_instance ? kStiOk : FromResult(result);
    }
    case kStiReleaseInstance:
      if (!m_instance) return kStiFail;
      m_instance.reset();
      return kStiOk;
    case kStiGetDeviceList: {
      auto* list = Arg<std::vector<sti::DeviceInfo>>(r, 2);
      if (!list) return kStiFail;
      return FromResult(m_instance->GetDeviceList(list));
    }
    case kStiGetDeviceInfo: {
      const char* name = Arg<const char>(r, 2);
      auto* info = Arg<sti::DeviceInfo>(r, 3);
      if (!name || !info) return kStiFail;
      return FromResult(m_instance->GetDeviceInfo(name, info));
    }
    case kStiCreateDevice: {
      const char* name = Arg<const char>(r, 2);
      // The new device goes straight into the caller's unique_ptr, which owns it from then on.
      auto* out = Arg<std::unique_ptr<sti::Device>>(r, 3);
      if (!name || !out) return kStiFail;
      return FromResult(m_instance->CreateDevice(name, sti::CreateMode::StatusAndData, out));
    }
    case kStiGetDeviceValue:
    case kStiSetDeviceValue: {
      const char* name = Arg<const char>(r, 2);
      const char* valueName = Arg<const char>(r, 3);
      auto* value = Arg<sti::DeviceValue>(r, 4);
      if (!name || !valueName || !value) return kStiFail;
      // Both kinds share the argument checks; reading fills *value, setting passes it on.
      return FromResult(r.kind == kStiGetDeviceValue ? m_instance->GetDeviceValue(name, valueName, value)
                                                     : m_instance->SetDeviceValue(name, valueName, *value));
    }
    case kStiGetLaunchInformation: {
      auto* launch = Arg<sti::LaunchInformation>(r, 2);
      return launch ? FromResult(m_instance->GetLaunchInformation(launch)) : kStiFail;
    }
    case kStiRegisterLaunchApplication: {
      const char* name = Arg<const char>(r, 2);
      const char* command = Arg<const char>(r, 3);
      return name && command ? FromResult(m_instance->RegisterLaunchApplication(name, command)) : kStiFail;
    }
    case kStiUnregisterLaunchApplication: {
      const char* name = Arg<const char>(r, 2);
      return name ? FromResult(m_instance->UnregisterLaunchApplication(name)) : kStiFail;
    }
    case kStiRefreshDeviceBus: {
      const char* name = Arg<const char>(r, 2);
      return name ? FromResult(m_instance->RefreshDeviceBus(name)) : kStiFail;
    }
    case kStiReleaseDevice: {
      // This kind takes the address of the owning unique_ptr, while lock, unlock and escape take
      // the plain device pointer. Resetting it here destroys the device on the worker thread and
      // leaves the owner empty.
      auto* device = Arg<std::unique_ptr<sti::Device>>(r, 1);
      if (!device || !*device) return kStiFail;
      device->reset();
      return kStiOk;
    }
    case kStiLockDevice: {
      auto* device = Arg<sti::Device>(r, 1);
      return device ? FromResult(device->LockDevice(static_cast<uint32_t>(r.arg[2]))) : kStiFail;
    }
    case kStiUnlockDevice: {
      auto* device = Arg<sti::Device>(r, 1);
      return device ? FromResult(device->UnLockDevice()) : kStiFail;
    }
    case kStiEscape: {
      auto* device = Arg<sti::Device>(r, 1);
      if (!device) return kStiFail;
      return FromResult(device->Escape(static_cast<uint32_t>(r.arg[2]), Arg<void>(r, 3),
                                       static_cast<uint32_t>(r.arg[4]), Arg<void>(r, 5),
                                       static_cast<uint32_t>(r.arg[6]), Arg<uint32_t>(r, 7)));
    }
    default:
      return kStiFail;
  }
}

// Packs a command into one flat escape request and unpacks the reply. It runs on the caller's
// thread; only the escape itself goes to the worker. `sense`, when given, must have room for
// kSenseAreaSize bytes, because the whole area is cleared.
StiHResult CStiThread::PassThrough(sti::Device* device, const uint8_t* cdb, uint32_t cdbLength, void* data,
                                   uint32_t length, uint8_t* sense, bool dataOut) {
  if (cdbLength > sti::kFlatCdbCapacity || (length > 0 && !data)) return kStiFail;
  const bool dataIn = !dataOut && length > 0 && data;
  const uint32_t direction =
      !data || length == 0 ? sti::kDirectionNone : dataOut ? sti::kDirectionToDevice : sti::kDirectionFromDevice;
  // Only a write of more than 4 bytes gets a buffer sized by its data. All else uses the fixed
  // read size, which must hold the header and up to 4 data bytes for the copy below.
  const size_t requestSize = dataOut && length > 4 ? sti::kFlatHeaderSize + length : sti::kFlatReadInputSize;
  std::vector<uint8_t> request(requestSize, 0);
  Put32(&request[sti::kFlatDirectionOffset], direction);
  std::memcpy(&request[sti::kFlatCdbOffset], cdb, cdbLength);
  request[sti::kFlatCdbLengthOffset] = static_cast<uint8_t>(cdbLength);
  Put32(&request[sti::kFlatDataLengthOffset], length);
  if (dataOut && length) std::memcpy(&request[sti::kFlatHeaderSize], data, length);

  const uint32_t replyData = dataIn ? length : 0;
  // At least 4 bytes follow the reply header, even when the command returns no data.
  std::vector<uint8_t> reply(sti::kReplySize + std::max<uint32_t>(replyData, 4), 0);
  if (replyData >= kMarkFrom) {
    reply[sti::kReplySize] = kMark;
    reply[sti::kReplySize - 1 + replyData] = kMark;
    // Together with the first and last byte, every 512th byte from 256 on is marked: 1024 bytes
    // get marks at 0, 256 and 1023. With 512 or more bytes the subtraction cannot wrap.
    for (uint32_t i = 256; i < replyData - 256; i += 512) reply[sti::kReplySize + i] = kMark;
  }
  uint32_t returned = 0;
  StiRequest r;
  r.kind = kStiEscape;
  r.arg[1] = reinterpret_cast<uintptr_t>(device);
  r.arg[2] = sti::kEscapeCommand;
  r.arg[3] = reinterpret_cast<uintptr_t>(request.data());
  r.arg[4] = static_cast<uint32_t>(request.size());
  r.arg[5] = reinterpret_cast<uintptr_t>(reply.data());
  r.arg[6] = static_cast<uint32_t>(reply.size());
  r.arg[7] = reinterpret_cast<uintptr_t>(&returned);
  Call(r);  // the reply alone says how the command went
  // Copied before the status is looked at, so the caller's buffer is overwritten even when the
  // command fails.
  if (dataIn) std::memcpy(data, &reply[sti::kReplySize], length);
  if (Get32(reply.data()) == sti::kReplyCompleted) return kStiOk;
  // The nested call passes no sense buffer and finds the flag set, so the recursion stops after
  // one level. The flag is per thread and does not suppress sense requests of others.
  if (sense && !t_inSenseRequest) {
    t_inSenseRequest = true;
    g_senseRequests.fetch_add(1);
    std::memset(sense, 0, CStiDevice::kSenseAreaSize);
    // Its result is ignored: the original command has failed either way, and kStiFail is returned
    // below.
    PassThrough(device, sti::kRequestSenseCdb, sizeof sti::kRequestSenseCdb, sense, sti::kSenseDataSize, nullptr,
                false);
    t_inSenseRequest = false;
  }
  return kStiFail;
}

// Each successful call adds one reference and has to be paired with one Release. The first call
// also starts the worker and creates the instance on it; *holder is left alone on failure.
StiHResult CStiInstance::Acquire(CStiInstance** holder) {
  std::lock_guard<std::mutex> lock(g_holderMutex);
  if (!g_instance) {
    // The unique_ptr discards a half-made instance on the early returns; only a complete one
    // reaches g_instance.
    std::unique_ptr<CStiInstance> made(new CStiInstance());
    if (!made->m_worker.Start()) return kStiFail;
    StiRequest r;
    r.kind = kStiCreateInstance;
    r.arg[1] = sti::kInstanceVersion;
    const StiHResult result = made->m_worker.Call(r);
    if (result < 0) return result;
    g_instance = made.release();
  }
  ++g_instance->m_refs;
  *holder = g_instance;
  return kStiOk;
}

StiHResult CStiInstance::Release() {
  std::lock_guard<std::mutex> lock(g_holderMutex);
  if (--m_refs > 0) return kStiOk;
  StiRequest r;
  r.kind = kStiReleaseInstance;
  const StiHResult result = m_worker.Call(r);
  // If the worker refuses, the object stays in g_instance with no references, and the next Acquire
  // takes it up again.
  if (result >= 0) {
    g_instance = nullptr;
    // The worker is a member, so its thread has to be joined before the object is deleted. The
    // mutex held here is global and survives that.
    m_worker.Stop();
    delete this;
  }
  return result;
}

// Adds no reference, so the pointer is good only while some holder keeps its own.
CStiInstance* CStiInstance::Current() {
  std::lock_guard<std::mutex> lock(g_holderMutex);
  return g_instance;
}

StiHResult CStiInstance::GetDeviceList(std::vector<sti::DeviceInfo>* list) {
  StiRequest r;
  r.kind = kStiGetDeviceList;
  // The worker fills the caller's vector directly, which works because Call blocks until it is
  // done.
  r.arg[2] = reinterpret_cast<uintptr_t>(list);
  return m_worker.Call(r);
}

StiHResult CStiInstance::CreateDevice(const std::string& internalName, CStiDevice** device) {
  std::unique_ptr<sti::Device> created;
  StiRequest r;
  r.kind = kStiCreateDevice;
  r.arg[2] = reinterpret_cast<uintptr_t>(internalName.c_str());
  r.arg[3] = reinterpret_cast<uintptr_t>(&created);
  const StiHResult result = m_worker.Call(r);
  // A reported success without a device also counts as failure. *device is not written then, and
  // CSTIIF::Open relies on that to try the next device.
  if (result < 0 || !created) return result < 0 ? result : kStiFail;
  *device = new CStiDevice(std::move(created), &m_worker);
  return kStiOk;
}

// The worker is borrowed, not owned, and has to outlive this object.
CStiDevice::CStiDevice(std::unique_ptr<sti::Device> device, CStiThread* worker)
    : m_device(std::move(device)), m_worker(worker) {}

StiHResult CStiDevice::Release() {
  // fetch_sub returns the count before the decrement, so taking 1 off gives the references that
  // remain.
  if (m_refs.fetch_sub(1) - 1 > 0) return kStiOk;
  StiRequest r;
  r.kind = kStiReleaseDevice;
  r.arg[1] = reinterpret_cast<uintptr_t>(&m_device);
  const StiHResult result = m_worker->Call(r);
  // The object goes away whatever the worker answered, so the caller must drop its pointer even on
  // an error.
  delete this;
  return result;
}

StiHResult CStiDevice::Lock(uint32_t timeoutMs) {
  StiRequest r;
  r.kind = kStiLockDevice;
  r.arg[1] = reinterpret_cast<uintptr_t>(m_device.get());
  r.arg[2] = timeoutMs;
  return m_worker->Call(r);
}

StiHResult CStiDevice::Unlock() {
  StiRequest r;
  r.kind = kStiUnlockDevice;
  r.arg[1] = reinterpret_cast<uintptr_t>(m_device.get());
  return m_worker->Call(r);
}

// Does not take m_commandMutex, so a state or status query can fall between a command and its
// sense request; the worker still runs them one at a time.
StiHResult CStiDevice::Escape(uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize,
                              uint32_t* returned) {
  StiRequest r;
  r.kind = kStiEscape;
  r.arg[1] = reinterpret_cast<uintptr_t>(m_device.get());
  r.arg[2] = code;
  r.arg[3] = reinterpret_cast<uintptr_t>(in);
  r.arg[4] = inSize;
  r.arg[5] = reinterpret_cast<uintptr_t>(out);
  r.arg[6] = outSize;
  r.arg[7] = reinterpret_cast<uintptr_t>(returned);
  return m_worker->Call(r);
}

StiHResult CStiDevice::Run(const uint8_t* cdb, uint32_t cdbLength, void* data, uint32_t length, bool dataOut,
                           uint8_t* sense) {
  // Held over the command, its sense request and the copy, so that another thread's command cannot
  // overwrite m_sense in between.
  std::lock_guard<std::mutex> lock(m_commandMutex);
  const StiHResult result = m_worker->PassThrough(m_device.get(), cdb, cdbLength, data, length, m_sense, dataOut);
  if (result < 0 && sense) std::memcpy(sense, m_sense, sti::kSenseDataSize);
  return result;
}

StiHResult CStiDevice::Exec(const uint8_t* cdb, uint32_t cdbLength, uint8_t* sense) {
  return Run(cdb, cdbLength, nullptr, 0, false, sense);
}

StiHResult CStiDevice::ExecOut(const uint8_t* cdb, uint32_t cdbLength, const void* data, uint32_t length,
                               uint8_t* sense) {
  // The cast only fits the parameter shared by both directions; for outgoing data PassThrough just
  // reads the buffer.
  return Run(cdb, cdbLength, const_cast<void*>(data), length, true, sense);
}

StiHResult CStiDevice::ExecIn(const uint8_t* cdb, uint32_t cdbLength, void* data, uint32_t length, uint8_t* sense) {
  return Run(cdb, cdbLength, data, length, false, sense);
}

StiHResult CStiDevice::GetMode(uint32_t* mode) {
  uint8_t out[4] = {};
  const StiHResult r = Escape(sti::kEscapeGetState, nullptr, 0, out, 4, nullptr);
  // On failure *mode keeps the caller's value, and a null pointer is accepted.
  if (r >= 0 && mode) *mode = Get32(out);
  return r;
}

StiHResult CStiDevice::SetMode(uint32_t mode) {
  uint8_t in[4];
  Put32(in, mode);
  return Escape(sti::kEscapeSetState, in, 4, nullptr, 0, nullptr);
}

StiHResult CStiDevice::GetStatusWord(uint32_t* status) {
  uint8_t out[4] = {};
  const StiHResult r = Escape(sti::kEscapeStatusWord, nullptr, 0, out, 4, nullptr);
  if (r >= 0 && status) *status = Get32(out);
  return r;
}

void CStiDevice::CopySense(uint8_t* buffer, uint32_t length) {
  // Waits for a running command, so the copy never mixes the sense bytes of two commands.
  std::lock_guard<std::mutex> lock(m_commandMutex);
  // A buffer longer than the sense area keeps its own bytes beyond kSenseAreaSize.
  std::memcpy(buffer, m_sense, std::min(length, kSenseAreaSize));
}
