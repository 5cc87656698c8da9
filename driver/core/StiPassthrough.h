// The driver's device object: command blocks carried to the scanner's
// minidriver as Still Image escape calls, the simulated connection "None",
// and the host-adapter path of the kit for every other name.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kit/device.h"
#include "sti/sti.h"

class CommandBlock;
class SenseData;

// The connection name prefix of a Still Image device, and the simulated
// connection.
constexpr const char* kStiPrefix = "STI - ";
constexpr const char* kSimulatedConnection = "None";
constexpr const char* kSimulatedDescription = "Simulated Connection";

// Byte put at sparse places of every escape buffer before the device fills
// it, so that a part the device never wrote can be recognised.
constexpr uint8_t kEscapeBufferMark = 0x62;
// Index 0, the last index and every 256 + 512k below length - 256.
void MarkEscapeBuffer(uint8_t* buffer, size_t length);

// The CDB length of an opcode's group; 0 for the groups without one.
uint32_t CdbLengthOfOpcode(uint8_t opcode);

// The Still Image worker: the device list, the open device and its lock,
// the ready state and the escape calls. When the driver runs as a 32-bit
// program under a 64-bit system's emulation, every call runs on a thread of
// the worker's own; a native driver makes them on the caller's thread.
class ScsiIoTypeSTI {
 public:
  // The command request as the transport fills it.
  struct Request {
    uint32_t direction = sti::kDirectionNone;
    uint8_t cdb[sti::kFlatCdbCapacity] = {};
    uint16_t cdbLength = 0;
    uint32_t dataLength = 0;
    uint8_t* data = nullptr;
    uint8_t* reply = nullptr;  // kReplySize bytes
  };

  // How escapes reach the device: a test may put itself in between.
  using EscapeFunction =
      std::function<sti::Result(sti::Device& device, uint32_t code, void* in, uint32_t inLength,
                                void* out, uint32_t outLength, uint32_t* returned)>;

  ScsiIoTypeSTI();
  ~ScsiIoTypeSTI();
  ScsiIoTypeSTI(const ScsiIoTypeSTI&) = delete;
  ScsiIoTypeSTI& operator=(const ScsiIoTypeSTI&) = delete;

  // Whether the process is a 32-bit program under a 64-bit system: never
  // for this native driver, unless a test forces the owner thread on for
  // the workers created afterwards.
  static bool RunsUnderEmulation();
  static void ForceOwnerThread(bool on);
  static void SetEscapeFunction(EscapeFunction function);

  bool HasOwnerThread() const { return m_ownerThread.joinable(); }
  std::thread::id OwnerThreadId() const { return m_ownerThread.get_id(); }
  // The thread that made the last device call.
  std::thread::id LastCallThread() const { return m_lastCallThread.load(); }

  const std::vector<sti::DeviceInfo>& Devices() const { return m_devices; }
  void Select(const std::string& internalName);
  const std::string& Selected() const { return m_selected; }

  // Opens the selected device; false when it stays closed.
  bool Open();
  void CloseDevice();
  bool IsOpen() const { return m_device != nullptr; }
  // True without a device; false when the lock was not had in time.
  bool Lock(uint32_t timeoutMs);
  void Unlock();
  // Escape 2, cached until the next open: whether the device answers 1.
  bool ReadyState();
  // Escape 1 in the flat form. The reply record, and the data of a read,
  // are taken only when the device returns exactly the expected count;
  // otherwise the reply's status stays pending.
  void Command(const Request& request);
  // Any escape on the open device; Result::Failed without one.
  sti::Result RawEscape(uint32_t code, void* in, uint32_t inLength, void* out, uint32_t outLength,
                        uint32_t* returned = nullptr);

 private:
  int Run(const std::function<int()>& operation);
  // Unlocks and releases the open device, on the calling thread.
  void ReleaseDevice();
  void OwnerLoop();
  sti::Result Escape(uint32_t code, void* in, uint32_t inLength, void* out, uint32_t outLength,
                     uint32_t* returned);

  std::vector<sti::DeviceInfo> m_devices;
  std::string m_selected;
  std::string m_openName;
  std::unique_ptr<sti::Device> m_device;
  bool m_bLocked = false;
  bool m_bReadyKnown = false;
  bool m_bReady = false;
  // Without an owner thread the page loop's ready check and the scan
  // thread's commands come from two threads at once.
  std::atomic<std::thread::id> m_lastCallThread;

  struct Owner;
  std::unique_ptr<Owner> m_owner;
  std::thread m_ownerThread;

  // The escape's input and output records, kept from command to command
  // (fresh ones for every READ made page faults a large share of a scan's
  // work); they only grow.
  struct Buffers;
  std::unique_ptr<Buffers> m_buffers;
};

class SDKSTIPassthroughC final : public SDKScsiC {
 public:
  // What the transport asks of the driver it serves: whether a listed
  // device is the driver's (the Still Image device-name match), and the
  // driver's check after every command (error 0 and the reply status),
  // which throws the driver's code for a failed one. Without a check the
  // transport's own status check runs.
  struct Hooks {
    std::function<bool(const sti::DeviceInfo&)> matchSTI;
    std::function<void(int32_t error, const uint8_t* status)> checkError;
  };

  explicit SDKSTIPassthroughC(Hooks hooks = {});
  ~SDKSTIPassthroughC() override;

  // The number of Still Image devices; resets the listing.
  int StartListing();
  bool ListFirst(std::string& name, std::string& description) override;
  bool ListNext(std::string& name, std::string& description) override;
  void Open(const std::string& name) override;
  void Close() override;

  void Execute(const uint8_t* cdb, uint32_t cdbLength, void* data, uint32_t dataLength,
               uint32_t direction) override;
  void RequestSense(uint8_t* sense, uint32_t size) override;
  void RequestSense(SenseData& block);
  void CheckStatus(int32_t error, const uint8_t* status) override;
  void StatusNotification(uint16_t code) override;
  void SetLockTimeout(uint32_t ms) override;
  void SetCommandTimeout(uint32_t value) override;
  void Initialise(int32_t value) override;

  // The executors' three forms; a raw CDB passes length 0.
  void NoData(const uint8_t* cdb, uint32_t cdbLength);
  void Read(const uint8_t* cdb, uint32_t cdbLength, void* data, uint32_t dataLength);
  void Write(const uint8_t* cdb, uint32_t cdbLength, const void* data, uint32_t dataLength);

  sti::Result RawEscape(uint32_t code, void* in, uint32_t inLength, void* out, uint32_t outLength);
  bool ReadyState();

  // Whether a command can go anywhere: a Still Image worker exists or the
  // connection is the simulated one.
  bool IsSetUp() const { return m_pWorker != nullptr || IsSimulated(); }
  bool IsHostAdapter() const { return m_bHostAdapter; }
  ScsiIoTypeSTI* Worker() const { return m_pWorker.get(); }
  // The reply record of the last command.
  const uint8_t* Reply() const { return m_reply; }

 protected:
  void LockDevice() override;
  void UnlockDevice() override;

 private:
  ScsiIoTypeSTI& EnsureWorker();
  bool Matches(const sti::DeviceInfo& info) const;
  void OpenSti(const std::string& suffix);
  bool ListSti(std::string& name);
  bool Probe(const sti::DeviceInfo& info, const std::string& name);
  void AutomaticRequestSense();

  Hooks m_hooks;
  bool m_bHostAdapter = false;
  std::unique_ptr<ScsiIoTypeSTI> m_pWorker;
  uint8_t m_reply[sti::kReplySize] = {};

  // Listing state.
  size_t m_nextIndex = 0;
  bool m_bFirstRequest = true;
  bool m_bStiListed = false;
  bool m_bProbing = false;
  bool m_bFoundBusy = false;
  bool m_bAdapterListStarted = false;
  bool m_bAdapterListEnded = false;
};
