// The kit's device classes.
#include "kit/device.h"

#include "kit/pixerr.h"

SDKDevC::~SDKDevC() = default;

void SDKDevC::Close() { SetSimulated(false); }

void SDKDevC::Lock() {
  m_lock.lock();
  if (m_nLockCount == 0) {
    try {
      LockDevice();
    } catch (...) {
      m_lock.unlock();
      throw;
    }
  }
  ++m_nLockCount;
}

void SDKDevC::Unlock() {
  // An unlock without a lock is ignored rather than unbalancing the count.
  if (!m_lock.try_lock()) return;
  if (m_nLockCount == 0) {
    m_lock.unlock();
    return;
  }
  m_lock.unlock();  // the try_lock above
  if (--m_nLockCount == 0) {
    try {
      UnlockDevice();
    } catch (...) {
      m_lock.unlock();
      throw;
    }
  }
  m_lock.unlock();
}

void SDKDevC::Initialise(int32_t value) {
  m_bInitialising = true;
  m_nInitialiseValue = value;
  m_bInitialising = false;
}

bool SDKScsiC::ListFirst(std::string& name, std::string& description) {
  return ListNext(name, description);
}

bool SDKScsiC::ListNext(std::string&, std::string&) { return false; }

void SDKScsiC::Open(const std::string&) { throw int{PIX_ERR_DEVICE_OPEN}; }

void SDKScsiC::Execute(const uint8_t*, uint32_t, void*, uint32_t, uint32_t) {
  throw int{PIX_ERR_DEVICE_OPEN};
}

void SDKScsiC::RequestSense(uint8_t*, uint32_t) { throw int{PIX_ERR_DEVICE_OPEN}; }

void SDKScsiC::CheckStatus(int32_t error, const uint8_t* status) {
  if (error) throw static_cast<int>(error);
  if (status && status[0] != 0) throw int{PIX_ERR_UNKNOWN};
}
