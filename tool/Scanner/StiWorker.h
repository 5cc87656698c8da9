// The one thread that makes every Still Image call of the tool, and the two
// reference-counted holders over it: the process's instance and an opened
// device with its sense area.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sti/instance.h"

// Results of the calls, as the system's result words: negative is failure.
using StiHResult = int32_t;
inline constexpr StiHResult kStiOk = 0;
inline constexpr StiHResult kStiFail = static_cast<int32_t>(0x80004005);             // E_FAIL
inline constexpr StiHResult kStiNoFunction = static_cast<int32_t>(0x8002802F);       // TYPE_E_DLLFUNCTIONNOTFOUND
inline constexpr StiHResult kStiCantLoadLibrary = static_cast<int32_t>(0x80029C4A);  // TYPE_E_CANTLOADLIBRARY

// Thread messages of the worker.
inline constexpr uint32_t kStiQuitMessage = 0x8001;
inline constexpr uint32_t kStiRequestMessage = 0x8002;

// The kinds of call a request asks for.
enum StiRequestKind : uint32_t {
  kStiCreateInstance = 0,
  kStiReleaseInstance = 1,
  kStiGetDeviceList = 2,
  kStiGetDeviceInfo = 3,
  kStiCreateDevice = 4,
  kStiGetDeviceValue = 5,
  kStiSetDeviceValue = 6,
  kStiGetLaunchInformation = 7,
  kStiRegisterLaunchApplication = 8,
  kStiUnregisterLaunchApplication = 9,
  kStiRefreshDeviceBus = 10,
  kStiReleaseDevice = 11,
  kStiLockDevice = 12,
  kStiUnlockDevice = 13,
  kStiEscape = 14,
};

// A request: the kind and up to seven arguments in pointer-sized words, in
// the order of the call (numbers, or addresses of the call's records).
struct StiRequest {
  uint32_t kind = 0;
  uintptr_t arg[8] = {};  // arg[1] .. arg[7]; arg[0] unused
};

class CStiThread {
 public:
  CStiThread() = default;
  ~CStiThread() { Stop(); }
  CStiThread(const CStiThread&) = delete;
  CStiThread& operator=(const CStiThread&) = delete;

  bool Start();
  // Runs the request on the worker and waits for its result; the worker
  // takes requests one at a time in the order they were posted.
  StiHResult Call(const StiRequest& request);
  void Stop();
  bool IsRunning() const { return m_thread.joinable(); }
  // How many sense requests the process has sent after failed commands.
  static uint32_t SenseRequestsSent();
  uint32_t ThreadId() const { return m_threadId; }

  // One command through escape 1 in the flat form, on the caller's thread;
  // the sense bytes of a failed command go to `sense` (64 bytes). Answers
  // kStiOk when the device completed it, kStiFail otherwise.
  StiHResult PassThrough(sti::Device* device, const uint8_t* cdb, uint32_t cdbLength, void* data,
                         uint32_t length, uint8_t* sense, bool dataOut);

 private:
  void Run(std::shared_ptr<struct StiStart> start);
  StiHResult Dispatch(const StiRequest& r);

  std::thread m_thread;
  std::atomic<uint32_t> m_threadId{0};
  std::unique_ptr<sti::Instance> m_instance;  // only the worker touches it
};

class CStiDevice;

// The one instance of the process; its worker lives as long as it does.
class CStiInstance {
 public:
  // Creates the instance and its worker on first use; each success takes a
  // reference that Release gives back.
  static StiHResult Acquire(CStiInstance** holder);
  StiHResult Release();
  StiHResult GetDeviceList(std::vector<sti::DeviceInfo>* list);
  StiHResult CreateDevice(const std::string& internalName, CStiDevice** device);
  CStiThread& Worker() { return m_worker; }
  // The holder while one exists (tests).
  static CStiInstance* Current();

 private:
  CStiInstance() = default;
  int32_t m_refs = 0;  // guarded by the process-wide holder lock
  CStiThread m_worker;
};

class CStiDevice {
 public:
  static constexpr uint32_t kSenseAreaSize = 64;
  CStiDevice(std::unique_ptr<sti::Device> device, CStiThread* worker);
  StiHResult Release();
  void AddRef() { m_refs.fetch_add(1); }

  StiHResult Lock(uint32_t timeoutMs);
  StiHResult Unlock();
  StiHResult Escape(uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize, uint32_t* returned);
  // A command and, when it fails, its REQUEST SENSE, with no other command
  // of this holder between them; the failure's sense bytes go to `sense`
  // (when given) before another command can replace them.
  StiHResult Exec(const uint8_t* cdb, uint32_t cdbLength, uint8_t* sense = nullptr);
  StiHResult ExecOut(const uint8_t* cdb, uint32_t cdbLength, const void* data, uint32_t length,
                     uint8_t* sense = nullptr);
  StiHResult ExecIn(const uint8_t* cdb, uint32_t cdbLength, void* data, uint32_t length, uint8_t* sense = nullptr);
  StiHResult GetMode(uint32_t* mode);
  StiHResult SetMode(uint32_t mode);
  StiHResult GetStatusWord(uint32_t* status);
  void CopySense(uint8_t* buffer, uint32_t length);

 private:
  ~CStiDevice() = default;
  StiHResult Run(const uint8_t* cdb, uint32_t cdbLength, void* data, uint32_t length, bool dataOut,
                 uint8_t* sense);

  std::atomic<int32_t> m_refs{1};
  std::unique_ptr<sti::Device> m_device;
  CStiThread* m_worker;
  std::mutex m_commandMutex;  // guards m_sense and keeps a command and its sense request together
  uint8_t m_sense[kSenseAreaSize] = {};
};
