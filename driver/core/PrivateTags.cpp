// The driver's private tag list: tags that a caller reaches by a number of
// the driver's own through the ExtendedTag requests, beside the kit's
// registry of ISIS numbers.
#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"

void SDK_DRIVERC::RegisterPrivateTag(SDKTagBaseC& tag, uint16_t number) {
  if (number == 0) return;
  m_pMembers->m_PrivateTags.push_back({&tag, number});
}

SDKTagBaseC* SDK_DRIVERC::FindPrivateTag(uint32_t number) {
  const uint16_t wanted = static_cast<uint16_t>(number & 0xFFFF);
  for (const DriverMembersC::PrivateTagEntry& entry : m_pMembers->m_PrivateTags)
    if (entry.number == wanted) return entry.tag;
  return nullptr;
}

SDKTagBaseC& SDK_DRIVERC::GetPrivateTag(uint32_t number) {
  SDKTagBaseC* tag = FindPrivateTag(number);
  if (!tag) ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOTAG);
  return *tag;
}
