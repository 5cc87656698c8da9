// The root of the virtual scanner object.
#include "engine/TovVSBase.h"

// Stores under the same lock SenseSnapshot takes, so a reader cannot catch the block half written.
bool CTovVSBase::SetSenseData(const uint8_t* sense, uint32_t length) {
  std::lock_guard<std::mutex> guard(m_SenseLock);
  return m_RequestSense[SCANNER].Copy(sense, length);
}

std::vector<uint8_t> CTovVSBase::SenseSnapshot(TovWho owner) {
  std::lock_guard<std::mutex> guard(m_SenseLock);
  const auto bytes = m_RequestSense[owner].Bytes();
  // The return value is built before the guard is released, so no store can change the bytes
  // during the copy.
  return {bytes.begin(), bytes.end()};
}

void CTovVSBase::SetNotifyErrorInfo(TovNotifyErrorCallback callback, void* context) {
  m_NotifyError = callback;
  m_NotifyContext = context;
}

void CTovVSBase::NotifyError(int error) const {
  if (m_NotifyError) m_NotifyError(error, m_NotifyContext);
}
