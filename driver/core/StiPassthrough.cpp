// The Still Image transport of the driver and its worker.
#include "core/StiPassthrough.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <utility>

#include "core/ScopeExit.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "model/CommandBlock.h"
#include "model/SenseData.h"
#include "platform/clock.h"
#include "platform/keystate.h"
#include "platform/sync.h"

namespace {

// The reply status the transport sets after its own REQUEST SENSE.
constexpr uint32_t kStatusSenseRead = 4;
// Caps each copy into or out of the sense area of m_reply, so a larger length asked for by a
// caller cannot run past the reply.
constexpr uint32_t kMaxSense = sti::kReplySenseSize;
// One round of the caller's wait, not a limit: Run keeps waiting in rounds until the operation has
// ended.
constexpr uint32_t kHandOverPollMs = 100;
constexpr uint32_t kOwnerIdleWaitMs = 500;
// Offset of the first inner mark, and also the stretch before the buffer's end in which the loop
// sets none.
constexpr size_t kMarkStart = 256;
constexpr size_t kStiPassthroughMarkStep = 512;
constexpr size_t kSuffixLength = 4;
// Ends exactly after szProductRevision: eight single bytes, then 8 + 16 + 4. It is both the
// allocation length in the command and the length Probe reads, and the two must agree.
constexpr uint8_t kInquiryLength = 36;

// The six-byte REQUEST SENSE command: 1 + 1 + 2 + 1 + 1. The enumerators and the table list the
// fields in the same order; AutomaticRequestSense sets Length alone.
struct SenseCdbFields {
  enum Field : int {
    OpCode,
    Lun,
    reserved_982,
    Length,
    ControlLink,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Byte(OpCode, "OpCode", kOpRequestSense), field::Byte(Lun, "Lun"),
      field::Array(reserved_982, "reserved_982", 2),  field::Byte(Length, "Length"),
      field::Byte(ControlLink, "ControlLink"),        field::End(),
  };
};

// The six-byte INQUIRY command. Probe sends it without setting a field, so the opcode and the
// allocation length come from this table.
struct InquiryCdbFields {
  enum Field : int {
    ucOpCode,
    ucEVPD,
    ucPageCode,
    reserved_618,
    ucAllocationLength,
    reserved_620,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Byte(ucOpCode, "ucOpCode", 0x12),
      field::Byte(ucEVPD, "ucEVPD"),
      field::Byte(ucPageCode, "ucPageCode"),
      field::Array(reserved_618, "reserved_618", 1),
      field::Byte(ucAllocationLength, "ucAllocationLength", kInquiryLength),
      field::Array(reserved_620, "reserved_620", 1),
      field::End(),
  };
};

// The INQUIRY answer as a block of 111 bytes. Probe reads the first 36 of them, so reserved_634
// lies beyond what the device is asked for.
struct InquiryDataFields {
  enum Field : int {
    ucDeviceType,
    reserved_625,
    ucVersion,
    ucDataFormat,
    ucExtraLength,
    reserved_629,
    ucMisc,
    szVendorId,
    szProductId,
    szProductRevision,
    reserved_634,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Byte(ucDeviceType, "ucDeviceType"),
      field::Array(reserved_625, "reserved_625", 1),
      field::Byte(ucVersion, "ucVersion"),
      field::Byte(ucDataFormat, "ucDataFormat"),
      field::Byte(ucExtraLength, "ucExtraLength"),
      field::Array(reserved_629, "reserved_629", 2),
      field::Byte(ucMisc, "ucMisc"),
      field::Array(szVendorId, "szVendorId", 8),
      field::Array(szProductId, "szProductId", 16),
      field::Array(szProductRevision, "szProductRevision", 4),
      field::Array(reserved_634, "reserved_634", 75),
      field::End(),
  };
};

// Set while the transport's own REQUEST SENSE runs, so that its failure
// does not ask for sense again.
std::atomic<bool> g_senseRunning{false};

// Test switches of the worker.
std::atomic<bool> g_forceOwnerThread{false};
// Guards g_escapeFunction: a test swaps it while worker threads call it.
std::mutex g_escapeFunctionLock;
// When empty, escapes go to the opened device itself.
ScsiIoTypeSTI::EscapeFunction g_escapeFunction;

// Least significant byte first, whatever the alignment of p: 0x00000104 is stored as 04 01 00 00.
// The records and replies are read back the same way by Get32.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The sizes are compared first because std::equal takes its length from `a` alone and would read
// past a shorter `b`. The casts keep characters above 127 from reaching tolower as negative
// values, which it does not accept.
bool StiPassthroughEqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() &&
         StiPassthroughEqualNoCase(text.substr(0, prefix.size()), prefix);
}

// The part of a connection name after the prefix: the internal name's last
// four characters, nothing when it is shorter.
std::string NameSuffix(const std::string& internalName) {
  // The size check comes first because the unsigned subtraction would wrap for a shorter name and
  // substr would throw. A name of 10 characters gives those from offset 6 on.
  return internalName.size() < kSuffixLength
             ? std::string()
             : internalName.substr(internalName.size() - kSuffixLength);
}

}  // namespace

// Marks the first and last byte and, in a longer buffer, some between. With 2000 bytes the marks
// lie at 0, 256, 768, 1280 and 1999; with 200 bytes only at 0 and 199.
void MarkEscapeBuffer(uint8_t* buffer, size_t length) {
  if (!buffer || length == 0) return;
  buffer[0] = kEscapeBufferMark;
  buffer[length - 1] = kEscapeBufferMark;
  // The test against kMarkStart comes before the subtraction, which would wrap for a short buffer
  // and let the loop write far past its end.
  for (size_t i = kMarkStart; length > kMarkStart && i < length - kMarkStart;
       i += kStiPassthroughMarkStep)
    buffer[i] = kEscapeBufferMark;
}

// The top three bits of an opcode give its group: 0x12 is group 0 with 6 bytes, 0x28 group 1 with
// 10, 0xA8 group 5 with 12. A 0 means that the length cannot be told from the opcode, and Execute
// refuses such a command.
uint32_t CdbLengthOfOpcode(uint8_t opcode) {
  static constexpr uint32_t kByGroup[8] = {6, 10, 10, 0, 0, 12, 6, 10};
  return kByGroup[opcode >> 5];
}

// ---------------------------------------------------------------------------
// The worker.

// The owner thread's hand-over: one caller at a time posts an operation,
// wakes the thread and polls for its end.
struct ScsiIoTypeSTI::Owner {
  // Held by the caller for the whole hand-over: one posted operation (and
  // its failure) at a time.
  std::mutex gate;
  // Set by Run once `posted` is filled, and by the destructor once `quit` is set; the owner thread
  // waits on it.
  platform::Event request{false, false};
  // Set when the operation has ended, with or without a failure. Run resets it before each
  // request, so that an earlier signal cannot end the new wait.
  platform::Event done{false, false};
  // Refers to variables on the caller's stack, so it is valid only while that caller waits in Run.
  std::function<void()> posted;
  // Carries an exception from the owner thread to the caller, where Run throws it again.
  std::exception_ptr failure;
  std::atomic<bool> quit{false};
};

// The escape records of the commands. A command holds `lock` while it
// fills, sends and reads them (commands can come from the page loop and the
// scan thread at once); each record only grows, and every command marks it
// again, so bytes the device leaves unwritten are an earlier command's or a
// mark, never taken for this command's data by the transport.
struct ScsiIoTypeSTI::Buffers {
  struct Record {
    std::unique_ptr<uint8_t[]> bytes;
    size_t capacity = 0;

    // At least `size` bytes; the contents are not kept.
    uint8_t* Reserve(size_t size) {
      if (size > capacity) {
        bytes.reset();
        bytes.reset(new uint8_t[size]);
        capacity = size;
      }
      return bytes.get();
    }
  };

  std::mutex lock;
  Record in;   // guarded by lock
  Record out;  // guarded by lock
};

// The constructor asks this to decide whether the worker gets an owner thread, so a later change
// of the switch gives no thread to a worker that already exists.
bool ScsiIoTypeSTI::RunsUnderEmulation() { return g_forceOwnerThread.load(); }

void ScsiIoTypeSTI::ForceOwnerThread(bool on) { g_forceOwnerThread = on; }

// An empty function gives the escapes back to the device. A call that has already copied the
// former function still finishes with it.
void ScsiIoTypeSTI::SetEscapeFunction(EscapeFunction function) {
  std::lock_guard<std::mutex> guard(g_escapeFunctionLock);
  g_escapeFunction = std::move(function);
}

// Takes the device list once, for the worker's whole life; a device that appears later is found
// only by a new worker. With an owner thread the listing already runs there, so the hand-over must
// be up before the first Run.
ScsiIoTypeSTI::ScsiIoTypeSTI() : m_buffers(std::make_unique<Buffers>()) {
  if (RunsUnderEmulation()) {
    // Must exist before the thread starts, since OwnerLoop uses it at once.
    m_owner = std::make_unique<Owner>();
    m_ownerThread = std::thread([this] { OwnerLoop(); });
  }
  Run([this] {
    m_devices = sti::ListDevices();
    // Started by the event service for one device: that device only.
    if (std::optional<std::string> launch = sti::LaunchDevice()) {
      // If the launching device is not in the list, the full list stays.
      for (const sti::DeviceInfo& info : m_devices) {
        if (info.internalName == *launch) {
          // `info` refers into m_devices, so it is copied before the swap, and the loop must end
          // right after it because its iterators now belong to the other vector.
          std::vector<sti::DeviceInfo> only{info};
          m_devices.swap(only);
          break;
        }
      }
    }
    return 0;
  });
}

// The device is closed first, while the owner thread can still run the operation. `quit` is set
// before the request, because the loop looks at it only after being woken.
ScsiIoTypeSTI::~ScsiIoTypeSTI() {
  CloseDevice();
  if (m_ownerThread.joinable()) {
    m_owner->quit = true;
    m_owner->request.Set();
    m_ownerThread.join();
  }
}

// Runs one posted operation per request. A wait that times out just starts again without looking
// at `quit`, so ending the thread takes a request as well.
void ScsiIoTypeSTI::OwnerLoop() {
  SetTraceThreadName("STIOWNER");
  for (;;) {
    if (!m_owner->request.Wait(platform::ScaledDelay(kOwnerIdleWaitMs))) continue;
    if (m_owner->quit) break;
    m_owner->failure = nullptr;
    try {
      m_owner->posted();
    } catch (...) {
      // An exception leaving the thread function would end the process, so it is kept for the
      // caller.
      m_owner->failure = std::current_exception();
    }
    m_owner->done.Set();
  }
  ClearTraceThreadName();
  m_owner->done.Set();
}

// Runs the operation on the owner thread if there is one, otherwise directly, and returns its
// result or throws its exception. The device operations of this class go through here, so callers
// need not know which thread does the work.
int ScsiIoTypeSTI::Run(const std::function<int()>& operation) {
  // An operation already on the owner thread runs in place: posting it would make the thread wait
  // for itself.
  if (!m_ownerThread.joinable() || std::this_thread::get_id() == m_ownerThread.get_id())
    return operation();
  std::lock_guard<std::mutex> gate(m_owner->gate);
  int result = 0;
  m_owner->posted = [&] { result = operation(); };
  m_owner->done.Reset();
  m_owner->request.Set();
  // There is no way out before the operation ends, since it writes to `result` and reads
  // `operation` on this stack.
  while (!m_owner->done.Wait(platform::ScaledDelay(kHandOverPollMs))) {
  }
  m_owner->posted = nullptr;
  // The exception keeps its type, so OpenSti can still catch the int code thrown under Open. The
  // exchange leaves no failure behind for the next caller.
  if (m_owner->failure) std::rethrow_exception(std::exchange(m_owner->failure, nullptr));
  return result;
}

// The single way to the device's escapes; its callers come through Run. Without an open device it
// fails and leaves `returned` as it was, which Command reads as 0 bytes.
sti::Result ScsiIoTypeSTI::Escape(uint32_t code, void* in, uint32_t inLength, void* out,
                                  uint32_t outLength, uint32_t* returned) {
  m_lastCallThread = std::this_thread::get_id();
  if (!m_device) return sti::Result::Failed;
  EscapeFunction function;
  {
    // Only the copy is made under the lock; the escape itself may take long and must not hold up
    // another worker or a swap.
    std::lock_guard<std::mutex> guard(g_escapeFunctionLock);
    function = g_escapeFunction;
  }
  if (function) return function(*m_device, code, in, inLength, out, outLength, returned);
  return m_device->Escape(code, in, inLength, out, outLength, returned);
}

// Only notes the name; the device changes at the next Open.
void ScsiIoTypeSTI::Select(const std::string& internalName) { m_selected = internalName; }

// Opens the selected device, or keeps the current one if it already has that name. An empty
// selection closes the current device and returns false.
bool ScsiIoTypeSTI::Open() {
  return Run([this] {
           // Forgotten even when the device stays open, so the next ReadyState asks it again.
           m_bReadyKnown = false;
           if (m_device && m_openName == m_selected) return 1;
           ReleaseDevice();
           if (m_selected.empty()) return 0;
           m_lastCallThread = std::this_thread::get_id();
           m_device = sti::Device::Create(m_selected);
           m_openName = m_device ? m_selected : std::string();
           return m_device ? 1 : 0;
         }) != 0;
}

// Unlocks before the device object goes, and clears the open name so that a later Open cannot take
// the device for still open. Runs inside the operations of Open and CloseDevice.
void ScsiIoTypeSTI::ReleaseDevice() {
  if (m_device && m_bLocked) m_device->UnLockDevice();
  m_bLocked = false;
  m_device.reset();
  m_openName.clear();
}

// The selection survives, so a plain Open afterwards takes the same device back; ReopenStiDevice
// relies on this.
void ScsiIoTypeSTI::CloseDevice() {
  Run([this] {
    ReleaseDevice();
    return 0;
  });
}

// Succeeds without a call when no device is open or the lock is already held. Locks are not
// counted here: after two calls, one Unlock releases the device.
bool ScsiIoTypeSTI::Lock(uint32_t timeoutMs) {
  return Run([this, timeoutMs] {
           if (!m_device || m_bLocked) return 1;
           m_lastCallThread = std::this_thread::get_id();
           m_bLocked = sti::Succeeded(m_device->LockDevice(timeoutMs));
           return m_bLocked ? 1 : 0;
         }) != 0;
}

void ScsiIoTypeSTI::Unlock() {
  Run([this] {
    if (m_device && m_bLocked) m_device->UnLockDevice();
    m_bLocked = false;
    return 0;
  });
}

// Asks the device once after each Open and keeps the answer, a failed escape counting as not
// ready. A state that changes later is not seen until the next Open.
bool ScsiIoTypeSTI::ReadyState() {
  return Run([this] {
           if (!m_device) return 0;
           if (!m_bReadyKnown) {
             // The 4-byte input form: the answer comes back in the input.
             uint8_t value[4] = {};
             m_bReady = sti::Succeeded(Escape(sti::kEscapeGetState, value, sizeof value, nullptr, 0,
                                              nullptr)) &&
                        Get32(value) == sti::kStateReady;
             m_bReadyKnown = true;
           }
           return m_bReady ? 1 : 0;
         }) != 0;
}

// Sends one command as a flat input record and splits the output into the reply and, for a read,
// the data behind it. It reports failure through the reply status and not by a return value, so
// the caller must look at that status.
void ScsiIoTypeSTI::Command(const Request& request) {
  Run([this, &request] {
    // Set before anything can fail: a refused length, a closed device or an answer of the wrong
    // size then all leave the reply pending.
    Put32(request.reply + sti::kReplyStatusOffset, sti::kReplyPending);
    const bool read = request.direction == sti::kDirectionFromDevice;
    constexpr uint64_t kLimit = std::numeric_limits<uint32_t>::max();
    // Computed in 64 bits, because a data length near the 32-bit limit plus the header would wrap
    // to a small buffer size.
    const uint64_t inLength =
        read ? sti::kFlatReadInputSize : uint64_t(sti::kFlatHeaderSize) + request.dataLength;
    const uint64_t outLength =
        read ? uint64_t(sti::kReplySize) + request.dataLength : sti::kFlatOtherOutputSize;
    if (inLength > kLimit || outLength > kLimit) return 0;  // stays pending: a failure

    // Held until the data are copied out, since another command would mark and refill the same
    // records.
    std::lock_guard<std::mutex> buffers(m_buffers->lock);
    uint8_t* in = m_buffers->in.Reserve(inLength);
    uint8_t* out = m_buffers->out.Reserve(outLength);
    // Marked before the fields are filled in; the other way round the marks would overwrite parts
    // of the header and the data.
    MarkEscapeBuffer(in, inLength);
    MarkEscapeBuffer(out, outLength);
    Put32(in + sti::kFlatDirectionOffset, request.direction);
    std::memcpy(in + sti::kFlatCdbOffset, request.cdb, sti::kFlatCdbCapacity);
    in[sti::kFlatCdbLengthOffset] = static_cast<uint8_t>(request.cdbLength);
    in[sti::kFlatCdbLengthOffset + 1] = static_cast<uint8_t>(request.cdbLength >> 8);
    Put32(in + sti::kFlatTimeoutOffset, 0);
    Put32(in + sti::kFlatDataLengthOffset, request.dataLength);
    // The data follow the header, to the end of the input.
    if (!read && request.data && inLength > sti::kFlatHeaderSize)
      std::memcpy(in + sti::kFlatHeaderSize, request.data, inLength - sti::kFlatHeaderSize);

    uint32_t returned = 0;
    const sti::Result result = Escape(sti::kEscapeCommand, in, static_cast<uint32_t>(inLength),
                                      out, static_cast<uint32_t>(outLength), &returned);
    // A read of 36 bytes must return kReplySize + 36. Other commands must return the reply size,
    // whatever the size of their output buffer. Any other count leaves the reply pending.
    const uint64_t expected = read ? outLength : sti::kReplySize;
    if (returned == expected) {
      std::memcpy(request.reply, out, sti::kReplySize);
      // The data of a failed escape are whatever the buffer held. A short
      // READ (a CHECK CONDITION with its residue) hands over the whole
      // length too: the bytes past what the device wrote are stale, and
      // its reader keeps only what the residue says arrived.
      if (read && request.dataLength && request.data && sti::Succeeded(result))
        std::memcpy(request.data, out + sti::kReplySize, request.dataLength);
    }
    // A failed escape never stands for a completed command.
    if (!sti::Succeeded(result) &&
        Get32(request.reply + sti::kReplyStatusOffset) == sti::kReplyCompleted)
      Put32(request.reply + sti::kReplyStatusOffset, sti::kReplyPending);
    return 0;
  });
}

// The result passes through int because that is what Run hands back. The parameters can be
// captured by reference since Run does not return before the escape has ended.
sti::Result ScsiIoTypeSTI::RawEscape(uint32_t code, void* in, uint32_t inLength, void* out,
                                     uint32_t outLength, uint32_t* returned) {
  return static_cast<sti::Result>(
      Run([&] { return static_cast<int>(Escape(code, in, inLength, out, outLength, returned)); }));
}

// ---------------------------------------------------------------------------
// The transport.

SDKSTIPassthroughC::SDKSTIPassthroughC(Hooks hooks) : m_hooks(std::move(hooks)) {}

SDKSTIPassthroughC::~SDKSTIPassthroughC() = default;

// Creating the worker also lists the devices, so the first use after Close sees the devices
// present then.
ScsiIoTypeSTI& SDKSTIPassthroughC::EnsureWorker() {
  if (!m_pWorker) m_pWorker = std::make_unique<ScsiIoTypeSTI>();
  return *m_pWorker;
}

// Without a hook, every device matches.
bool SDKSTIPassthroughC::Matches(const sti::DeviceInfo& info) const {
  return !m_hooks.matchSTI || m_hooks.matchSTI(info);
}

// Puts the listing back to its start. The returned count is that of the worker's devices before
// Matches or a probe drops any, so ListNext may give fewer. An existing worker keeps its old list.
int SDKSTIPassthroughC::StartListing() {
  ScsiIoTypeSTI& worker = EnsureWorker();
  m_nextIndex = 0;
  m_bFirstRequest = true;
  m_bStiListed = m_bProbing = m_bFoundBusy = false;
  m_bAdapterListStarted = m_bAdapterListEnded = false;
  return static_cast<int>(worker.Devices().size());
}

bool SDKSTIPassthroughC::ListFirst(std::string& name, std::string& description) {
  StartListing();
  return ListNext(name, description);
}

// Gives the simulated connection first if both keys are down, then the Still Image devices, and
// the host adapter's devices only if no Still Image device matched. The description stays empty
// for Still Image devices.
bool SDKSTIPassthroughC::ListNext(std::string& name, std::string& description) {
  description.clear();
  if (m_bFirstRequest) {
    m_bFirstRequest = false;
    if (platform::IsKeyDown(platform::Key::Shift) && platform::IsKeyDown(platform::Key::Control)) {
      name = kSimulatedConnection;
      description = kSimulatedDescription;
      return true;
    }
  }
  if (!m_bAdapterListStarted) {
    if (ListSti(name)) return true;
    // Also true when a device matched but failed its probe: the adapter list is not tried then
    // either.
    if (m_bStiListed) return false;
    m_bAdapterListStarted = true;
    if (SDKScsiC::ListFirst(name, description)) return true;
    m_bAdapterListEnded = true;
    return false;
  }
  if (m_bAdapterListEnded) return false;
  if (SDKScsiC::ListNext(name, description)) return true;
  m_bAdapterListEnded = true;
  return false;
}

// Moves m_nextIndex past each device it looks at, so the next call goes on behind the one
// returned. The match is recorded before the probe, which ListNext depends on.
bool SDKSTIPassthroughC::ListSti(std::string& name) {
  ScsiIoTypeSTI& worker = EnsureWorker();
  while (m_nextIndex < worker.Devices().size()) {
    const sti::DeviceInfo info = worker.Devices()[m_nextIndex++];
    if (!Matches(info)) continue;
    m_bStiListed = true;
    worker.Select(info.internalName);
    const std::string connection = kStiPrefix + NameSuffix(info.internalName);
    if (ProbeListed() && !Probe(info, connection)) continue;
    name = connection;
    return true;
  }
  return false;
}

// Opens the device and accepts it if it reports ready or answers an INQUIRY. A failure code or a
// busy device makes it unlisted, and the device is closed again in either case.
bool SDKSTIPassthroughC::Probe(const sti::DeviceInfo& info, const std::string& name) {
  m_bProbing = true;
  m_bFoundBusy = false;
  bool answered = true;
  try {
    Open(name);
    // A busy device was not opened, so there is nothing to ask.
    if (!m_bFoundBusy) {
      SDKDevLockC lock(*this);
      if (!ReadyState()) {
        CommandBlockOf<InquiryCdbFields> cdb("InquiryCDB");
        CommandBlockOf<InquiryDataFields> data("InquiryData");
        Read(cdb.GetBuffer(), static_cast<uint32_t>(cdb.GetTotalSize()), data.GetBuffer(),
             kInquiryLength);
      }
    }
  } catch (int code) {
    TraceFormat("Probe of %s (%s) failed: %d", name.c_str(), info.internalName.c_str(), code);
    answered = false;
  }
  if (m_pWorker) m_pWorker->CloseDevice();
  m_bProbing = false;
  return answered && !m_bFoundBusy;
}

// The name chooses the route: the simulated device, Still Image for names with the prefix, and the
// host adapter for the rest. m_bHostAdapter then steers the later calls to this class or to
// SDKScsiC.
void SDKSTIPassthroughC::Open(const std::string& name) {
  if (StiPassthroughEqualNoCase(name, kSimulatedConnection)) {
    SetSimulated(true);
    return;
  }
  if (StartsWithNoCase(name, kStiPrefix)) {
    m_bHostAdapter = false;
    SetSimulated(false);
    OpenSti(name.substr(std::strlen(kStiPrefix)));
    return;
  }
  m_bHostAdapter = true;
  SetSimulated(false);
  SDKScsiC::Open(name);
}

// Looks up the first matching device whose last four characters equal the suffix, ignoring case.
// No such device gives PIX_ERR_NOTSUPPORTED, one that does not open PIX_ERR_DEVICE_OPEN.
void SDKSTIPassthroughC::OpenSti(const std::string& suffix) {
  ScsiIoTypeSTI& worker = EnsureWorker();
  const sti::DeviceInfo* found = nullptr;
  for (const sti::DeviceInfo& info : worker.Devices()) {
    if (Matches(info) && StiPassthroughEqualNoCase(NameSuffix(info.internalName), suffix)) {
      found = &info;
      break;
    }
  }
  if (!found) ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOTSUPPORTED);
  worker.Select(found->internalName);
  bool open = false;
  try {
    open = worker.Open();
  } catch (int code) {
    // A lock failure means that the device is in use. During a probe this is noted for Probe and
    // not thrown; otherwise it becomes an open error. Other codes pass unchanged.
    if (code != PIX_ERR_DEVICE_LOCK) throw;
    if (m_bProbing) {
      m_bFoundBusy = true;
      return;
    }
    ThrowTraced(__FILE__, __LINE__, PIX_ERR_DEVICE_OPEN);
  }
  if (!open) ThrowTraced(__FILE__, __LINE__, PIX_ERR_DEVICE_OPEN);
}

// Dropping the worker closes the device and discards its list, so Reconnect's later Open searches
// a fresh one. While initialising, the worker is kept.
void SDKSTIPassthroughC::Close() {
  m_bHostAdapter = false;
  if (Initialising()) return;
  m_pWorker.reset();
  SDKScsiC::Close();
}

void SDKSTIPassthroughC::LockDevice() {
  if (m_bHostAdapter || !m_pWorker) return;
  if (!m_pWorker->Lock(LockTimeout())) ThrowTraced(__FILE__, __LINE__, PIX_ERR_DEVICE_LOCK);
}

void SDKSTIPassthroughC::UnlockDevice() {
  if (m_bHostAdapter || !m_pWorker) return;
  m_pWorker->Unlock();
}

// Every command of the Still Image route ends here: it is sent, sense is fetched if it did not
// complete, and the reply status is turned into an exception. Returning normally means the check
// accepted the status.
void SDKSTIPassthroughC::Execute(const uint8_t* cdb, uint32_t cdbLength, void* data,
                                 uint32_t dataLength, uint32_t direction) {
  if (m_bHostAdapter) {
    SDKScsiC::Execute(cdb, cdbLength, data, dataLength, direction);
    return;
  }
  if (!cdb) ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOMEM);
  SDKDevLockC lock(*this);
  if (IsSimulated()) {
    // A simulated read succeeds with zeros; simulated writes and commands without data do nothing.
    if (direction == kDirIn && data && dataLength) std::memset(data, 0, dataLength);
    return;
  }
  // A caller may pass 0 and leave the length to the opcode: 0x12 gives 6.
  if (cdbLength == 0) cdbLength = CdbLengthOfOpcode(cdb[0]);
  // The record carries at most ten CDB bytes: a longer command cannot be
  // sent whole, and a cut one would be another command.
  if (cdbLength == 0 || cdbLength > sti::kFlatCdbCapacity)
    ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOTSUPPORTED);

  ScsiIoTypeSTI::Request request;
  request.direction = direction == kDirIn    ? sti::kDirectionFromDevice
                      : direction == kDirOut ? sti::kDirectionToDevice
                                             : sti::kDirectionNone;
  std::memcpy(request.cdb, cdb, cdbLength);
  request.cdbLength = static_cast<uint16_t>(cdbLength);
  request.data = static_cast<uint8_t*>(data);
  // Without a buffer the length is dropped, so a read does not ask for data that nobody could
  // take.
  request.dataLength = data ? dataLength : 0;
  request.reply = m_reply;
  EnsureWorker().Command(request);

  // The nested REQUEST SENSE comes through Execute too; the flag stops its own failure from
  // starting another one.
  if (Get32(m_reply + sti::kReplyStatusOffset) != sti::kReplyCompleted && !g_senseRunning)
    AutomaticRequestSense();
  // The hook replaces CheckStatus and does not add to it, so it decides alone whether a status is
  // an error.
  if (m_hooks.checkError)
    m_hooks.checkError(0, m_reply);
  else
    CheckStatus(0, m_reply);
}

// Fetches the sense data of the failed command and puts them into m_reply, where RequestSense
// finds them. If the command fails itself, its error goes up in place of the first one and the
// copy is not made.
void SDKSTIPassthroughC::AutomaticRequestSense() {
  g_senseRunning = true;
  // Clears the flag on an exception too; left set, it would stop sense from being fetched for
  // later commands.
  ScopeExit senseDone([] { g_senseRunning = false; });
  const uint32_t length = std::min(SenseLength(), kMaxSense);
  CommandBlockOf<SenseCdbFields> cdb("SenseCDB");
  cdb.Set(SenseCdbFields::Length, length);
  uint8_t sense[kMaxSense] = {};
  Execute(cdb.GetBuffer(), static_cast<uint32_t>(cdb.GetTotalSize()), sense, length, kDirIn);
  // The nested Execute has overwritten m_reply with its own reply, so sense and status are put in
  // afterwards. CheckStatus turns this status into PIX_ERR_CHECK_CONDITION.
  std::memcpy(m_reply + sti::kReplySenseOffset, sense, length);
  Put32(m_reply + sti::kReplyStatusOffset, kStatusSenseRead);
}

// Sends no command here: it copies the sense kept from the last reply. Bytes of a larger buffer
// beyond kMaxSense stay as they were.
void SDKSTIPassthroughC::RequestSense(uint8_t* sense, uint32_t size) {
  if (m_bHostAdapter) {
    SDKScsiC::RequestSense(sense, size);
    return;
  }
  if (!sense) return;
  std::memcpy(sense, m_reply + sti::kReplySenseOffset, std::min(size, kMaxSense));
}

void SDKSTIPassthroughC::RequestSense(SenseData& block) {
  const uint32_t size = static_cast<uint32_t>(block.GetTotalSize());
  if (m_bHostAdapter) {
    SDKScsiC::RequestSense(block.GetBuffer(), size);
    return;
  }
  block.Load(m_reply + sti::kReplySenseOffset, std::min(size, kMaxSense));
}

// Reports by throwing an int code. A given error goes before the status, and a null status counts
// as pending. Values without a case of their own, such as the 4 set after REQUEST SENSE, become
// PIX_ERR_CHECK_CONDITION.
void SDKSTIPassthroughC::CheckStatus(int32_t error, const uint8_t* status) {
  if (m_bHostAdapter) {
    SDKScsiC::CheckStatus(error, status);
    return;
  }
  if (error) throw int{error};
  const uint32_t value = status ? Get32(status) : sti::kReplyPending;
  switch (value) {
    case 1:
    case 3:
    case 0xE0:
    case 0xE4:
    case 0xE6:
      return;
    case 0:
      throw int{PIX_ERR_REPLY_STATUS_0};
    case 2:
      throw int{PIX_ERR_REPLY_STATUS_2};
    case 0x80:
      throw int{PIX_ERR_REPLY_STATUS_80};
    case 0x81:
      throw int{PIX_ERR_REPLY_STATUS_81};
    case 0x82:
      throw int{PIX_ERR_REPLY_STATUS_82};
    default:
      throw int{PIX_ERR_CHECK_CONDITION};
  }
}

// Tells the base class first, then sends the code to the device as a two-byte command, low byte
// first: 0x0102 goes out as 02 01. The initialise code stops at the base class, as do calls
// without a worker or for another route.
void SDKSTIPassthroughC::StatusNotification(uint16_t code) {
  SDKScsiC::StatusNotification(code);
  if (code == kStatusInitialise || m_bHostAdapter || IsSimulated() || !m_pWorker) return;
  SDKDevLockC lock(*this);
  ScsiIoTypeSTI::Request request;
  request.direction = sti::kDirectionNotification;
  request.cdb[0] = static_cast<uint8_t>(code);
  request.cdb[1] = static_cast<uint8_t>(code >> 8);
  request.cdbLength = 2;
  request.reply = m_reply;
  m_pWorker->Command(request);
  CheckStatus(0, m_reply);
}

void SDKSTIPassthroughC::SetLockTimeout(uint32_t ms) { SDKScsiC::SetLockTimeout(ms); }

// The device hears of the value only while it is open, and the result of that escape is not looked
// at; the base class gets the value in any case.
void SDKSTIPassthroughC::SetCommandTimeout(uint32_t value) {
  if (m_pWorker && m_pWorker->IsOpen()) {
    uint8_t in[4];
    Put32(in, value);
    m_pWorker->RawEscape(sti::kEscapeCommandTimeout, in, sizeof in, nullptr, 0);
  }
  SDKScsiC::SetCommandTimeout(value);
}

void SDKSTIPassthroughC::Initialise(int32_t value) {
  StatusNotification(kStatusInitialise);
  SDKScsiC::Initialise(value);
}

void SDKSTIPassthroughC::NoData(const uint8_t* cdb, uint32_t cdbLength) {
  Execute(cdb, cdbLength, nullptr, 0, kDirNone);
}

void SDKSTIPassthroughC::Read(const uint8_t* cdb, uint32_t cdbLength, void* data,
                              uint32_t dataLength) {
  Execute(cdb, cdbLength, data, dataLength, kDirIn);
}

void SDKSTIPassthroughC::Write(const uint8_t* cdb, uint32_t cdbLength, const void* data,
                               uint32_t dataLength) {
  // The transport only reads the data it sends.
  Execute(cdb, cdbLength, const_cast<void*>(data), dataLength, kDirOut);
}

// Fails without a worker and does not create one, so a raw escape never starts a device listing.
sti::Result SDKSTIPassthroughC::RawEscape(uint32_t code, void* in, uint32_t inLength, void* out,
                                          uint32_t outLength) {
  if (!m_pWorker) return sti::Result::Failed;
  return m_pWorker->RawEscape(code, in, inLength, out, outLength);
}

bool SDKSTIPassthroughC::ReadyState() { return m_pWorker && m_pWorker->ReadyState(); }
