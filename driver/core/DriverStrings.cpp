// The driver's string table.
#include "core/DriverStrings.h"

#include "core/MakerFolders.h"
#include "kit/translate.h"

#ifndef VX_VERSION
#define VX_VERSION "0.0.0"
#endif

namespace {

struct DriverText {
  int id;
  const char* text;
};

constexpr DriverText kTexts[] = {
    {kDriverTextNameVersion, "VX2200A ISIS Driver Version " VX_VERSION},
    {kDriverTextModelName, "Torvi VX-2200A"},
};

}  // namespace

std::optional<std::string> LoadDriverText(int id) {
  // The ids need not follow each other: each row carries its own number, so 128 and 150 can be
  // neighbours.
  for (const DriverText& t : kTexts)
    if (t.id == id) return kit::TranslateText(t.text);
  return std::nullopt;
}

std::string DriverSettingsSection() {
  std::string name;
  // Without a module name the section falls back to a fixed one.
  return GetDriverModuleBaseName(name) ? name : "VX2200A";
}
