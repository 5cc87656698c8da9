// The root of the virtual scanner object: the driver's callbacks, the
// command lock, the two sense blocks and the switches the exports set.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/TovCdbData.h"
#include "engine/TovSettingIndex.h"
#include "vscan/exports.h"

// Result codes of the library's commands and device calls.
constexpr int kTovSuccess = 0;
constexpr int kTovErrNoCallback = -1;         // no device callback, no process, unlisted code
// kTovErrBadCommand to kTovErrCheckCondition: vscan/exports.h.
constexpr int kTovErrBatchEnded = -5000;

class CTovVSBase {
 public:
  CTovVSBase() = default;
  virtual ~CTovVSBase() = default;
  CTovVSBase(const CTovVSBase&) = delete;
  CTovVSBase& operator=(const CTovVSBase&) = delete;

  // Keeps `length` bytes of the device's sense data as the scanner's block.
  virtual bool SetSenseData(const uint8_t* sense, uint32_t length);

  // The driver-information record as the driver gave it (all zero before).
  const VirtualScanInfo& DriverInformation() const { return m_Info; }
  void CopyDriverInformation(const VirtualScanInfo& info) { m_Info = info; }
  CTovRequestSenseData& RequestSense(TovWho owner) { return m_RequestSense[owner]; }
  // The block's bytes as they are now; the driver may be storing the
  // scanner's block from another thread.
  std::vector<uint8_t> SenseSnapshot(TovWho owner);

  void SetNotifyErrorInfo(TovNotifyErrorCallback callback, void* context);
  TovNotifyErrorCallback NotifyErrorCallback() const { return m_NotifyError; }
  void* NotifyErrorContext() const { return m_NotifyContext; }
  // Tells the driver of an error code, when it asked to be told.
  void NotifyError(int error) const;

  void SetSimulationMode(uint32_t on) { m_SimulationMode = on; }
  uint32_t IsSimulationMode() const { return m_SimulationMode; }

 protected:
  VirtualScanInfo m_Info{};
  // Recursive, as the system's critical section is: a handler may send a
  // command of its own through the same entry.
  std::recursive_mutex m_CommandLock;
  CTovRequestSenseData m_RequestSense[2];
  // Guards m_RequestSense: a command's thread stores the sense data that
  // the driver's next REQUEST SENSE reads.
  std::mutex m_SenseLock;
  TovNotifyErrorCallback m_NotifyError = nullptr;
  void* m_NotifyContext = nullptr;
  uint32_t m_SimulationMode = 0;
};
