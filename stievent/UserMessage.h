// The roller-replacement message: the watching process that rundll starts
// for each user at logon, the message dialog it shows when the counts the
// event service wrote into the shared memory are due, and the user's
// choice not to see it again until the rollers are reset.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/dialog.h"
#include "ui/window.h"

// The user's choice, under HKEY_CURRENT_USER.
inline constexpr const char* kUserMessageKey = "Software\\Torvi Electronics Inc.\\VX220SVC";
inline constexpr const char* kNotDisplayValue = "Not display any more";
inline constexpr const char* kSuppressedResetTimeValue = "Roller Reset Time";
// One watching process per logon.
inline constexpr const char* kUserMessageMutex = "VX220SVC_EntryPointUserMessage";
inline constexpr const char* kWatchWindowClass = "VX2200AService";
inline constexpr uint32_t kWatchIntervalMs = 300;
inline constexpr uint32_t kDialogTimerMs = 100;
inline constexpr uint32_t kDisplayShutdownMs = 2000;
// The rundll command the watching process is started with.
inline constexpr const char* kRundllProgram = "rundll32.exe";
inline constexpr const char* kRundllStand = "rundll";

// The dialog's controls.
inline constexpr int kIdWarningFrame = 1000;
inline constexpr int kIdMessageText = 1001;
inline constexpr int kIdSuppressBox = 1002;
inline constexpr int kIdResetNote = 1003;
inline constexpr int kWarningIconSize = 32;
// The longest text a string lookup gives, its end included.
inline constexpr size_t kMaxTextBuffer = 1024;

// One language's dialog and strings; a null text is missing.
struct UserMessageLanguage {
  uint16_t language;
  const char* caption;      // string 101, "%s" the device name
  const char* message;      // string 102, "%s" the device name
  const char* resetNote;    // control 1003
  const char* suppressBox;  // control 1002
  const char* ok;           // control 1
};

// The languages the message exists in.
const std::vector<UserMessageLanguage>& UserMessageLanguages();
// The language a user gets: the user's own, else its primary language with
// the default sub-language, else US English, else the table's first; null
// for an empty table.
const UserMessageLanguage* FindUserMessageLanguage(const std::vector<UserMessageLanguage>& table,
                                                   uint16_t userLanguage);
// A string as the lookup gives it: null stays missing, a text longer than
// the lookup's largest buffer is cut to it.
std::optional<std::string> LoadMessageText(const char* text);
// `format` with its "%s" replaced by the device name.
std::string FormatWithDeviceName(const std::string& format, const std::string& deviceName);

// "UserMessageDlg" in a language, laid out within 245 x 138 dialog units.
ui::DialogTemplate UserMessageTemplate(const UserMessageLanguage& texts);

// The watching process's copy of the user's choice.
struct UserChoice {
  uint32_t suppress = 0;
  int64_t suppressedResetTime = 0;
};
UserChoice CurrentUserChoice();
void SetCurrentUserChoice(const UserChoice& choice);

// Shows the message over `parent` when it is due; returns once it is
// closed (or at once when it is not due or already open). True when it was
// shown.
bool ShowRollerMessageIfDue(ui::WindowId parent);

// The rundll entry points' work; see VX220SVC.h.
int UserMessageInstall();
int UserMessageWatch(ui::WindowId rundllWindow);
int UserMessageDisplay(ui::WindowId rundllWindow);
void UserMessageShutDown();
