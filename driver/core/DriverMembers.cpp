// The driver's member block.
#include "core/DriverMembers.h"

#include <cstring>

ApplicationInformation::ApplicationInformation() {
  std::memcpy(bytes, &kSize, sizeof kSize);
}

int32_t ApplicationInformation::AcdWithhold() const {
  int32_t v;
  std::memcpy(&v, bytes + kAcdWithholdOffset, sizeof v);
  return v;
}

ModelCapabilities::ModelCapabilities() = default;

DriverMembersC::DriverMembersC() = default;

DriverMembersC::~DriverMembersC() = default;
