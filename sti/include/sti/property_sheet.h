// The device's property sheet, as the system's control panel shows it:
// the property-page module named under the device's key is loaded by name
// and asked for its pages, which go into one sheet captioned with the
// device's local name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sti/sti.h"

namespace ui {
class PropertyPage;
}

namespace sti {

// Under the device's key (DeviceKeyPath): the property-page module's name.
inline constexpr const char* kPropertyPagesValue = "PropertyPages";
inline constexpr const char* kDefaultPropertyPages = "VX220CPL.dll";

// The device information record a page gets: two 32-bit words (the
// record's header size, kDeviceInformationHeader, and the device type),
// then the internal name as zero-ended UTF-16 text.
inline constexpr uint32_t kDeviceInformationHeader = 8;
inline constexpr uint32_t kScannerDeviceType = 1;
std::vector<uint8_t> MakeDeviceInformation(const DeviceInfo& info);
// The internal name of a record MakeDeviceInformation made (UTF-8).
std::string DeviceInformationName(const void* record);

// The sheet's side of the module's export: takes the page (true) or
// refuses it (false; the module then destroys it). A page taken belongs to
// the sheet, which deletes it before the module is unloaded.
using AddPropertyPageFn = bool (*)(ui::PropertyPage* page, intptr_t data);
// The module's export "EnumStiPropPages": 1 when it added its pages.
using EnumStiPropPagesFn = int (*)(const void* deviceInformation, AddPropertyPageFn add,
                                   intptr_t data);

// "NAME Properties".
std::string PropertySheetCaption(const DeviceInfo& info);

// Shows the property sheet of a listed device modally over `owner` and
// unloads the module after it: the sheet's answer (ui::kIdOk or
// ui::kIdCancel), or -1 with the reason in *error when the device is not
// listed, the module cannot be loaded, lacks the export or adds no page.
intptr_t ShowDevicePropertySheet(std::string_view internalName, uintptr_t owner = 0,
                                 std::string* error = nullptr);

}  // namespace sti
