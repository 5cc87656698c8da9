// The page-size buttons and PAGESIZEDIALOG: a user's page size named,
// sized and stored, a user's size deleted or the whole list reset, and the
// range of sizes a user may give.
#include "settings/PageSizeDialog.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "core/DialogHost.h"
#include "core/DialogWindowTable.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "kit/pixmsg.h"
#include "platform/keystate.h"
#include "settings/MessageTexts.h"
#include "tags/ResolutionGeometryTags.h"
#include "ui/messagebox.h"
#include "ui/window.h"

namespace {

constexpr const char* kPageSizeDialog = "PAGESIZEDIALOG";
constexpr const char* kCaption = "Custom Page Size";
constexpr const char* kConfirmDeletion = "Confirm Page Size Deletion";
// The page-size dialog has no place in the open-dialog table.
constexpr int kPageSizeDialogId = 0;
// The name field takes this many characters.
constexpr size_t kNameLimit = 32;
// The name of the current size as the delete question shows it.
constexpr size_t kCurrentNameLimit = 255;
// A sub-dialog runs without this flag of the dialog that opens it.
constexpr uint32_t kTabbedDialogFlag = 0x80;
// An exit's answer that keeps its dialog open.
constexpr int kKeepDialogOpen = PIX_ERR_CANCEL;
// The model's minimum and maximum scan width and length.
constexpr int32_t kModelMinWidthText = 3100, kModelMaxWidthText = 3102;
constexpr int32_t kModelMinLengthText = 3104, kModelMaxLengthText = 3106;

const ui::MessageBoxStyle kWarning{.icon = ui::Icon::Warning};
const ui::MessageBoxStyle kWarningYesNo{.buttons = ui::Buttons::YesNo, .icon = ui::Icon::Warning};

SDK_DRIVERC* Driver(SDKDriverBaseC* driver) { return static_cast<SDK_DRIVERC*>(driver); }

std::string Translated(const char* english) { return kit::TranslateText(english); }

// Every tag's value kept, and put back, as the dialog engine keeps them.
void SaveAllValues(SDK_DRIVERC& d) {
  d.SDKDriverBaseC::HandleMessage(nullptr, PIX_TAG_SAVE_VALUE, 0, nullptr);
}
void RestoreAllValues(SDK_DRIVERC& d) {
  d.SDKDriverBaseC::HandleMessage(nullptr, PIX_TAG_RESTORE_VALUE, 0, nullptr);
}

// The text, at most `limit` characters, without blanks at either end.
std::string TrimmedName(const std::string& text, size_t limit) {
  char buffer[kCurrentNameLimit + 1] = {};
  std::strncpy(buffer, text.c_str(), std::min(limit, kCurrentNameLimit));
  SDK_DRIVERC::TrimLeadingSpaces(buffer);
  SDK_DRIVERC::TrimEndSpaces(buffer);
  return buffer;
}

// A name that cannot be a page size's: empty, a key separator, a control
// character, or the name of a standard size or of the automatic entry.
bool InvalidName(SDK_DRIVERC& d, const std::string& name) {
  if (name.empty() || name.find('\\') != std::string::npos) return true;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return true;
  }
  return d.PageSize.NameExists(name);
}

// The top-level window the button sits in: its dialog.
ui::WindowId DialogOf(ui::WindowId control) {
  ui::WindowId w = control;
  while (w && ui::GetParent(w)) w = ui::GetParent(w);
  return w ? w : ui::GetForegroundWindow();
}

// The side's rotation as the page size offers it again.
void SelectRotationOfTag(SDK_DRIVERC& d) {
  d.PageSize.SetRotated(d.TagRotationPage.GetLongValue(0) != 0);
}

}  // namespace

void SDK_DRIVERC::GetCustomPageSizeRange(SDKRatC width[2], SDKRatC length[2]) {
  const auto modelLength = [this](int32_t key) {
    return tagutil::ParseModelLength(GetModelText(key, "0in"));
  };
  width[0] = modelLength(kModelMinWidthText);
  width[1] = modelLength(kModelMaxWidthText);
  length[0] = modelLength(kModelMinLengthText);
  length[1] = modelLength(kModelMaxLengthText);
}

int AskOverwrite(const std::string& name, const std::string& caption) {
  if (name.empty()) return -1;
  const std::string question = messagetext::FillInText(
      "The '%s' page size already exists.\n\nDo you want to overwrite it?", name);
  return static_cast<int>(
      ui::ShowMessageBox(ui::GetForegroundWindow(), question, caption, kWarningYesNo));
}

int ConfirmOverwrite(SDK_DRIVERC& d, const std::string& name, const std::string& caption) {
  PageSizeC& sizes = d.PageSize;
  const bool exists = sizes.ReadEntry(name, nullptr, nullptr);
  if (exists && AskOverwrite(name, caption) != static_cast<int>(ui::Answer::Yes))
    return kKeepDialogOpen;
  const std::string rotated = sizes.MakeRotatedName(name);
  const bool rotatedExists = sizes.ReadEntry(rotated, nullptr, nullptr);
  if (!exists) {
    if (!rotatedExists) return 0;
    if (AskOverwrite(rotated, caption) != static_cast<int>(ui::Answer::Yes)) return kKeepDialogOpen;
  }
  // Both go; what cannot be deleted is written over.
  for (const std::string& gone : {name, rotated}) {
    std::string twin;
    if (!sizes.ReadEntry(gone, nullptr, &twin)) continue;
    if (!twin.empty()) sizes.SetTwinName(twin, nullptr);
    sizes.DeleteSize(gone);
  }
  return 0;
}

extern "C" int PAGESIZEDIALOG_start(SDKDriverBaseC* driver, ui::WindowId dialog) {
  WriteTrace("PAGESIZEDIALOG_start");
  SDK_DRIVERC& d = *Driver(driver);
  d.Members()->m_DialogWindows.OpenDialog(d, dialog, kPageSizeDialogId);
  SaveAllValues(d);
  // The size is given upright.
  d.TagRotationPage.SDKTagLongC::SetLong(0, 0);
  d.PageSize.SetRotated(false);
  SDKRatC width[2], length[2];
  d.GetCustomPageSizeRange(width, length);
  d.CustomPageWidthInch.SetRange(width[0], width[1]);
  d.CustomPageLengthInch.SetRange(length[0], length[1]);
  // The fields start from the scan area.
  d.CustomPageWidthInch.SetRatValue(0, d.ImageWidthInch.GetRatValue(0));
  d.CustomPageLengthInch.SetRatValue(0, d.ImageLengthInch.GetRatValue(0));
  return 0;
}

extern "C" int PAGESIZEDIALOG_exit(SDKDriverBaseC* driver, ui::WindowId dialog) {
  WriteTrace("PAGESIZEDIALOG_exit");
  SDK_DRIVERC& d = *Driver(driver);
  d.Members()->m_DialogWindows.CloseDialog(d, dialog, kPageSizeDialogId);
  const std::string caption = Translated(kCaption);
  const std::string name = TrimmedName(d.CustomPageSize.GetAsciiValue(), kNameLimit);
  if (InvalidName(d, name)) {
    ui::ShowMessageBox(ui::GetForegroundWindow(), Translated("Invalid name."), caption, kWarning);
    return kKeepDialogOpen;
  }
  if (ConfirmOverwrite(d, name, caption) != 0) return kKeepDialogOpen;

  const uint32_t width = tagutil::PackInches(d.CustomPageWidthInch.GetRatValue(0));
  const uint32_t length = tagutil::PackInches(d.CustomPageLengthInch.GetRatValue(0));
  const PageSizeC::EntryRecord record{
      .units = static_cast<int>(d.Units.GetLongValue(0)), .custom = true, .rotated = false};
  const int error = d.PageSize.WriteEntry(name, nullptr, width, length, record, -1);
  // What was typed goes; only the stored size stays.
  RestoreAllValues(d);
  SelectRotationOfTag(d);
  if (error != 0) {
    ui::ShowMessageBox(
        ui::GetForegroundWindow(),
        messagetext::FillInNumber("Could not save custom page size. (Code %d)", error), caption,
        kWarning);
    return 0;
  }
  d.PageSizeEx.BuildList();
  d.PageSize.SetAsciiValue(name);
  return 0;
}

extern "C" int PAGESIZEDIALOG_exitcancel(SDKDriverBaseC* driver, ui::WindowId dialog) {
  WriteTrace("PAGESIZEDIALOG_exitcancel");
  SDK_DRIVERC& d = *Driver(driver);
  d.Members()->m_DialogWindows.CloseDialog(d, dialog, kPageSizeDialogId);
  RestoreAllValues(d);
  SelectRotationOfTag(d);
  return 0;
}

extern "C" int SDKAddPageSize(SDKDriverBaseC* driver, ui::WindowId button) {
  WriteTrace("SDKAddPageSize");
  if (!driver) return 0;
  SDK_DRIVERC& d = *Driver(driver);
  SDKDialogHostC* host = DialogHost();
  if (!host) {
    WriteTrace("SDKAddPageSize: no dialog engine to show PAGESIZEDIALOG");
    return 0;
  }
  host->RunSubDialog(driver, kPageSizeDialog, DialogOf(button),
                     host->CurrentFlags(driver) & ~kTabbedDialogFlag);
  // The list is full: "Custom..." goes grey and gives up the focus.
  if (!d.AddPageSizeEnabled.IsEnabled()) RefreshAroundButton(driver, button, 1);
  return 0;
}

extern "C" int SDKCustomAutoSize(SDKDriverBaseC* driver, ui::WindowId button) {
  WriteTrace("SDKCustomAutoSize");
  if (!driver) return 0;
  SDK_DRIVERC& d = *Driver(driver);
  SDKRatC width, length;
  const int result = d.MeasurePageBySize(&width, &length);
  if (result != 0) return result;
  // Kept within the sizes a user may give, as typed values are.
  d.CustomPageWidthInch.SetRat(0, width);
  d.CustomPageLengthInch.SetRat(0, length);
  if (button) RefreshAroundButton(driver, button, 1);
  return 0;
}

extern "C" int SDKDeletePageSize(SDKDriverBaseC* driver, ui::WindowId button) {
  WriteTrace("SDKDeletePageSize");
  if (!driver) return 0;
  SDK_DRIVERC& d = *Driver(driver);
  if (!d.DeletePageSizeEnabled.IsEnabled()) return 0;
  const std::string caption = Translated(kConfirmDeletion);
  if (platform::IsKeyDown(platform::Key::Shift)) {
    if (ui::ShowMessageBox(button, Translated("Are you sure you want to reset all page sizes?"),
                           caption, kWarningYesNo) == ui::Answer::Yes) {
      if (const int error = d.PageSize.ResetAll())
        ui::ShowMessageBox(
            button, messagetext::FillInNumber("Could not reset page sizes. (Code %d)", error),
            std::nullopt, kWarning);
      d.PageSizeEx.BuildList();
    }
  } else {
    const std::string name = TrimmedName(d.PageSize.GetAscii(), kCurrentNameLimit);
    if (ui::ShowMessageBox(button,
                           messagetext::FillInText("Are you sure you want to delete '%s'?", name),
                           caption, kWarningYesNo) == ui::Answer::Yes) {
      if (const int error = d.PageSize.DeleteSize(name))
        ui::ShowMessageBox(
            button,
            messagetext::FillInNumber("Could not delete the specified page size. (Code %d)", error),
            std::nullopt, kWarning);
      d.PageSizeEx.BuildList();
    }
  }
  // Nothing left to delete: "Delete" goes grey and gives up the focus.
  if (!d.DeletePageSizeEnabled.IsEnabled()) RefreshAroundButton(driver, button, -1);
  return 0;
}
