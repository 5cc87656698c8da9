// What the driver's tag save and restore hooks add to the kit's walk: the
// parts of a settings key, and the per-program settings file of a program
// that drives the scanner through the TWAIN bridge.
#pragma once

#include <string>

class SDK_DRIVERC;

// A key of a settings section: the tag name (before the first "(", else
// before the first "."), the first index (0 without one) and whether it is
// a count key (".Length" from its first ".", in any letter case).
struct SettingsKeyParts {
  std::string name;
  long index = 0;
  bool countKey = false;
};
SettingsKeyParts ParseSettingsKey(const std::string& key);

// The calling program's own settings file, "<program>.ini" in the folder
// "Torvi Electronics/Twain" of the local application data folder, when
// the setting "TwainSettingFile" of the driver's section is on; null when
// it is off or the folder is unavailable. The text stays valid until the
// next call.
const char* GetPerProgramSettingsFile(SDK_DRIVERC& driver);

// Whether the driver's saved settings are being restored on this thread
// (the walk of TagRestoreFileEx, before its follow-up).
bool IsRestoringSettings(const SDK_DRIVERC& driver);
