// User preferences: named sets of every persistent setting, one registry
// key each under the driver's own key, saved, listed, loaded and deleted.
#include <strings.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/DriverStrings.h"
#include "core/PixProfile.h"
#include "core/SDK_DRIVERC.h"
#include "core/ScopeExit.h"
#include "core/TraceLog.h"
#include "core/DialogHost.h"
#include "kit/translate.h"
#include "settings/MessageTexts.h"
#include "settings/PreferenceDialog.h"
#include "platform/registry.h"
#include "settings/TagFileWalk.h"
#include "tags/UnitsModeTags.h"
#include "ui/messagebox.h"
#include "ui/window.h"

namespace {

constexpr const char* kKeyFormat = "Software\\Torvi Electronics Inc.\\%s\\UserPreference";
// The key path is a text of the system's path length.
constexpr size_t kMaxKeyPath = 259;
constexpr const char* kUserPreferenceCountSuffix = ".Length";
constexpr const char* kMaxCountKey = "UserPreferenceMaxCount";
// While the dialog engine shows a dialog with this flag, the preference
// controls are off.
constexpr uint32_t kDialogFlagNoPreferences = 0x1000;
// A text value is read into 256 bytes, a long or rational value into 12
// bytes per value, both with the terminating zero.
constexpr size_t kTextBuffer = 256;
constexpr size_t kBytesPerValue = 12;
// A text value is written with at most this many characters.
constexpr size_t kMaxTextValue = 255;
// A larger count in a key is damage, and the value is left as it is rather
// than grown to that size.
constexpr uint32_t kMaxValueCount = kMaxSavedValueCount;
constexpr char kEscape = '%';

// Read once from the settings for the life of the process (0: not yet).
std::atomic<int> g_maxCount{0};
// One load at a time in the process: a load runs setters that may set the
// name again.
bool g_loading = false;

int Code(platform::RegStatus status) { return static_cast<int>(status); }

bool PreferenceControlsOff(const SDKDriverBaseC* driver) {
  const SDKDialogHostC* host = DialogHost();
  return host && (host->CurrentFlags(driver) & kDialogFlagNoPreferences) != 0;
}

bool WindowsInUse(SDK_DRIVERC& d) {
  ChoicePtr choices = d.Window.BuildChoices();
  return choices && choices->Count() > 1;
}

std::string WindowValueName(const char* tag, long window) {
  return std::string(tag) + "(" + std::to_string(window) + ")";
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// The parts of a value text between single blanks.
std::vector<std::string> UserPreferenceSplitAtBlanks(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t blank; (blank = text.find(' ', start)) != std::string::npos; start = blank + 1)
    parts.push_back(text.substr(start, blank - start));
  parts.push_back(text.substr(start));
  return parts;
}

// Stores a value text into the tag's current entry as the tag's own store
// holds it, without the tag's setter.
void StoreDirect(SDKTagBaseC& tag, const std::string& text, uint32_t count) {
  if (auto* ascii = dynamic_cast<SDKTagAsciiC*>(&tag)) {
    ascii->SDKTagAsciiC::SetAscii(text);
    return;
  }
  const std::vector<std::string> parts = UserPreferenceSplitAtBlanks(text);
  if (auto* longs = dynamic_cast<SDKTagLongC*>(&tag)) {
    for (size_t i = 0; i < parts.size() && i < count; ++i)
      longs->SDKTagLongC::SetLong(static_cast<int>(i), std::strtol(parts[i].c_str(), nullptr, 10));
  } else if (auto* rats = dynamic_cast<SDKTagRatC*>(&tag)) {
    for (size_t i = 0; i < parts.size() && i < count; ++i) {
      char* end = nullptr;
      const long numerator = std::strtol(parts[i].c_str(), &end, 10);
      long denominator = 1;
      if (end && *end == '/') denominator = std::strtol(end + 1, nullptr, 10);
      rats->SDKTagRatC::SetRat(static_cast<int>(i),
                               SDKRatC(static_cast<int32_t>(numerator),
                                       static_cast<int32_t>(denominator)));
    }
  }
}

// Writes one value of the tag (with its count when it holds several);
// the first error, 0 when none.
int WriteValue(platform::RegKey& key, SDKTagBaseC& tag, const std::string& name) {
  const bool text = tag.GetType() == PIX_TYPE_ASCII;
  const int count = text ? 1 : tag.GetCount();
  int error = 0;
  if (!text && count > 1) {
    const platform::RegStatus s =
        key.SetDword(name + kUserPreferenceCountSuffix, static_cast<uint32_t>(count));
    if (s != platform::RegStatus::Ok) error = Code(s);
  }
  std::string value = TagValueText(tag, count);
  if (text && value.size() > kMaxTextValue) value.resize(kMaxTextValue);
  const platform::RegStatus s = key.SetString(name, value);
  if (s != platform::RegStatus::Ok && error == 0) error = Code(s);
  return error;
}

// Reads one value into the tag's current entry; a value that is missing,
// of another type or too long for its buffer leaves the entry as it is
// (false).
bool ReadValue(const platform::RegKey& key, SDKTagBaseC& tag, const std::string& name) {
  const bool text = tag.GetType() == PIX_TYPE_ASCII;
  uint32_t count = 1;
  if (!text) {
    platform::RegValue stored;
    if (key.GetValue(name + kUserPreferenceCountSuffix, stored) == platform::RegStatus::Ok &&
        stored.type == platform::RegType::Dword && stored.data.size() == sizeof(uint32_t))
      count = key.GetDword(name + kUserPreferenceCountSuffix).value_or(1);
    if (count == 0 || count > kMaxValueCount) {
      TraceFormat("UserPreference: %s%s %u ignored", name.c_str(), kUserPreferenceCountSuffix,
                  count);
      return false;
    }
    tag.SetCount(static_cast<int>(count));
  }
  platform::RegValue value;
  if (key.GetValue(name, value) != platform::RegStatus::Ok ||
      value.type != platform::RegType::String)
    return false;
  std::string content(value.data.begin(), value.data.end());
  if (const size_t zero = content.find('\0'); zero != std::string::npos) content.resize(zero);
  const size_t buffer = text ? kTextBuffer : kBytesPerValue * count;
  if (content.size() + 1 > buffer) return false;
  StoreDirect(tag, content, count);
  return true;
}

// Runs one follow-up step of a load; a setter that refuses its value
// leaves that setting as the key gave it.
template <class F>
void FollowUp(const char* step, F fn) {
  try {
    fn();
  } catch (int code) {
    TraceFormat("UserPreference: %s refused with %d", step, code);
  }
}

}  // namespace

void ForgetUserPreferenceMaxCount() { g_maxCount = 0; }

// ------------------------------------------------------------ names

std::string UserPreferenceC::KeyName(const std::string& name) {
  std::string key;
  for (const char c : name) {
    if (c == '\\' || c == kEscape) {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
      key += escaped;
    } else {
      key += c;
    }
  }
  return key;
}

std::optional<std::string> UserPreferenceC::NameOfKey(const std::string& keyName) {
  std::string name;
  for (size_t i = 0; i < keyName.size(); ++i) {
    if (keyName[i] != kEscape) {
      name += keyName[i];
      continue;
    }
    if (i + 2 >= keyName.size()) return std::nullopt;
    if (!IsHexDigit(keyName[i + 1]) || !IsHexDigit(keyName[i + 2])) return std::nullopt;
    name += static_cast<char>(HexValue(keyName[i + 1]) << 4 | HexValue(keyName[i + 2]));
    i += 2;
  }
  // Only the form KeyName writes names the preference: another spelling
  // of the same name would be a second key for it.
  if (KeyName(name) != keyName) return std::nullopt;
  return name;
}

// ------------------------------------------------------------ the tag

bool UserPreferenceC::Start() {
  char path[kMaxKeyPath + 1];
  std::snprintf(path, sizeof path, kKeyFormat, DriverOf(*this).DriverKey().c_str());
  m_strKeyPath = path;
  m_bLoadOnSet = true;
  m_bIdle = true;
  m_bNamesBuilt = false;
  return true;
}

void UserPreferenceC::RebuildNames() {
  m_Names.assign(1, "");
  m_bNamesBuilt = true;
  if (m_strKeyPath.empty()) return;
  platform::RegKey key;
  if (platform::RegKey::Open(platform::Hive::CurrentUser, m_strKeyPath, false, key) !=
      platform::RegStatus::Ok)
    return;
  for (const std::string& keyName : key.SubKeyNames()) {
    const std::optional<std::string> name = NameOfKey(keyName);
    // A key another program made under a name the list cannot show is
    // left out, as one too long for the list is.
    if (!name || name->empty() || name->size() > kMaxNameLength) continue;
    m_Names.push_back(*name);
  }
}

const std::vector<std::string>& UserPreferenceC::Names() {
  if (!m_bNamesBuilt) RebuildNames();
  return m_Names;
}

int UserPreferenceC::GetMaxCount() {
  if (const int kept = g_maxCount) return kept;
  const std::string section = DriverSettingsSection();
  const int count = PixProfile().GetProfileInt(section.c_str(), kMaxCountKey, kDefaultMaxCount);
  if (count != 0) g_maxCount = count;
  return count;
}

ChoicePtr UserPreferenceC::BuildChoices() {
  return std::make_unique<SDKChoiceListAsciiC>(Names(), "");
}

std::string UserPreferenceC::ChoiceToText(int n, long) {
  const std::vector<std::string>& names = Names();
  return n >= 0 && static_cast<size_t>(n) < names.size() ? names[static_cast<size_t>(n)] : "";
}

bool UserPreferenceC::IsEnabled() { return !PreferenceControlsOff(Driver()); }

void UserPreferenceC::ClearName() {
  if (m_bIdle && !GetAscii().empty()) SDKTagAsciiC::SetAscii("");
}

void UserPreferenceC::SetAscii(const std::string& text) {
  SDKTagAsciiC::SetAscii(text);
  if (!m_bLoadOnSet || g_loading || text.empty()) return;
  g_loading = true;
  ScopeExit done([] { g_loading = false; });
  const int error = Load(text.c_str());
  if (error == 0) return;
  SDK_DRIVERC& d = DriverOf(*this);
  if (d.Members()->m_DialogWindows.IsAnyOpen()) {
    ui::ShowMessageBox(ui::GetForegroundWindow(),
                       messagetext::FillInNumber("Could not load the specified setting. (Code %d)", error),
                       std::nullopt, ui::MessageBoxStyle{.icon = ui::Icon::Warning});
  }
  ClearName();
}

// ------------------------------------------------------------ the store

int UserPreferenceC::Save(const std::string& name) {
  const int error = WriteKey(m_strKeyPath + "\\" + KeyName(name), true);
  RebuildNames();
  return error;
}

int UserPreferenceC::Delete(const std::string& name) {
  platform::RegKey key;
  platform::RegStatus status =
      platform::RegKey::Open(platform::Hive::CurrentUser, m_strKeyPath, false, key);
  if (status == platform::RegStatus::Ok) status = key.DeleteSubKey(KeyName(name));
  if (status == platform::RegStatus::Ok) RebuildNames();
  return Code(status);
}

int UserPreferenceC::Load(const char* name) {
  if (!name) return kErrorNoName;
  const int error = ReadKey(m_strKeyPath + "\\" + KeyName(name), true);
  if (error != 0) return error;
  SDK_DRIVERC& d = DriverOf(*this);
  // The setters below drop the name; the name stays the loaded one.
  SaveValue();
  {
    ScopeExit keepName([this] { RestoreValue(); });
    const long kept = d.CurrentWindow();
    ScopeExit window([&d, kept] { d.SelectWindow(kept); });
    d.SelectWindow(0);
    FollowUp("brightness", [&d] { d.GetBrightnessContrastFromFirstWindow(); });
    const long scanType = d.ScanType.GetLong(0);
    const long blankSkip = d.TagBlankSkip.GetLong(0);
    const long preScan = d.TagPreScan.GetLong(0);
    FollowUp("ScanType", [&] { d.ScanType.SetLongValue(0, scanType); });
    FollowUp("TagBlankSkip", [&] { d.TagBlankSkip.SetLongValue(0, blankSkip); });
    FollowUp("TagPreScan", [&] { d.TagPreScan.SetLongValue(0, preScan); });
    d.SelectWindow(0);
    if (d.TagBatchPartition.GetLongValue(0) != 0)
      FollowUp("PatchcodeEnable", [&d] { d.SetLongForWindows(d.PatchcodeEnable, 0, 0); });
  }
  d.SelectWindow(0);
  if (d.DetectPageType.GetLongValue(0) == 0) {
    FollowUp("WindowCountFront", [&d] { d.WindowCountFront.SetRequestedCount(0, 1); });
    FollowUp("WindowCountBack", [&d] { d.WindowCountBack.SetRequestedCount(0, 1); });
  }
  if (d.IsTwainBridge())
    FollowUp("DetectJobSep", [&d] { d.SetLongForWindows(d.DetectJobSep, 0, 0); });
  return 0;
}

int UserPreferenceC::WriteKey(const std::string& keyPath, bool persistentOnly) {
  platform::RegKey key;
  if (const platform::RegStatus s =
          platform::RegKey::Open(platform::Hive::CurrentUser, keyPath, true, key);
      s != platform::RegStatus::Ok)
    return Code(s);
  SDK_DRIVERC& d = DriverOf(*this);
  // The saved windows carry the levels the user set for each side.
  FollowUp("brightness", [&d] { d.PutBrightnessContrastToAllWindows(); });
  const long kept = d.CurrentWindow();
  ScopeExit window([&d, kept] { d.SelectWindow(kept); });
  const bool windows = WindowsInUse(d);
  const ModelCapabilities& caps = d.Members()->m_Caps;
  int error = 0;
  auto note = [&error](int e) {
    if (error == 0) error = e;
  };
  for (size_t i = 0; i < d.TagCount(); ++i) {
    SDKTagBaseC& tag = *d.TagAt(i);
    if (persistentOnly && !tag.IsSaved()) continue;
    if (tag.IsWindowIndexed() && windows) {
      for (long w = -static_cast<long>(caps.backWindowLimit);
           w <= static_cast<long>(caps.frontWindowLimit); ++w) {
        d.SelectWindow(w);
        note(WriteValue(key, tag, WindowValueName(tag.GetName(), w)));
      }
      d.SelectWindow(kept);
    } else {
      note(WriteValue(key, tag, tag.GetName()));
    }
  }
  RebuildNames();
  return error;
}

int UserPreferenceC::ReadKey(const std::string& keyPath, bool persistentOnly) {
  platform::RegKey key;
  if (const platform::RegStatus s =
          platform::RegKey::Open(platform::Hive::CurrentUser, keyPath, false, key);
      s != platform::RegStatus::Ok)
    return Code(s);
  m_bIdle = false;
  ScopeExit idle([this] { m_bIdle = true; });
  SDK_DRIVERC& d = DriverOf(*this);
  const long kept = d.CurrentWindow();
  ScopeExit window([&d, kept] { d.SelectWindow(kept); });
  const bool windows = WindowsInUse(d);
  const ModelCapabilities& caps = d.Members()->m_Caps;
  for (size_t i = 0; i < d.TagCount(); ++i) {
    SDKTagBaseC& tag = *d.TagAt(i);
    TraceFormat("UserPreference: %s", tag.GetName());
    if (persistentOnly && !tag.IsSaved()) continue;
    if (strcasecmp(tag.GetName(), GetName()) == 0) continue;
    if (tag.IsWindowIndexed() && windows) {
      // Window 0 is what the application set for every window; the saved
      // sub-windows are the settings.
      for (long w = -static_cast<long>(caps.backWindowLimit);
           w <= static_cast<long>(caps.frontWindowLimit); ++w) {
        if (w == 0) continue;
        d.SelectWindow(w);
        ReadPreferenceValue(key, tag, WindowValueName(tag.GetName(), w));
      }
      d.SelectWindow(kept);
    } else {
      ReadPreferenceValue(key, tag, tag.GetName());
    }
  }
  return 0;
}

void UserPreferenceC::ReadPreferenceValue(const platform::RegKey& key, SDKTagBaseC& tag,
                                          const std::string& name) {
  SDK_DRIVERC& d = DriverOf(*this);
  if (&tag != &d.PageSize) {
    ReadValue(key, tag, name);
    return;
  }
  // The page size lays its area out from its text when the text changes:
  // the text is handed to its setter (the area values that follow in the
  // key then take their saved values).
  const std::string old = d.PageSize.GetAscii();
  if (!ReadValue(key, tag, name)) return;
  const std::string size = d.PageSize.GetAscii();
  if (size == old) return;
  d.PageSize.SDKTagAsciiC::SetAscii(old);
  FollowUp("PageSize", [&d, &size] { d.PageSize.SetAscii(size); });
}

// ------------------------------------------------------------ enable tags

bool AddUserPreferenceEnabledC::IsEnabled() {
  if (PreferenceControlsOff(Driver())) return false;
  UserPreferenceC& preference = DriverOf(*this).UserPreference;
  return static_cast<int>(preference.Names().size()) - 1 < preference.GetMaxCount();
}

bool UserPreferenceEnabledC::IsEnabled() {
  return !PreferenceControlsOff(Driver()) && !DriverOf(*this).UserPreference.GetAscii().empty();
}

// ------------------------------------------------------------ the dialog's callbacks
// The "Basic" page binds "Save..." and "Delete" to the two button
// callbacks; "Save..." runs PREFERENCEDIALOG, whose callbacks follow.

namespace {

constexpr const char* kPreferenceDialog = "PREFERENCEDIALOG";
constexpr const char* kSaveCaption = "Save User Preference";
constexpr int kNameEdit = 1167;
constexpr size_t kNameEditLimit = 32;
// A sub-dialog runs without this flag of the page that opens it.
constexpr uint32_t kDialogFlagClearedForSubDialog = 0x80;
// An exit's answer that keeps its dialog open.
constexpr int kUserPreferenceKeepDialogOpen = PIX_ERR_CANCEL;

const ui::MessageBoxStyle kUserPreferenceWarning{.icon = ui::Icon::Warning};
const ui::MessageBoxStyle kUserPreferenceWarningYesNo{.buttons = ui::Buttons::YesNo,
                                                      .icon = ui::Icon::Warning};

std::string UserPreferenceTranslated(const char* english) { return kit::TranslateText(english); }

// Without blanks and control characters at either end.
std::string Trimmed(const std::string& text) {
  auto kept = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return !(u == ' ' || u < 0x20 || u == 0x7F || std::isspace(u));
  };
  size_t first = 0, last = text.size();
  while (first < last && !kept(text[first])) ++first;
  while (last > first && !kept(text[last - 1])) --last;
  return text.substr(first, last - first);
}

}  // namespace

extern "C" int SDKAddPreference(SDK_DRIVERC* driver, ui::WindowId button) {
  WriteTrace("SDKAddPreference");
  if (!driver) return 0;
  SDKDialogHostC* host = DialogHost();
  if (!host) {
    WriteTrace("SDKAddPreference: no dialog engine to show PREFERENCEDIALOG");
    return 0;
  }
  host->RunSubDialog(driver, kPreferenceDialog, ui::GetForegroundWindow(),
                     host->CurrentFlags(driver) & ~kDialogFlagClearedForSubDialog);
  // The maximum count reached: "Save..." goes grey and gives up the focus.
  if (!driver->AddUserPreferenceEnabled.IsEnabled()) RefreshAroundButton(driver, button, 1);
  return 0;
}

extern "C" int SDKDeletePreference(SDK_DRIVERC* driver, ui::WindowId button) {
  WriteTrace("SDKDeletePreference");
  if (!driver) return 0;
  UserPreferenceC& preference = driver->UserPreference;
  const std::string name = preference.GetAscii();
  if (preference.Names().size() <= 1 || name.empty()) return 0;
  const ui::Answer answer = ui::ShowMessageBox(
      ui::GetParent(button), messagetext::FillInText("Are you sure you want to delete '%s'?", name),
      UserPreferenceTranslated("Confirm User Preference Deletion"), kUserPreferenceWarningYesNo);
  if (answer == ui::Answer::Yes) {
    if (const int error = preference.Delete(name))
      ui::ShowMessageBox(
          button,
          messagetext::FillInNumber("Could not delete the specified setting. (Code %d)", error),
          std::nullopt, kUserPreferenceWarning);
    preference.ClearName();
  }
  RefreshAroundButton(driver, button, -1);
  return 0;
}

extern "C" int PREFERENCEDIALOG_start(SDK_DRIVERC* driver, ui::WindowId dialog) {
  WriteTrace("PREFERENCEDIALOG_start");
  (void)driver;
  const ui::WindowId edit = ui::GetDlgItem(dialog, kNameEdit);
  ui::SetTextLimit(edit, kNameEditLimit);
  ui::SetWindowText(edit, "");
  return 0;
}

extern "C" int PREFERENCEDIALOG_exitcancel(SDK_DRIVERC* driver, ui::WindowId dialog) {
  WriteTrace("PREFERENCEDIALOG_exitcancel");
  (void)driver, (void)dialog;
  return 0;
}

extern "C" int PREFERENCEDIALOG_exit(SDK_DRIVERC* driver, ui::WindowId dialog) {
  WriteTrace("PREFERENCEDIALOG_exit");
  if (!driver) return 0;
  UserPreferenceC& preference = driver->UserPreference;
  std::string typed = ui::GetDlgItemText(dialog, kNameEdit);
  if (typed.size() > kNameEditLimit) typed.resize(kNameEditLimit);
  const std::string name = Trimmed(typed);
  const std::string caption = UserPreferenceTranslated(kSaveCaption);
  if (name.empty() || name.find('\\') != std::string::npos) {
    ui::ShowMessageBox(dialog, UserPreferenceTranslated("Invalid name."), caption,
                       kUserPreferenceWarning);
    return kUserPreferenceKeepDialogOpen;
  }
  const std::vector<std::string> names = preference.Names();
  for (const std::string& existing : names) {
    if (strcasecmp(existing.c_str(), name.c_str()) != 0) continue;
    const std::string question =
        messagetext::FillInText("The '%s' setting already exists.", existing) + "\n\n" +
        UserPreferenceTranslated("Do you want to overwrite it?");
    if (ui::ShowMessageBox(dialog, question, caption, kUserPreferenceWarningYesNo) !=
        ui::Answer::Yes)
      return kUserPreferenceKeepDialogOpen;
    preference.Delete(existing);
    break;
  }
  if (const int error = preference.Save(name)) {
    ui::ShowMessageBox(
        dialog, messagetext::FillInNumber("Could not save user preference. (Code %d)", error),
        caption, kUserPreferenceWarning);
    return 0;
  }
  // The saved settings are the ones in use: the name is shown, not loaded.
  const std::vector<std::string>& saved = preference.Names();
  for (size_t i = 1; i < saved.size(); ++i) {
    if (saved[i] != name) continue;
    const bool load = preference.LoadOnSet();
    preference.SetLoadOnSet(false);
    ScopeExit back([&preference, load] { preference.SetLoadOnSet(load); });
    preference.SetAsciiValue(saved[i]);
    break;
  }
  return 0;
}
