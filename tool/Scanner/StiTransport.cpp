// The transport over Still Image.
#include "Scanner/StiTransport.h"

#include <vector>

#include "Scanner/CmdError.h"
#include "Scanner/StiWorker.h"
#include "sti/device_pages.h"
#include "sti/escape.h"

namespace {
// The longest name the device list's records hold, in bytes.
constexpr size_t kMaxDeviceName = 256;
// The state read when the state escape fails.
constexpr uint32_t kStateUnknown = 2;
}  // namespace

CSTIIF::~CSTIIF() { CSTIIF::Close(); }

// A non-null m_instance means this object already holds its one reference, so repeated calls do
// not add another.
bool CSTIIF::EnsureInstance() {
  if (m_instance) return true;
  return CStiInstance::Acquire(&m_instance) >= 0;
}

void CSTIIF::ReleaseInstance() {
  if (!m_instance) return;
  m_instance->Release();
  // Release may have deleted the shared instance; clearing the pointer also makes a second call
  // harmless.
  m_instance = nullptr;
}

bool CSTIIF::EnsureOpen() { return EnsureInstance() && Open(); }

// Needs m_instance, so the caller runs EnsureInstance first. The outputs are written only when a
// device matches.
bool CSTIIF::FindDevice(std::string* internalName, std::string* accepted) {
  std::vector<sti::DeviceInfo> list;
  if (m_instance->GetDeviceList(&list) < 0 || list.empty()) return false;
  for (const sti::DeviceInfo& device : list) {
    // One name of 256 bytes or more ends the whole search, even if a later device would match.
    if (device.internalName.size() >= kMaxDeviceName || device.localName.size() >= kMaxDeviceName) return false;
    for (int i = 0;; ++i) {
      const std::string name = GetDeviceName(i);
      if (name.empty()) break;
      if (name.compare(0, 4, kStiNamePrefix) != 0) continue;
      const std::string rest = name.substr(4);
      // The accepted name has to be a prefix of the local name, so "STI\ABC" also matches a device
      // called "ABC #2".
      if (device.localName.compare(0, rest.size(), rest) != 0) continue;
      *internalName = device.internalName;
      *accepted = name;
      return true;
    }
  }
  return false;
}

bool CSTIIF::Open() {
  // This transport's own Close on every failure, whatever the scanner routes.
  if (!EnsureInstance()) return false;
  // An open device is kept as it is, with its lock.
  if (m_device) return true;
  std::vector<sti::DeviceInfo> list;
  if (m_instance->GetDeviceList(&list) < 0 || list.empty()) {
    CSTIIF::Close();
    return false;
  }
  // Each device is tried with the first accepted name it matches; the
  // first device that can be created is the one.
  for (const sti::DeviceInfo& device : list) {
    if (device.internalName.size() >= kMaxDeviceName || device.localName.size() >= kMaxDeviceName) {
      CSTIIF::Close();
      return false;
    }
    for (int i = 0;; ++i) {
      const std::string name = GetDeviceName(i);
      if (name.empty()) break;
      if (name.compare(0, 4, kStiNamePrefix) != 0) continue;
      const std::string rest = name.substr(4);
      if (device.localName.compare(0, rest.size(), rest) != 0) continue;
      if (m_instance->CreateDevice(device.internalName, &m_device) >= 0) SetDeviceName(name);
      // One attempt per device: if creation failed, m_device is still null and the outer loop goes
      // on to the next device.
      break;
    }
    if (m_device) break;
  }
  // The lock may take up to 60 seconds. If it fails, m_locked is still false, so Close releases
  // the device without unlocking it.
  if (!m_device || m_device->Lock(kStiLockTimeoutMs) < 0) {
    CSTIIF::Close();
    return false;
  }
  m_locked = true;
  uint32_t state = kStateUnknown;
  // A failed state read does not fail Open by itself; only a refused SetMode does.
  if (m_device->GetMode(&state) < 0) state = kStateUnknown;
  if (state == sti::kStateReady && m_device->SetMode(sti::kStateReady) < 0) {
    CSTIIF::Close();
    return false;
  }
  return true;
}

// The order matters: unlocking and releasing the device are requests to the worker thread owned by
// the instance, so the instance reference has to go last.
void CSTIIF::Close() {
  if (m_device) {
    if (m_locked) m_device->Unlock();
    m_locked = false;
    m_device->Release();
    m_device = nullptr;
  }
  ReleaseInstance();
}

void CSTIIF::Rescan() {
  CSTIIF::Close();
  // The result is dropped; IsOpen tells whether a device was found again.
  CSTIIF::Open();
}

uint32_t CSTIIF::GetStatus() {
  uint32_t status = 0;
  // A status of 0 can therefore also mean that there is no device or that the query failed.
  if (!m_device || m_device->GetStatusWord(&status) < 0) return 0;
  return status;
}

void CSTIIF::ThrowNoDevice() {
  // A command without an open device fails like one the device refused,
  // without sense data.
  throw new CCmdError(nullptr, 0);
}

int CSTIIF::ExecIn(const CCDB& cdb, void* data, uint32_t length) {
  if (!m_device) ThrowNoDevice();
  // Filled by the device when the command fails, and then carried by the thrown error, which the
  // catcher has to delete.
  uint8_t sense[sti::kSenseDataSize] = {};
  if (m_device->ExecIn(cdb.GetData(), cdb.GetSize(), data, length, sense) < 0)
    throw new CCmdError(sense, sti::kSenseDataSize);
  return 0;
}

int CSTIIF::ExecOut(const CCDB& cdb, const void* data, uint32_t length) {
  if (!m_device) ThrowNoDevice();
  uint8_t sense[sti::kSenseDataSize] = {};
  if (m_device->ExecOut(cdb.GetData(), cdb.GetSize(), data, length, sense) < 0)
    throw new CCmdError(sense, sti::kSenseDataSize);
  return 0;
}

int CSTIIF::Exec(const CCDB& cdb) {
  if (!m_device) ThrowNoDevice();
  uint8_t sense[sti::kSenseDataSize] = {};
  if (m_device->Exec(cdb.GetData(), cdb.GetSize(), sense) < 0) throw new CCmdError(sense, sti::kSenseDataSize);
  return 0;
}

// Does not open the device; being listed under an accepted name is enough. On success the instance
// reference is kept for a following Open, on failure Close gives it back.
bool CSTIIF::IsDevicePresent() {
  if (m_device) return true;
  std::string internalName, accepted;
  if (!EnsureInstance() || !FindDevice(&internalName, &accepted)) {
    CSTIIF::Close();
    return false;
  }
  return true;
}
