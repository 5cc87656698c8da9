// The kit's device classes: one connection to a scanner as a driver sees
// it (listing, open and close, the nested device lock, one command with its
// data, sense and status), and the host-adapter SCSI device.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "kit/pixerr.h"

class SDKDevC {
 public:
  // Directions of Execute.
  static constexpr uint32_t kDirNone = 0;
  static constexpr uint32_t kDirIn = 0x08;
  static constexpr uint32_t kDirOut = 0x10;
  // The status code that the kit records while it initialises a device;
  // it never reaches the device.
  static constexpr uint16_t kStatusInitialise = 14;
  // Sense bytes the kit asks for by default.
  static constexpr uint32_t kDefaultSenseLength = 18;
  static constexpr uint32_t kDefaultLockTimeoutMs = 1000;

  SDKDevC() = default;
  virtual ~SDKDevC();
  SDKDevC(const SDKDevC&) = delete;
  SDKDevC& operator=(const SDKDevC&) = delete;

  // Connection names: ListFirst starts over; both answer false at the end.
  // The description is empty unless the connection has one.
  virtual bool ListFirst(std::string& name, std::string& description) = 0;
  virtual bool ListNext(std::string& name, std::string& description) = 0;

  // Throws the device's code when the connection cannot be opened.
  virtual void Open(const std::string& name) = 0;
  virtual void Close();

  // The device lock, counted: the first Lock takes the device's own lock
  // (LockDevice), the matching last Unlock gives it back. It belongs to the
  // process, not to a thread: the driver's threads share it (one locks a
  // page, another reads it), as they share the device itself.
  void Lock();
  void Unlock();
  int LockCount() const { return m_nLockCount; }

  // One command. `direction` is kDirNone, kDirIn or kDirOut; the data
  // buffer holds dataLength bytes. Throws the device's code on failure.
  virtual void Execute(const uint8_t* cdb, uint32_t cdbLength, void* data, uint32_t dataLength,
                       uint32_t direction) = 0;
  // The sense bytes of the last failed command, at most `size`.
  virtual void RequestSense(uint8_t* sense, uint32_t size) = 0;
  // Returns when error and status stand for success, throws otherwise.
  virtual void CheckStatus(int32_t error, const uint8_t* status) = 0;

  // Records a status code of the connection (see the devices for what
  // else they do with it).
  virtual void StatusNotification(uint16_t code) { m_wStatusCode = code; }
  uint16_t StatusCode() const { return m_wStatusCode; }

  virtual void SetLockTimeout(uint32_t ms) { m_dwLockTimeout = ms; }
  uint32_t LockTimeout() const { return m_dwLockTimeout; }
  virtual void SetCommandTimeout(uint32_t value) { m_dwCommandTimeout = value; }
  uint32_t CommandTimeout() const { return m_dwCommandTimeout; }

  // The kit's initialisation of the device with a value; Initialising()
  // holds while it runs.
  virtual void Initialise(int32_t value);
  bool Initialising() const { return m_bInitialising; }
  int32_t InitialiseValue() const { return m_nInitialiseValue; }

  // The simulated connection: no command reaches a device.
  bool IsSimulated() const { return m_bSimulated; }
  void SetSimulated(bool on) { m_bSimulated = on; }
  // Whether listed devices are probed before they are offered (default on).
  bool ProbeListed() const { return m_bProbeListed; }
  void SetProbeListed(bool on) { m_bProbeListed = on; }

  uint32_t SenseLength() const { return m_dwSenseLength; }
  void SetSenseLength(uint32_t length) { m_dwSenseLength = length; }
  // Largest transfer of one command through the host adapter (0: none).
  uint32_t MaxTransfer() const { return m_dwMaxTransfer; }

 protected:
  // The device's own lock and unlock, called for the outermost level.
  virtual void LockDevice() {}
  virtual void UnlockDevice() {}

  uint32_t m_dwMaxTransfer = 0;

 private:
  // Held for the whole of Lock and Unlock: the count and the device's own
  // lock change together. The count is read without it (LockCount).
  std::mutex m_lock;
  std::atomic<int> m_nLockCount{0};
  uint16_t m_wStatusCode = 0;
  uint32_t m_dwLockTimeout = kDefaultLockTimeoutMs;
  uint32_t m_dwCommandTimeout = 0;
  uint32_t m_dwSenseLength = kDefaultSenseLength;
  bool m_bInitialising = false;
  int32_t m_nInitialiseValue = 0;
  bool m_bSimulated = false;
  bool m_bProbeListed = true;
};

// Holds the device lock for a scope.
class SDKDevLockC {
 public:
  explicit SDKDevLockC(SDKDevC& device) : m_device(device) { m_device.Lock(); }
  ~SDKDevLockC() { m_device.Unlock(); }
  SDKDevLockC(const SDKDevLockC&) = delete;
  SDKDevLockC& operator=(const SDKDevLockC&) = delete;

 private:
  SDKDevC& m_device;
};

// The host-adapter SCSI device. This machine has no host adapter: the
// list is empty, and opening or using a connection fails with
// PIX_ERR_DEVICE_OPEN.
class SDKScsiC : public SDKDevC {
 public:
  bool ListFirst(std::string& name, std::string& description) override;
  bool ListNext(std::string& name, std::string& description) override;
  void Open(const std::string& name) override;
  void Execute(const uint8_t* cdb, uint32_t cdbLength, void* data, uint32_t dataLength,
               uint32_t direction) override;
  void RequestSense(uint8_t* sense, uint32_t size) override;
  // A non-zero error is thrown as it is; a SCSI status byte other than 0
  // (good) throws PIX_ERR_UNKNOWN.
  void CheckStatus(int32_t error, const uint8_t* status) override;
};
