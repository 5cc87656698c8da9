// User preferences, page sizes of the user's own and dither files:
// --preference, --save-preference, --list-preferences,
// --delete-preference, --add-page-size, --delete-page-size and
// --dither-file. The driver keeps preferences and page sizes behind its
// dialogs only, so isisscan works those dialogs as a person does: the
// settings dialog's user-preference list and its Save... and Delete
// buttons, and the scan-area dialog's page-size list with its Custom...
// and Delete buttons.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "IsisDriver.h"

struct PageSizeRequest {
  std::string name;
  double width = 0, length = 0;  // in `unit`
  enum class Unit { Millimetre, Centimetre, Inch } unit = Unit::Millimetre;
};

// NAME:WIDTHxLENGTH with an optional unit after the length (mm, the
// default, cm or in); the name is everything before the last colon.
// Nothing when the text is not of that form or a number is not a
// positive decimal.
std::optional<PageSizeRequest> ParsePageSizeRequest(const std::string& text);

struct PreferenceOptions {
  std::string load;    // --preference: chosen before the other options set theirs
  std::string save;    // --save-preference: saved after they have
  std::string remove;  // --delete-preference
  bool list = false;   // --list-preferences, after the save and the delete
  std::optional<PageSizeRequest> addPageSize;
  std::string deletePageSize;
  std::string ditherFile;
  bool loadGiven = false, saveGiven = false, removeGiven = false, deleteSizeGiven = false;

  // Whether the driver's dialogs are worked.
  bool WorksDialogs() const {
    return loadGiven || saveGiven || removeGiven || list || addPageSize || deleteSizeGiven;
  }
  bool Any() const { return WorksDialogs() || !ditherFile.empty(); }
};

// Takes one of the options above with its value (`next` gives it); false
// for another option. A malformed value is refused with the reason in
// `refused`.
bool ParsePreferenceOption(const std::string& option,
                           const std::function<std::string(const char*)>& next,
                           PreferenceOptions& o, std::string* refused);

// The driver's dialogs need the window toolkit to wait for their answers:
// it is started, on its offscreen platform unless a dialog is to be shown
// to the person too. False, with the reason on `err`, when it cannot run.
bool PrepareDialogWork(const PreferenceOptions& o, bool dialogForPerson, std::FILE* err);

// On the started driver, before the command line's other settings: the
// refused dither file, the page sizes added and deleted, and the chosen
// preference. Throws UsageError for what the driver refuses or does not
// have, ScriptFailure when its dialogs could not be worked.
void ApplyPreferencesFirst(IsisDriver& d, const PreferenceOptions& o);

// After the command line's settings: the preference saved, deleted and
// the list of preferences.
void ApplyPreferencesLast(IsisDriver& d, const PreferenceOptions& o);
