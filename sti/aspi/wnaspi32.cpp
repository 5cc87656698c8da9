// WNASPI32: the ASPI library over the emulated devices that devices.conf
// puts on the bus. Commands complete on the library's own thread, which
// ends when the library is unloaded.
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sync.h"
#include "platform/thread.h"
#include "sti/aspi.h"

// Answers ASPI requests for emulated devices. SendASPI32Command reads the current device list and
// dispatches on the command: inquiry and rescan finish in the call, while an execute request is
// checked, marked pending and queued on the Bus. The Bus thread takes requests one by one, opens
// or reuses the device, translates the command into a flat request for Device::Escape, and
// publishes the outcome in the caller's own structure. The remaining exports hand out aligned
// buffers and convert between bus positions and device numbers.
#define WNASPI32_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace sti;
using namespace sti::aspi;

constexpr uint8_t kAdapterScsiId = 7;
constexpr size_t kTargetCountByte = 3;
constexpr size_t kBufferAlignment = 4096;
// Execute copies the command into a fixed field of the flat request; this keeps the longest
// accepted command within it.
static_assert(kLongestCdb <= kFlatCdbCapacity);
constexpr uint32_t kBusOfPath = 0x00FF0000;  // the bus byte of a path: one bus per adapter
constexpr uint32_t kLunOfPath = 0xFF;

// Adapters are numbered without gaps: as many as the highest one in use.
uint8_t AdapterCount(const std::vector<DeviceInfo>& devices) {
  uint8_t count = 0;
  for (const DeviceInfo& d : devices)
    if (d.aspi && d.aspi->adapter + 1 > count) count = uint8_t(d.aspi->adapter + 1);
  return count;
}

// Pads with zeros; a text that fills the field is cut and has no terminator.
void CopyText(uint8_t* field, size_t size, const char* text) {
  std::memset(field, 0, size);
  std::memcpy(field, text, std::min(size, std::strlen(text)));
}

// The lowest byte comes first, whatever the host's byte order: 01 02 00 00 gives 513. Put32 is the
// inverse.
uint32_t Get32(const uint8_t* b) {
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void Put32(uint8_t* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = uint8_t(v >> (8 * i));
}

// The bus: a queue of pending requests and the thread that completes them.
class Bus {
 public:
  Bus() = default;
  ~Bus() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      // Set under the mutex so that Run cannot miss it between testing its condition and going to
      // sleep. The join then comes before any member is destroyed.
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // Keeps the pointer and copies nothing, so the request and its data buffer must stay valid until
  // a final status appears. The first request starts the thread, which blocks on the mutex until
  // the request is in the queue.
  void Queue(ExecScsiRequest* request) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    queue_.push_back(request);
    wake_.notify_all();
  }

 private:
  // Every request queued is completed, also when the library is unloading.
  void Run() {
    platform::SetCurrentThreadName("aspi");
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      // Tests the queue, not stop_: after a stop the loop goes on until the queue is empty.
      if (queue_.empty()) return;
      ExecScsiRequest* request = queue_.front();
      queue_.pop_front();
      // The device call runs without the lock, so callers can queue further requests meanwhile.
      lock.unlock();
      Execute(*request);
      lock.lock();
    }
  }

  // The device at a position, kept open while devices.conf names the same
  // device there; null with the reason when there is none now.
  Device* DeviceAt(AspiAddress at, Result* result) {
    const std::filesystem::path conf = DevicesConfPath();
    std::string name;
    for (const DeviceInfo& info : ListAspiDevices())
      if (info.aspi == at) name = info.internalName;
    const auto key = std::make_pair(at.adapter, at.target);
    auto it = open_.find(key);
    // A cached device is dropped when its position is now empty, has another device, or the
    // configuration path itself has changed. The old device is closed before a new one is opened
    // in its place.
    if (it != open_.end() && (name.empty() || it->second.conf != conf ||
                              it->second.internalName != name)) {
      open_.erase(it);
      it = open_.end();
    }
    if (name.empty()) {
      *result = Result::NoDevice;
      return nullptr;
    }
    if (it == open_.end()) {
      std::unique_ptr<Device> device = OpenAspiDevice(at, result);
      // A failed open is not remembered, so the next request for this position tries again.
      if (!device) return nullptr;
      it = open_.emplace(key, Opened{conf, name, std::move(device)}).first;
    }
    *result = Result::Ok;
    return it->second.device.get();
  }

  // Runs one request from lookup to final status. Each path ends in exactly one call of finish,
  // since a request left pending would keep its caller waiting.
  void Execute(ExecScsiRequest& r) {
    // Read before the status goes out: a caller that polls the status may
    // free the request as soon as it sees it.
    const bool notify = (r.flags & kFlagEventNotify) != 0;
    platform::Event* completion = r.event;
    auto finish = [&](uint8_t status, uint8_t adapterStatus, uint8_t targetStatus) {
      r.adapterStatus = adapterStatus;
      r.targetStatus = targetStatus;
      // Stored last and with release order: a caller that reads the final status with acquire
      // order also sees the other status fields, the data and the sense bytes. Nothing after this
      // line touches r.
      std::atomic_ref<uint8_t>(r.status).store(status, std::memory_order_release);
      if (notify && completion != nullptr) completion->Set();
    };

    Result opened = Result::Failed;
    Device* device = DeviceAt({r.adapter, r.target}, &opened);
    if (device == nullptr)
      return opened == Result::NoDevice ? finish(kStatusNoDevice, 0, 0)
                                        : finish(kStatusError, kAdapterSelectionTimeout, 0);

    const bool in = (r.flags & kFlagDataIn) != 0;
    const bool out = (r.flags & kFlagDataOut) != 0;
    // Without a direction flag the caller's dataLength is ignored.
    const uint32_t length = in || out ? r.dataLength : 0;
    const uint32_t direction = in ? kDirectionFromDevice : out ? kDirectionToDevice : kDirectionNone;
    std::vector<uint8_t> request(kFlatHeaderSize, 0);
    Put32(&request[kFlatDirectionOffset], direction);
    std::memcpy(&request[kFlatCdbOffset], r.cdb, r.cdbLength);
    request[kFlatCdbLengthOffset] = r.cdbLength;
    Put32(&request[kFlatDataLengthOffset], length);
    std::vector<uint8_t> reply;
    if (in) {
      request.resize(kFlatReadInputSize, 0);
      // A read sends a request of fixed size and needs reply space for the leading part plus the
      // data. Otherwise the data, if any, follows the request header and the reply has a fixed
      // size.
      reply.assign(kReplySize + size_t(length), 0);
    } else {
      const auto* data = static_cast<const uint8_t*>(r.data);
      if (out) request.insert(request.end(), data, data + length);
      reply.assign(kFlatOtherOutputSize, 0);
    }
    uint32_t returned = 0;
    device->Escape(kEscapeCommand, request.data(), uint32_t(request.size()), reply.data(),
                   uint32_t(reply.size()), &returned);
    // The first four bytes of the reply decide the outcome.
    switch (Get32(reply.data())) {
      case kReplyCompleted:
        // SendExecute lets a null data pointer through when the length is 0, and memcpy must not
        // be given one.
        if (in && length > 0) std::memcpy(r.data, reply.data() + kReplySize, length);
        return finish(kStatusCompleted, 0, 0);
      case kReplyError: {
        // The smallest of what the caller asked for, what its field holds and what the reply
        // carries.
        const size_t n = std::min<size_t>({r.senseLength, sizeof r.sense, kReplySenseSize});
        std::memcpy(r.sense, reply.data() + kReplySenseOffset, n);
        return finish(kStatusError, 0, kTargetCheckCondition);
      }
      case kReplyNoDevice:
        return finish(kStatusError, kAdapterSelectionTimeout, 0);
      default:
        return finish(kStatusInvalidRequest, 0, 0);
    }
  }

  // An open device with the configuration path and name it was opened under, which DeviceAt
  // compares with the current ones.
  struct Opened {
    std::filesystem::path conf;
    std::string internalName;
    std::unique_ptr<Device> device;
  };

  std::mutex mutex_;  // guards queue_, stop_ and the start of thread_
  std::condition_variable wake_;
  std::deque<ExecScsiRequest*> queue_;
  bool stop_ = false;
  std::thread thread_;
  // Only the completion thread touches these.
  std::map<std::pair<uint8_t, uint8_t>, Opened> open_;
};

// Constructed at the first execute request. Its destructor completes what is still queued and
// joins the thread.
Bus& TheBus() {
  static Bus bus;
  return bus;
}

// Refusals are written to the request and returned at once; they never reach the queue and set no
// event.
uint8_t SendExecute(ExecScsiRequest& r, uint8_t adapters) {
  if (r.adapter >= adapters) return r.status = kStatusInvalidAdapter;
  const bool in = (r.flags & kFlagDataIn) != 0;
  const bool out = (r.flags & kFlagDataOut) != 0;
  // Rejects both directions at once, a command that is empty or too long for the flat request, and
  // a transfer of data without a buffer.
  if ((in && out) || r.cdbLength == 0 || r.cdbLength > kLongestCdb ||
      ((in || out) && r.dataLength > 0 && r.data == nullptr))
    return r.status = kStatusInvalidRequest;
  if (r.lun != 0 || r.target >= kAspiTargets) return r.status = kStatusNoDevice;
  // Must precede Queue: the other thread may finish the request before Queue returns, and a later
  // write would overwrite the final status.
  r.status = kStatusPending;
  r.adapterStatus = 0;
  r.targetStatus = 0;
  TheBus().Queue(&r);
  // Returns the constant instead of r.status, because the request may already be completed and
  // freed.
  return kStatusPending;
}

uint8_t AdapterInquiry(HostAdapterInquiry& r, uint8_t adapters) {
  if (r.adapter >= adapters) return r.status = kStatusInvalidAdapter;
  r.adapterCount = adapters;
  r.adapterTarget = kAdapterScsiId;
  CopyText(r.managerId, sizeof r.managerId, "VX ASPI MANAGER");
  CopyText(r.adapterId, sizeof r.adapterId, "VX EMULATED BUS");
  std::memset(r.unique, 0, sizeof r.unique);
  r.unique[kTargetCountByte] = sti::kAspiTargets + 1;
  return r.status = kStatusCompleted;
}

}  // namespace

// The status sits in bits 8 to 15 and the adapter count in the low byte, so a result without
// adapters has a count of 0.
WNASPI32_EXPORT uint32_t GetASPI32SupportInfo() {
  const uint8_t adapters = AdapterCount(ListAspiDevices());
  if (adapters == 0) return uint32_t(kStatusNoAdapters) << 8;
  return uint32_t(kStatusCompleted) << 8 | adapters;
}

// The return value repeats the status stored in the request. For an execute command that is
// usually pending, and the caller must then watch the status or the event.
WNASPI32_EXPORT uint32_t SendASPI32Command(void* request) {
  if (request == nullptr) return kStatusInvalidRequest;
  // Every request begins with the same four bytes: command, status, adapter.
  auto* header = static_cast<RescanBus*>(request);
  const uint8_t adapters = AdapterCount(ListAspiDevices());
  switch (header->command) {
    case kCommandHostAdapterInquiry:
      return AdapterInquiry(*static_cast<HostAdapterInquiry*>(request), adapters);
    case kCommandExecute:
      return SendExecute(*static_cast<ExecScsiRequest*>(request), adapters);
    case kCommandRescanBus:
      // The list is read afresh at every request: there is nothing to find anew.
      return header->status = header->adapter < adapters ? kStatusCompleted : kStatusInvalidAdapter;
    default:
      return header->status = kStatusInvalidCommand;
  }
}

WNASPI32_EXPORT int GetASPI32Buffer(Buffer* buffer) {
  if (buffer == nullptr || buffer->size == 0 || buffer->size > kLargestBuffer) return 0;
  // Rounds up to a multiple of the alignment, as aligned_alloc expects: 5000 becomes 8192.
  // Widening to size_t first keeps the addition from overflowing 32 bits.
  const size_t rounded = (size_t(buffer->size) + kBufferAlignment - 1) / kBufferAlignment *
                         kBufferAlignment;
  auto* p = static_cast<uint8_t*>(std::aligned_alloc(kBufferAlignment, rounded));
  if (p == nullptr) return 0;
  if (buffer->zeroFill) std::memset(p, 0, rounded);
  buffer->buffer = p;
  return 1;
}

WNASPI32_EXPORT int FreeASPI32Buffer(Buffer* buffer) {
  if (buffer == nullptr || buffer->buffer == nullptr) return 0;
  std::free(buffer->buffer);
  // With the pointer cleared, a second call on the same structure returns 0 instead of freeing
  // twice.
  buffer->buffer = nullptr;
  return 1;
}

// Works in both directions: a devNode of 0 asks for the number of the device at path, any other
// value for the path of that device. Numbers are positions in the current list, so they may shift
// when the configuration changes.
WNASPI32_EXPORT int TranslateASPI32Address(uint32_t* path, uint32_t* devNode) {
  if (path == nullptr || devNode == nullptr) return 0;
  const std::vector<DeviceInfo> devices = ListAspiDevices();
  if (*devNode == 0) {
    if ((*path & (kBusOfPath | kLunOfPath)) != 0) return 0;
    // The top byte is the adapter and the second lowest the target: 0x01000300 means adapter 1,
    // target 3. The bus and unit bytes must be 0.
    const AspiAddress at{uint8_t(*path >> 24), uint8_t(*path >> 8)};
    for (size_t i = 0; i < devices.size(); ++i)
      if (devices[i].aspi == at) {
        *devNode = uint32_t(i + 1);
        return 1;
      }
    return 0;
  }
  // Numbers start at 1 because 0 marks the other direction, so the last valid one equals the size
  // of the list.
  if (*devNode > devices.size()) return 0;
  const AspiAddress at = *devices[*devNode - 1].aspi;
  *path = Path(at.adapter, at.target);
  return 1;
}
