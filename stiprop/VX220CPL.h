// The export of the property-page module, as the property sheet binds it
// by name (sti/property_sheet.h gives its type).
#pragma once

#include <cstdint>

#include "sti/property_sheet.h"

#define VX220CPL_EXPORT __attribute__((visibility("default")))

extern "C" {
// Adds the maintenance page for the device the record names.
VX220CPL_EXPORT int EnumStiPropPages(const void* deviceInformation, sti::AddPropertyPageFn add,
                                     intptr_t data);
}
