// The driver's member block.
#include "core/DriverMembers.h"

#include <cstring>

#include "core/AppCheck.h"
#include "core/AutoColor.h"

ApplicationInformation::ApplicationInformation() {
  std::memcpy(bytes, &kSize, sizeof kSize);
}

int32_t ApplicationInformation::AcdWithhold() const {
  int32_t v;
  // Copied out because a byte array has no int32_t alignment guarantee.
  std::memcpy(&v, bytes + kAcdWithholdOffset, sizeof v);
  return v;
}

ModelCapabilities::ModelCapabilities() = default;

// m_AppInfo is declared before m_nAppInfoResult, so its size is already stamped when this call
// receives it.
DriverMembersC::DriverMembersC()
    : m_nAppInfoResult(CallGetApplicationInformation(m_AppInfo)) {}

// Raw owning pointer; deleting null does nothing.
DriverMembersC::~DriverMembersC() { delete m_pAutoColor; }
