// The kit's device classes.
#include "kit/device.h"

#include "kit/pixerr.h"

SDKDevC::~SDKDevC() = default;

void SDKDevC::Close() { SetSimulated(false); }

// Locks nest: of Lock, Lock, Unlock, Unlock only the first and last reach the device. The mutex
// stays held during LockDevice, so an override must not call Lock or Unlock on the same object.
void SDKDevC::Lock() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_nLockCount == 0) LockDevice();  // a refused lock leaves nothing held
  ++m_nLockCount;
}

void SDKDevC::Unlock() {
  std::lock_guard<std::mutex> guard(m_lock);
  // An unlock without a lock is ignored rather than unbalancing the count.
  if (m_nLockCount == 0) return;
  if (--m_nLockCount == 0) UnlockDevice();
}

void SDKDevC::Initialise(int32_t value) {
  m_bInitialising = true;
  m_nInitialiseValue = value;
  m_bInitialising = false;
}

bool SDKScsiC::ListFirst(std::string& name, std::string& description) {
  return ListNext(name, description);
}

// The base class lists no devices and leaves both strings untouched.
bool SDKScsiC::ListNext(std::string&, std::string&) { return false; }

void SDKScsiC::Open(const std::string&) { throw int{PIX_ERR_DEVICE_OPEN}; }

void SDKScsiC::Execute(const uint8_t*, uint32_t, void*, uint32_t, uint32_t) {
  throw int{PIX_ERR_DEVICE_OPEN};
}

void SDKScsiC::RequestSense(uint8_t*, uint32_t) { throw int{PIX_ERR_DEVICE_OPEN}; }

// A nonzero error wins over the status; of the status only the first byte counts, and it may be
// null.
void SDKScsiC::CheckStatus(int32_t error, const uint8_t* status) {
  if (error) throw int{error};
  if (status && status[0] != 0) throw int{PIX_ERR_UNKNOWN};
}
