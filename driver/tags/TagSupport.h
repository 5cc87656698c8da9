// What the tag classes need of their driver without including it.
#pragma once

#include "kit/tag.h"

class SDK_DRIVERC;
class DriverMembersC;
struct ModelCapabilities;

// The driver that holds the tag as a member.
SDK_DRIVERC& DriverOf(const SDKTagBaseC& tag);
// Its member block.
DriverMembersC& MembersOf(const SDKTagBaseC& tag);
// What its model can do, as the model's description fills it in.
const ModelCapabilities& CapsOf(const SDKTagBaseC& tag);

// A tag's row: name, ISIS number (0: by name only), saved, forwarded
// values accepted, TWAIN capability, index tags.
#define VX_ROW(name, number, saved, forwarded, twain, index) \
  TagRow { name, number, saved, forwarded, twain, TagIndex::index }
