// What the tag classes need of their driver without including it.
#pragma once

#include "kit/tag.h"

class SDK_DRIVERC;
class DriverMembersC;

// The driver that holds the tag as a member.
SDK_DRIVERC& DriverOf(const SDKTagBaseC& tag);
// Its member block.
DriverMembersC& MembersOf(const SDKTagBaseC& tag);

// A tag's row: name, ISIS number (0: by name only), saved, forwarded
// values accepted, TWAIN capability, index tags.
#define VX_ROW(name, number, saved, forwarded, twain, index) \
  TagRow { name, number, saved, forwarded, twain, TagIndex::index }
