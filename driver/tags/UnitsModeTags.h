// Units, option, user preference, mode and auto colour tags.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "tags/TagSupport.h"

class UnitsC final : public SDKTagLongC {
 public:
  UnitsC() : SDKTagLongC(VX_ROW("Units", 296, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  std::string ChoiceToText(int n, long mask) override;
  // The default is the unit the default page size is given in, in every
  // window; inches when the default size is not in the list.
  void SetDefaultValue() override;
  void RestoreValue() override;
  bool IsPanelEnabled();
};

// The option units the scanner reports: bit 0 to bit 3 for the four
// option-unit words of its inquiry. Read-only.
class OptionUnitC final : public SDKTagLongC {
 public:
  OptionUnitC() : SDKTagLongC(VX_ROW("OptionUnit", 1816, false, true, 0x18028, None)) {}
  ChoicePtr BuildChoices() override;
  // 0 without a scanner, or when its inquiry fails.
  long GetLong(int index) override;
  void SetLong(int, long) override {}
  bool HasOptionBit0() { return (GetLongValue(0) & 0x1) != 0; }
  bool HasOptionBit1() { return (GetLongValue(0) & 0x2) != 0; }
  // The fourth unit: page sizes may be turned.
  bool HasRotation() { return (GetLongValue(0) & 0x8) != 0; }
};

// The name of the user preference in use; its choices are the saved
// preferences. A preference is a registry key under the driver's own key,
// one value per persistent tag (and per window where windows are in use).
class UserPreferenceC final : public SDKTagAsciiC {
 public:
  // The longest name the list keeps (a longer one is left out of it).
  static constexpr size_t kMaxNameLength = 33;
  // The error of a load asked for without a name.
  static constexpr int kErrorNoName = 123;
  static constexpr int kDefaultMaxCount = 100;

  UserPreferenceC() : SDKTagAsciiC(VX_ROW("UserPreference", 0, true, true, 0, None)) {}

  // The driver has started: the key path is known and a set name loads.
  bool Start();
  // The name list again from the registry.
  void RebuildNames();
  void SetLoadOnSet(bool on) { m_bLoadOnSet = on; }
  bool LoadOnSet() const { return m_bLoadOnSet; }
  // How many preferences may be saved.
  int GetMaxCount();
  // 0 or the registry's error code.
  int Save(const std::string& name);
  // 0, kErrorNoName for a null name, or the registry's error code.
  int Load(const char* name);
  int Delete(const std::string& name);
  // A setting changed: the name in use no longer describes the settings,
  // so it is dropped (not while a preference is being read in).
  void ClearName();
  void ClearSelection() { ClearName(); }
  // The writer and reader of one preference key, under the current
  // user's hive.
  int WriteKey(const std::string& keyPath, bool persistentOnly);
  int ReadKey(const std::string& keyPath, bool persistentOnly);

  // The saved names, entry 0 the empty name.
  const std::vector<std::string>& Names();
  // The registry key of the preferences ("Software\...\UserPreference").
  const std::string& KeyPath() const { return m_strKeyPath; }
  // A preference name as the name of its key, and back: '\\' would name a
  // key below another, so it and the escape character are written %XX.
  // Nothing for a key name that no saved name gives.
  static std::string KeyName(const std::string& name);
  static std::optional<std::string> NameOfKey(const std::string& keyName);

  ChoicePtr BuildChoices() override;
  std::string ChoiceToText(int n, long mask) override;
  std::string GetDisabledAscii() override { return ""; }
  bool IsEnabled() override;
  void SetAscii(const std::string& text) override;
  void SetDefaultValue() override { ClearName(); }
  void SetDefault() override { ClearName(); }

 private:
  // One value of ReadKey (the page size through its setter as well).
  void ReadPreferenceValue(const platform::RegKey& key, SDKTagBaseC& tag, const std::string& name);

  std::string m_strKeyPath;
  bool m_bLoadOnSet = false;
  // Off while a preference is being read into the tags.
  bool m_bIdle = true;
  bool m_bNamesBuilt = false;
  std::vector<std::string> m_Names{""};
};

// Enables "Save...": fewer preferences saved than the maximum.
class AddUserPreferenceEnabledC final : public SDKTagLongC {
 public:
  AddUserPreferenceEnabledC()
      : SDKTagLongC(VX_ROW("AddUserPreferenceEnabled", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
};

// Enables "Delete": a preference is in use.
class UserPreferenceEnabledC final : public SDKTagLongC {
 public:
  UserPreferenceEnabledC()
      : SDKTagLongC(VX_ROW("UserPreferenceEnabled", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
};

// Forgets the maximum count read from the settings, as a new process would.
void ForgetUserPreferenceMaxCount();

// The combined scan mode: one code for colour depth, halftone and text
// enhancement.
class ModeExC final : public SDKTagLongC {
 public:
  // The code of automatic colour detection: a colour window and a
  // bi-level window per side, the page's colour choosing between them.
  static constexpr long kAutoColorDetection = 0x10000000;

  ModeExC() : SDKTagLongC(VX_ROW("ModeEx", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  // Writes the image format, halftone and text-enhancement tags the code
  // stands for (and for automatic colour detection the windows).
  void SetLong(int index, long v) override;
  // The code the image format, halftone and text-enhancement tags make.
  long GetLong(int index) override;

 private:
  bool m_bSetting = false;  // a set runs: the tags it writes call back
  long m_nSetValue = 0;
};

// The bi-level mode of the windows that automatic colour detection turns
// bi-level.
class ACDBinaryModeC final : public SDKTagLongC {
 public:
  ACDBinaryModeC() : SDKTagLongC(VX_ROW("ACDBinaryMode", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  // Sets the halftone and text enhancement of windows 2 and -2; the code
  // itself is not kept.
  void SetLong(int index, long v) override;
  // The code window 2's halftone and text enhancement make; 0 when it is
  // not bi-level.
  long GetLong(int index) override;

 private:
  std::vector<LongItem> m_codes;  // built at the first request
};

// The brightness and contrast of the bi-level half of automatic colour
// detection: the text-enhancement levels of window 2, set in windows 2 and
// -2.
class ACDBrightnessC final : public SDKTagLongC {
 public:
  ACDBrightnessC() : SDKTagLongC(VX_ROW("ACDBrightness", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  long GetDisabledLong() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

class ACDContrastC final : public SDKTagLongC {
 public:
  ACDContrastC() : SDKTagLongC(VX_ROW("ACDContrast", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  long GetDisabledLong() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};
