// The device's property sheet: its module's pages in one modal sheet.
#include "sti/property_sheet.h"

#include <cstring>
#include <memory>

#include "platform/language.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "sti/instance.h"
#include "ui/property_sheet.h"

namespace sti {
namespace {

// Low byte first whatever the machine's own order: 0x0102 becomes 02 01 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Keeps the low 16 bits, which loses nothing here, since Utf16Units gives no unit above 0xFFFF.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// UTF-8 to UTF-16 code units; a byte that begins no sequence is U+FFFD.
std::vector<uint32_t> Utf16Units(std::string_view text) {
  std::vector<uint32_t> units;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // How many bytes must follow the lead byte: 0xC3 needs one and 0xE2 two. A continuation byte
    // standing alone gives -1.
    const int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    uint32_t cp = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
    // Also false when the text ends inside the sequence, so the loop below does not read past it.
    bool sound = extra >= 0 && i + extra < text.size();
    for (int k = 1; sound && k <= extra; ++k) {
      const unsigned char n = static_cast<unsigned char>(text[i + k]);
      if ((n & 0xC0) != 0x80) sound = false;
      cp = cp << 6 | (n & 0x3F);
    }
    // Surrogate values and those above 0x10FFFF are refused too. Just one byte is skipped, so a
    // good character right after a bad lead byte is still read.
    if (!sound || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
      units.push_back(0xFFFD);
      ++i;
      continue;
    }
    i += extra + 1;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 here: its upper ten bits, 0x3D, give 0xD83D and its lower ten,
      // 0x200, give 0xDE00.
      cp -= 0x10000;
      units.push_back(0xD800 | (cp >> 10));
      units.push_back(0xDC00 | (cp & 0x3FF));
    } else {
      units.push_back(cp);
    }
  }
  return units;
}

// The sheet and the pages the module gave it: the pages outlive the
// sheet, and both go before the module does.
struct SheetPages {
  explicit SheetPages(std::string caption) : sheet(std::move(caption)) {}
  // Declared before sheet because members are destroyed in reverse order, and the sheet holds
  // plain pointers to these pages.
  std::vector<std::unique_ptr<ui::PropertyPage>> pages;
  ui::PropertySheet sheet;
};

// The module calls this from EnumStiPropPages, with data carrying the address of the SheetPages.
// On true the host owns the page and deletes it; on false it has taken nothing.
bool AddPage(ui::PropertyPage* page, intptr_t data) {
  auto* sheetPages = reinterpret_cast<SheetPages*>(data);
  if (page == nullptr || sheetPages == nullptr) return false;
  sheetPages->pages.emplace_back(page);
  sheetPages->sheet.AddPage(page);
  return true;
}

}  // namespace

// Two 32-bit fields, then the name in UTF-16 with a zero unit at its end. DeviceInformationName
// skips kDeviceInformationHeader bytes to reach the name, so that constant must match the 8 bytes
// written before it.
std::vector<uint8_t> MakeDeviceInformation(const DeviceInfo& info) {
  std::vector<uint8_t> record;
  Put32(record, kDeviceInformationHeader);
  Put32(record, kScannerDeviceType);
  for (uint32_t unit : Utf16Units(info.internalName)) Put16(record, unit);
  Put16(record, 0);
  return record;
}

// No length is passed, so the record must hold the closing zero unit. The count is in units, hence
// the doubling for bytes.
std::string DeviceInformationName(const void* record) {
  const auto* bytes = static_cast<const uint8_t*>(record) + kDeviceInformationHeader;
  size_t n = 0;
  while (bytes[2 * n] != 0 || bytes[2 * n + 1] != 0) ++n;
  return platform::Utf16LeToUtf8(bytes, 2 * n);
}

std::string PropertySheetCaption(const DeviceInfo& info) { return info.localName + " Properties"; }

intptr_t ShowDevicePropertySheet(std::string_view internalName, uintptr_t owner, std::string* error) {
  auto fail = [&](const std::string& why) -> intptr_t {
    if (error) *error = why;
    return -1;
  };
  Result result = Result::Ok;
  std::unique_ptr<Instance> instance = Instance::Create(kInstanceVersion, &result);
  if (!instance) return fail("Still Image is not available");
  DeviceInfo info;
  if (instance->GetDeviceInfo(internalName, &info) != Result::Ok)
    return fail("the device " + std::string(internalName) + " is not listed");
  std::string moduleName = kDefaultPropertyPages;
  platform::RegKey key;
  // Opened with the create flag so the default can be recorded for next time. If the key cannot be
  // opened, the default module is used all the same.
  if (platform::RegKey::Open(platform::Hive::LocalMachine, DeviceKeyPath(internalName), true, key) ==
      platform::RegStatus::Ok) {
    if (auto named = key.GetString(kPropertyPagesValue))
      moduleName = *named;
    else
      key.SetString(kPropertyPagesValue, kDefaultPropertyPages);
  }
  std::string why;
  std::unique_ptr<platform::Module> module =
      platform::Module::LoadByName(moduleName, reinterpret_cast<const void*>(&MakeDeviceInformation), &why);
  if (!module) return fail("the property pages " + moduleName + " cannot be loaded: " + why);
  auto enumPages = module->Function<EnumStiPropPagesFn>("EnumStiPropPages");
  if (!enumPages) return fail("the property pages " + moduleName + " lack EnumStiPropPages");
  const std::vector<uint8_t> record = MakeDeviceInformation(info);
  intptr_t answer = -1;
  {
    // This block ends before the module is unloaded, because the pages came from the module and
    // deleting them may run its code. The early return inside keeps that order too, as module was
    // declared earlier.
    SheetPages sheetPages(PropertySheetCaption(info));
    enumPages(record.data(), &AddPage, reinterpret_cast<intptr_t>(&sheetPages));
    if (sheetPages.pages.empty()) return fail("the property pages " + moduleName + " add no page");
    answer = sheetPages.sheet.RunModal(static_cast<ui::WindowId>(owner));
  }
  module.reset();
  // A negative answer is the sheet's failure, so every failure reaches the caller as -1 with a
  // reason.
  if (answer < 0) return fail("the property sheet cannot be shown");
  return answer;
}

}  // namespace sti
