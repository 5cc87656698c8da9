// The Still Image property page of the VX-2200A.
#include "VX220CPL.h"

#include "MaintenancePage.h"

extern "C" {

VX220CPL_EXPORT int EnumStiPropPages(const void* deviceInformation, sti::AddPropertyPageFn add,
                                     intptr_t data) {
  return stiprop::EnumPages(deviceInformation, add, data);
}

}  // extern "C"
