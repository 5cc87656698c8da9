// An open device: its lock and the minidriver's escape calls.
#include "sti/sti.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/clock.h"
#include "platform/folders.h"
#include "sti/aspi.h"
#include "units.h"

namespace fs = std::filesystem;

namespace sti {
namespace {

// Runs an emulated device behind a lock and a set of escape codes. Both ways of opening look the
// device up in the configured list and end in Open, which gathers a lock file, a state file and a
// unit, then loads the configured settings into the unit's emulator. Escape answers state and
// timeout codes itself and passes command records to Impl::Command, which checks them before
// RunOnEmulator executes the CDB and fetches sense data. The lock and the ready state are shared
// between processes through the run folder. Inside a process, lockMutex guards the lock's owner
// and depth, while the unit's mutex guards the emulator and the kept sense data.
constexpr uint32_t kWaitForever = 0xFFFFFFFF;
// How often a waiting LockDevice looks at the lock again.
constexpr uint32_t kLockPollMs = 20;
constexpr uint8_t kRequestSenseOpcode = 0x03;
constexpr size_t kRequestSenseAllocationByte = 4;

// Builds the word byte by byte, low byte first, so the buffer needs no alignment and the host's
// byte order does not matter: 78 56 34 12 gives 0x12345678. It reads four bytes unchecked, so the
// caller must have tested the length.
uint32_t Get32(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

uint16_t Get16(const uint8_t* b) { return uint16_t(b[0] | b[1] << 8); }

// The inverse of Get32, with the same byte order; it writes four bytes, so the caller must have
// made sure of the room.
void Put32(void* p, uint32_t v) {
  auto* b = static_cast<uint8_t*>(p);
  for (int i = 0; i < 4; ++i) b[i] = uint8_t(v >> (8 * i));
}

}  // namespace

// The ready state lives in the run folder, so that every process that
// opens the device sees what the last one set, as it would on the device.
// Not file-local, as Device::Impl, a type every unit may name, holds one.
class StateFile {
 public:
  explicit StateFile(fs::path path) : path_(std::move(path)) {}

  // A state file that is missing, unreadable or shorter than four bytes counts as not ready, so a
  // device whose state was not yet set needs no special case.
  uint32_t Read() const {
    std::ifstream in(path_, std::ios::binary);
    uint8_t b[4] = {};
    if (!in.read(reinterpret_cast<char*>(b), sizeof b)) return kStateNotReady;
    return Get32(b);
  }

  bool Write(uint32_t value) const {
    // A name of its own per writer, made exclusively, then moved over the
    // state at once: a reader sees the old value or the new one.
    static std::atomic<uint32_t> serial{0};
    // The process id separates processes and the serial separates writes within one: the third
    // write by process 4711 to "x.state" goes through "x.state.new.4711.2". The temporary file
    // stays in the same folder because a rename replaces its target atomically only within one
    // file system.
    const fs::path temp = path_.string() + ".new." + std::to_string(getpid()) + "." +
                          std::to_string(serial++);
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    uint8_t b[4];
    Put32(b, value);
    // A short write counts as a failure, so that a truncated word is not moved over the good
    // state.
    const bool written = write(fd, b, sizeof b) == ssize_t(sizeof b);
    close(fd);
    std::error_code ec;
    if (written) fs::rename(temp, path_, ec);
    // The old state is still in place on this path. The removal reuses ec, but its own outcome is
    // not looked at.
    if (!written || ec) {
      fs::remove(temp, ec);
      return false;
    }
    return true;
  }

 private:
  fs::path path_;
};

// What one open Device owns. The unit may be shared with other opens, whereas lockFd belongs to
// this object and is closed by the destructor.
struct Device::Impl {
  DeviceInfo info;
  std::shared_ptr<units::Unit> unit;
  StateFile state;
  int lockFd = -1;

  // The lock as this object holds it; guarded by lockMutex.
  std::mutex lockMutex;
  // Meaningful only while depth is above zero; UnLockDevice resets it when the last level is given
  // back.
  std::thread::id owner;
  // How many times the owner has locked without unlocking; the file lock is held exactly while
  // this is above zero.
  int depth = 0;

  CreateMode mode = CreateMode::StatusAndData;
  // Atomic because Escape stores it without taking a mutex, while another thread may be reading it
  // through CommandTimeout.
  std::atomic<uint32_t> commandTimeout{0};
  std::atomic<uint16_t> lastNotification{0};

  Impl(DeviceInfo i, std::shared_ptr<units::Unit> u, fs::path statePath, int fd)
      : info(std::move(i)), unit(std::move(u)), state(std::move(statePath)), lockFd(fd) {}
  ~Impl() {
    if (lockFd >= 0) close(lockFd);  // lets go of a lock still held
    units::Release(unit);
  }

  bool Removed() const { return units::IsRemoved(info.internalName); }

  // One attempt; Timeout when someone else holds the lock.
  Result TryLock() {
    std::lock_guard<std::mutex> guard(lockMutex);
    const auto self = std::this_thread::get_id();
    // A file lock belongs to the open file, not to a thread, so a second flock on the same
    // descriptor would succeed for any thread. Owner and depth therefore decide first: the owner
    // goes one level deeper and another thread is told to wait.
    if (depth > 0) {
      if (owner != self) return Result::Timeout;
      ++depth;
      return Result::Ok;
    }
    // Nonblocking, because lockMutex is held here and a blocking call would also stall
    // UnLockDevice. Another Device object for the same name has its own open file, so it competes
    // here even within one process. An interrupted call is reported as Timeout, which makes
    // LockDevice try again instead of giving up.
    if (flock(lockFd, LOCK_EX | LOCK_NB) != 0)
      return errno == EWOULDBLOCK || errno == EINTR ? Result::Timeout : Result::Failed;
    owner = self;
    depth = 1;
    return Result::Ok;
  }

  Result Command(uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength,
                 uint32_t* returned);
  // Executes one checked CDB under the unit's mutex and fills in status and sense data. It reports
  // a restart through the flag instead of acting on it, since the mutex is still held.
  Result RunOnEmulator(const uint8_t* cdb, size_t cdbLength, devsim::Direction direction,
                       uint8_t* data, uint32_t dataLength, uint8_t* reply, bool* restarted);
};

std::unique_ptr<Device> Device::Create(std::string_view internalName, Result* result) {
  return Create(internalName, CreateMode::StatusAndData, result);
}

// Rejects an unknown mode before the device list is read, so a bad mode gives InvalidArgument even
// for a name that does not exist. The result pointer may be null throughout.
std::unique_ptr<Device> Device::Create(std::string_view internalName, CreateMode mode,
                                       Result* result) {
  auto fail = [&](Result r) -> std::unique_ptr<Device> {
    if (result) *result = r;
    return nullptr;
  };
  if (mode != CreateMode::Status && mode != CreateMode::Data && mode != CreateMode::StatusAndData)
    return fail(Result::InvalidArgument);
  std::optional<DeviceInfo> info = FindConfigured(internalName);
  // A device on the ASPI bus is not a Still Image device.
  if (!info || info->aspi) return fail(Result::NoDevice);
  return Open(std::move(*info), mode, result);
}

// Goes by bus position instead of name. The listing does not filter out removed devices, so one
// that is configured but gone reaches Open and gives Disconnected, not NoDevice.
std::unique_ptr<Device> OpenAspiDevice(AspiAddress at, Result* result) {
  for (DeviceInfo& info : ListAspiDevices())
    if (info.aspi == at) return Device::Open(std::move(info), CreateMode::StatusAndData, result);
  if (result) *result = Result::NoDevice;
  return nullptr;
}

// Acquires the lock file and then the unit, so a failure at the unit has to close the descriptor
// by hand; from the construction of Impl onwards its destructor does both. Opening does not take
// the lock, it just prepares the descriptor LockDevice will use.
std::unique_ptr<Device> Device::Open(DeviceInfo info, CreateMode mode, Result* result) {
  auto fail = [&](Result r) -> std::unique_ptr<Device> {
    if (result) *result = r;
    return nullptr;
  };
  if (units::IsRemoved(info.internalName)) return fail(Result::Disconnected);
  // An empty path means there is no run folder. Going on would create the lock and state files
  // relative to the current directory.
  const fs::path run = platform::FolderPath(platform::Folder::Run);
  if (run.empty()) return fail(Result::Failed);
  const std::string stem = units::FileStem(info.internalName);
  const fs::path lockPath = run / (stem + ".lock");
  // The lock sits on the open file, so the contents do not matter and an existing file is reused.
  // O_CLOEXEC keeps the descriptor out of programs this process starts, which would otherwise
  // prolong the lock.
  const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(Result::Failed);
  std::string error;
  std::shared_ptr<units::Unit> unit = units::Acquire(info.internalName, &error);
  if (!unit) {
    close(fd);
    return fail(Result::Disconnected);
  }
  // The settings are applied at each open, so an edited configuration takes effect with the next
  // one. If the unit is already open elsewhere, that holder sees the change too.
  devsim::Device& emulator = *unit->emulator;
  emulator.SetFeederSource(info.feeder.string());
  emulator.SetFeederPlacement(info.placement);
  emulator.SetJamAtSheet(info.jamAtSheet);
  emulator.SetDoubleFeedAtSheet(info.doubleFeedAtSheet, info.doubleFeedCatch);
  emulator.SetStopAtSheet(info.stopAtSheet);
  emulator.SetFirmwareRevision(info.firmwareGiven ? info.firmware : std::string());
  emulator.SetFlashFailAt(info.flashFailAt);
  emulator.SetNewFileAtSheet(info.newFileAtSheet);
  emulator.SetRefills(info.refills);
  emulator.SetNewFileWithRefill(info.newFileWithRefill);
  emulator.SetHardwareFault(info.hardwareFault);
  emulator.SetRegistrationError(info.registrationErrorMm);
  emulator.SetDocumentSensorDirt(info.documentSensorDirt);
  emulator.SetFrontEnd(info.frontEnd);
  for (const auto& [fault, lamp] : info.lampFaults) emulator.InjectFault(fault, lamp);
  emulator.SetOperatorSteps(info.operatorSteps);
  emulator.SetUssCondition(info.uss);
  emulator.SetImprinter(info.imprinter);
  emulator.SetPowerUpProgram(info.bootProgram ? devsim::Program::Boot : devsim::Program::Normal);
  emulator.SetUnits(info.units ? *info.units : devsim::ModelUnits());
  // The info is moved away here, so whatever reads it has to come before this line.
  auto impl = std::make_unique<Impl>(std::move(info), std::move(unit), run / (stem + ".state"), fd);
  impl->mode = mode;
  if (result) *result = Result::Ok;
  return std::unique_ptr<Device>(new Device(std::move(impl)));
}

Device::Device(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Device::~Device() = default;

const DeviceInfo& Device::Info() const { return impl_->info; }
CreateMode Device::Mode() const { return impl_->mode; }
uint32_t Device::CommandTimeout() const { return impl_->commandTimeout; }
uint16_t Device::LastNotification() const { return impl_->lastNotification; }
devsim::Device& Device::Emulator() { return *impl_->unit->emulator; }

// Polls, since waiting inside flock could notice neither a removal nor the timeout. The lock is
// tried before the time is checked, so a timeout of zero still makes one attempt. Any result but
// Timeout, success or failure, ends the loop at once.
Result Device::LockDevice(uint32_t timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const uint32_t wait = platform::ScaledDelay(timeoutMs);
  const auto start = Clock::now();
  for (;;) {
    if (impl_->Removed()) return Result::Disconnected;
    const Result r = impl_->TryLock();
    if (r != Result::Timeout) return r;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    if (wait != kWaitForever && waited.count() >= wait) return Result::Timeout;
    auto pause = std::chrono::milliseconds(platform::ScaledDelay(kLockPollMs));
    // Shortens the last pause so that the wait does not overrun: with a wait of 50 ms and a poll
    // of 20 ms after scaling, the pauses are about 20, 20 and 10. The check above has made sure
    // that the remainder is positive.
    if (wait != kWaitForever) pause = std::min(pause, std::chrono::milliseconds(wait) - waited);
    std::this_thread::sleep_for(pause);
  }
}

// Must be called by the thread that locked; another thread gets NotLocked, just as when nothing is
// locked.
Result Device::UnLockDevice() {
  std::lock_guard<std::mutex> guard(impl_->lockMutex);
  if (impl_->depth == 0 || impl_->owner != std::this_thread::get_id()) return Result::NotLocked;
  // Nested locks need as many unlocks: after two LockDevice calls the first unlock takes depth
  // from 2 to 1 and keeps the file lock, and the second releases it.
  if (--impl_->depth == 0) {
    flock(impl_->lockFd, LOCK_UN);
    impl_->owner = std::thread::id();
  }
  return Result::Ok;
}

Result Device::Escape(uint32_t code, void* in, uint32_t inLength, void* out, uint32_t outLength,
                      uint32_t* returned) {
  uint32_t unused = 0;
  // Lets the rest of the function count without testing for null. It starts at zero, so the early
  // failures report no bytes.
  uint32_t& count = returned ? *returned : unused;
  count = 0;
  if ((inLength > 0 && in == nullptr) || (outLength > 0 && out == nullptr))
    return Result::InvalidArgument;

  // A device opened for status may not send commands. The reply is still set to pending, so a
  // caller that looks only at the buffer does not find an old success there.
  if (code == kEscapeCommand && impl_->mode == CreateMode::Status) {
    if (outLength >= 4) Put32(out, kReplyPending);
    return Result::AccessDenied;
  }
  if (code == kEscapeCommand)
    return impl_->Command(static_cast<uint8_t*>(in), inLength, static_cast<uint8_t*>(out),
                          outLength, &count);

  // A value answer goes to the output, else into the caller's input word.
  auto answer = [&](uint32_t value) {
    if (outLength > 0) {
      if (outLength < 4) return Result::BufferTooSmall;
      Put32(out, value);
      count = 4;
      return Result::Ok;
    }
    // Reached when there is no output buffer. An input length of zero is accepted and four bytes
    // are written all the same, so the pointer must address a whole word. The returned count stays
    // zero on this path.
    if (in == nullptr) return Result::InvalidArgument;
    if (inLength > 0 && inLength < 4) return Result::BufferTooSmall;
    Put32(in, value);
    return Result::Ok;
  };

  switch (code) {
    case kEscapeGetState:
    case kEscapeStatusWord: {
      if (impl_->Removed()) return Result::Disconnected;
      const uint32_t state = impl_->state.Read();
      if (code == kEscapeGetState) return answer(state);
      uint32_t word = kStatusConnected;
      if (state == kStateReady) word |= kStatusReady;
      {
        // Depth is this object's own count, so the locked bit tells of a lock taken through this
        // Device, not of one held by another process.
        std::lock_guard<std::mutex> guard(impl_->lockMutex);
        if (impl_->depth > 0) word |= kStatusLocked;
      }
      return answer(word);
    }
    case kEscapeSetState: {
      if (inLength > 0 && inLength < 4) return Result::BufferTooSmall;
      // With no input length the value travels in the pointer itself.
      const uint32_t value = inLength == 0 ? uint32_t(reinterpret_cast<uintptr_t>(in)) : Get32(in);
      if (impl_->Removed()) return Result::Disconnected;
      return impl_->state.Write(value) ? Result::Ok : Result::Failed;
    }
    case kEscapeCommandTimeout:
      if (in == nullptr) return Result::InvalidArgument;
      if (inLength < 4) return Result::BufferTooSmall;
      if (impl_->Removed()) return Result::Disconnected;
      impl_->commandTimeout = Get32(in);
      return Result::Ok;
    default:
      return Result::UnknownCode;
  }
}

Result Device::Impl::Command(uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength,
                             uint32_t* returned) {
  // The status goes back to pending before anything else, so that no
  // failure below can leave the previous command's success in the reply.
  if (outLength >= 4) Put32(out, kReplyPending);
  if (in == nullptr || out == nullptr) return Result::InvalidArgument;
  if (inLength < kFlatHeaderSize || outLength < kReplySize) return Result::BufferTooSmall;
  // Cleared up front, so that sense bytes from an earlier command do not remain when this one
  // succeeds or yields none.
  std::memset(out + kReplySenseOffset, 0, kReplySenseSize);

  const uint32_t direction = Get32(in + kFlatDirectionOffset);
  const uint8_t* cdb = in + kFlatCdbOffset;
  const uint16_t cdbLength = Get16(in + kFlatCdbLengthOffset);
  const uint32_t dataLength = Get32(in + kFlatDataLengthOffset);
  auto invalid = [&] {
    Put32(out, kReplyInvalidRequest);
    *returned = kReplySize;
    return Result::InvalidArgument;
  };
  // The record has room for ten CDB bytes; a longer length would make the
  // device read the fields that follow as command bytes.
  if (cdbLength == 0 || cdbLength > kFlatCdbCapacity) return invalid();

  uint8_t* data = nullptr;
  devsim::Direction dataDirection = devsim::Direction::None;
  uint32_t length = 0;
  // The byte count reported from here on: the reply header, plus the full requested data length
  // when reading. It is handed out before the removal check, so a Disconnected answer carries it
  // as well.
  uint32_t answered = kReplySize;
  switch (direction) {
    case kDirectionNone:
      break;
    case kDirectionFromDevice:
      // Added in 64 bits because a data length near 0xFFFFFFFF would wrap in 32 and pass the test.
      // Once it has passed, the 32-bit sum above cannot overflow, being no larger than outLength.
      if (outLength < uint64_t(kReplySize) + dataLength) return Result::BufferTooSmall;
      data = out + kReplySize;
      dataDirection = devsim::Direction::FromDevice;
      length = dataLength;
      answered = kReplySize + dataLength;
      break;
    case kDirectionToDevice:
      if (inLength < uint64_t(kFlatHeaderSize) + dataLength) return Result::BufferTooSmall;
      data = in + kFlatHeaderSize;
      dataDirection = devsim::Direction::ToDevice;
      length = dataLength;
      break;
    case kDirectionNotification:
      // The notification code is read from the first two CDB bytes, low byte first.
      if (cdbLength < 2) return invalid();
      break;
    default:
      return invalid();
  }

  *returned = answered;
  if (Removed()) {
    Put32(out, kReplyNoDevice);
    return Result::Disconnected;
  }
  // Handled here without reaching the emulator, so a notification neither waits for the unit's
  // mutex nor uses up kept sense data.
  if (direction == kDirectionNotification) {
    lastNotification = Get16(cdb);
    Put32(out, kReplyCompleted);
    return Result::Ok;
  }
  bool restarted = false;
  const Result r = RunOnEmulator(cdb, cdbLength, dataDirection, data, length, out, &restarted);
  // Outside the unit's lock: the restart raises the removal event.
  if (restarted) units::BeginRestart(info);
  return r;
}

Result Device::Impl::RunOnEmulator(const uint8_t* cdb, size_t cdbLength,
                                   devsim::Direction direction, uint8_t* data,
                                   uint32_t dataLength, uint8_t* reply, bool* restarted) {
  units::Unit& u = *unit;
  std::lock_guard<std::mutex> guard(u.mutex);
  std::vector<uint8_t> kept;
  // Takes the kept sense data out whatever the command is, so they last for just the next command
  // on this unit. If that is not a sense request, they are dropped.
  kept.swap(u.keptSense);
  if (cdb[0] == kRequestSenseOpcode && !kept.empty() && cdbLength > kRequestSenseAllocationByte) {
    // The device already gave these sense data away with the failed
    // command's reply; hand them over again rather than "no sense".
    const size_t n = std::min<size_t>({kept.size(), dataLength, cdb[kRequestSenseAllocationByte]});
    // Copies the least of what is kept, what the caller has room for and what the CDB asks for: 18
    // bytes kept, a buffer of 32 and an allocation byte of 8 give 8. At zero the data pointer may
    // be null, hence the test.
    if (n > 0) std::memcpy(data, kept.data(), n);
    Put32(reply, kReplyCompleted);
    return Result::Ok;
  }

  const devsim::Result r = u.emulator->Execute(cdb, cdbLength, direction, data, dataLength);
  *restarted = u.emulator->TakeRestart().has_value();
  switch (r.status) {
    case devsim::Status::Good:
      Put32(reply, kReplyCompleted);
      return Result::Ok;
    case devsim::Status::Disconnected:
      Put32(reply, kReplyNoDevice);
      return Result::Disconnected;
    case devsim::Status::CheckCondition: {
      // Fetches the sense data at once, under the same mutex, so that no other command can come
      // between the failure and its explanation.
      uint8_t senseCdb[6] = {kRequestSenseOpcode, 0, 0, 0, uint8_t(kReplySenseSize), 0};
      uint8_t sense[kReplySenseSize] = {};
      const devsim::Result s = u.emulator->Execute(senseCdb, sizeof senseCdb,
                                                   devsim::Direction::FromDevice, sense,
                                                   sizeof sense);
      // A copy goes into the reply and another is kept for a caller that sends its own sense
      // request next. If the fetch fails, the reply keeps the zeros Command put there.
      if (s.status == devsim::Status::Good) {
        std::memcpy(reply + kReplySenseOffset, sense, s.transferred);
        u.keptSense.assign(sense, sense + s.transferred);
      }
      // The call itself worked, so the result is Ok; the command's failure shows in the reply
      // status, which callers have to check separately.
      Put32(reply, kReplyError);
      return Result::Ok;
    }
    default:  // busy: the command was not taken, no sense data
      Put32(reply, kReplyError);
      return Result::Ok;
  }
}

}  // namespace sti
