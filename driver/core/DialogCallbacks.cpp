// The callbacks the driver's dialog resources export by name: each start
// registers its window under the dialog's id and finishes its controls,
// each exit and cancel releases it; the basic pages' OK checks that the
// settings can be scanned. Also the open-dialog table's operations.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/DialogSetup.h"
#include "core/DialogWindowTable.h"
#include "core/DllLoader.h"
#include "core/GammaDialog.h"
#include "core/MakerFolders.h"
#include "core/PixProfile.h"
#include "core/SDK_DRIVERC.h"
#include "core/TovPanel.h"
#include "core/TraceLog.h"
#include "kit/choice.h"
#include "kit/dialog.h"
#include "kit/pixerr.h"
#include "platform/process.h"
#include "platform/version.h"
#include "ui/messagebox.h"

namespace {

// The panel is sent every tag value for this reason when a dialog opens.
constexpr int kPanelReasonDialog = 7;
// The panel hears that a settings dialog opened or closed.
constexpr int kPanelDialogChanged = 24;
constexpr const char* kUtilityProgram = "utility.exe";
constexpr size_t kFolderSize = 260;
// The standard id of a dialog's OK button.
constexpr int kIdOk = 1;

// The extended dialog's window, for the whole process as the panel asks.
std::atomic<ui::WindowId> g_extendedDialog{0};
// DefaultPageSize as CONFIGUREDIALOG found it, for its Cancel.
std::string& SavedDefaultPageSize() {
  // Allocated once and never freed, so no exit-time destructor can take it from a dialog still
  // closing. There is one text per process, shared by the driver objects.
  static auto* text = new std::string;
  return *text;
}

// An unchecked downcast: the exported callbacks receive the base pointer, and the object behind it
// has to be an SDK_DRIVERC. A null pointer stays null.
SDK_DRIVERC* Driver(SDKDriverBaseC* driver) { return static_cast<SDK_DRIVERC*>(driver); }

// The product version of the barcode reader's library the process has
// loaded, blanks removed and commas made points ("2.1.0.4"); "Unknown"
// while none is loaded or its file carries no version.
std::string BarcodeLibraryVersion() {
  constexpr const char* kBarcodeLibrary = "deroro.dll";
  constexpr size_t kVersionSize = 256;
  const std::unique_ptr<platform::Module> library = FindLoadedLibrary(kBarcodeLibrary);
  char text[kVersionSize] = {};
  if (!library ||
      !platform::ReadFileVersionString(library->Path().c_str(), "ProductVersion", text, sizeof text))
    return "Unknown";
  std::string version;
  for (const char* c = text; *c; ++c) {
    if (*c == ' ') continue;
    version += *c == ',' ? '.' : *c;
  }
  return version;
}

// The tabbed dialog (sheet) of a page, or the dialog itself.
ui::WindowId SheetOf(ui::WindowId window) {
  // A page is a child of its sheet, so the parent is the sheet; a dialog without a parent stands
  // for itself. OK and Default buttons are looked up through this.
  const ui::WindowId parent = ui::GetParent(window);
  return parent ? parent : window;
}

// prepare(id) and controls: what almost every start does. (A combo box
// of the window layer is as high as its closed field, and its list opens
// to its items by itself: the page-size list needs no height of its own.)
void Prepare(SDK_DRIVERC* d, ui::WindowId window, int id) {
  // The counterpart of Close: the window and id given here must be given again there, or the table
  // entry is not matched while the window lives.
  d->Members()->m_DialogWindows.OpenDialog(*d, window, id);
  EnumDialogSliders(d, window);
}

void Close(SDK_DRIVERC* d, ui::WindowId window, int id) {
  d->Members()->m_DialogWindows.CloseDialog(*d, window, id);
}

// The OK button of a settings dialog while the TWAIN bridge drives the
// driver: "Scan" unless it asked for the settings only.
void SetOkText(SDK_DRIVERC* d, ui::WindowId window, bool always) {
  // `always` skips the bridge test, as the extended dialog needs; the tab pages pass false and
  // keep the resource's text outside the bridge. IsScanFlag3 true means settings only, hence "OK".
  if (!always && !d->IsTwainBridge()) return;
  const ui::WindowId ok = ui::GetDlgItem(SheetOf(window), kIdOk);
  if (!ok) return;
  ui::SetWindowText(ok, d->Translate(d->IsScanFlag3() ? "OK" : "Scan"));
}

// The buttons belong to the sheet and not to the page, so this runs again for each page of a sheet
// that starts, and the calls have to bear repetition on the same sheet.
void SetupSheet(SDK_DRIVERC* d, ui::WindowId page) {
  const ui::WindowId sheet = SheetOf(page);
  FitTabSheetToPage(page);
  SetTabSheetButtons(d, sheet);
  KeepDefaultButtonOrder(sheet);
  SubclassDefaultButton(ui::GetDlgItem(sheet, kCtrlSheetDefault));
  SubclassTabSheet(sheet, d);
}

// The basic pages: the sheet set up, its Default button taking the focus
// (the engine hands an edit's typing to its tag whenever another control
// is used), the Area button hidden unless asked for.
void SetupBasicPage(SDK_DRIVERC* d, ui::WindowId page) {
  const ui::WindowId sheet = SheetOf(page);
  SetupSheet(d, page);
  if (const ui::WindowId def = ui::GetDlgItem(sheet, kCtrlSheetDefault)) ui::SetFocus(def);
  HideAreaButton(d, page);
}

// The common body of the start callbacks: trace, register and prepare, then return 0. Callbacks
// with more to do call it first and add their steps after it.
int Start(SDKDriverBaseC* driver, ui::WindowId window, const char* name, int id) {
  WriteTrace(name);
  Prepare(Driver(driver), window, id);
  return 0;
}

int CloseOwn(SDKDriverBaseC* driver, ui::WindowId window, const char* name, int id) {
  WriteTrace(name);
  Close(Driver(driver), window, id);
  return 0;
}

// For the dialogs whose OK also copies brightness and contrast to all windows. Their cancel
// callbacks go through CloseOwn instead and so spread nothing.
int CloseAndSpread(SDKDriverBaseC* driver, ui::WindowId window, const char* name, int id) {
  WriteTrace(name);
  SDK_DRIVERC* d = Driver(driver);
  Close(d, window, id);
  d->PutBrightnessContrastToAllWindows();
  return 0;
}

// The check comes before Close: when it refuses, PIX_ERR_CANCEL is returned and the dialog is
// still in the table, ready for the user to change the settings.
int ConfirmAndClose(SDKDriverBaseC* driver, ui::WindowId window, const char* name, int id) {
  WriteTrace(name);
  SDK_DRIVERC* d = Driver(driver);
  if (!ConfirmScanPossible(d)) return PIX_ERR_CANCEL;
  Close(d, window, id);
  return 0;
}

// Shared by the two TWAIN pages. It does what TAB_BASIC_SETTING_start does, then creates the scan
// panel and sets the sheet's OK text.
void TwainPageStart(SDKDriverBaseC* driver, ui::WindowId page, const char* name, int id) {
  SDK_DRIVERC* d = Driver(driver);
  WriteTrace(name);
  WriteTrace(name);
  Prepare(d, page, id);
  SetupBasicPage(d, page);
  d->CreateScanPanel(nullptr);
  SetOkText(d, page, false);
}

// A missing tag and one that cannot be read both give an empty text, so callers need no handler of
// their own.
std::string RawText(SDK_DRIVERC* d, const char* tag) {
  SDKTagBaseC* t = d->FindTagByName(tag);
  if (!t) return {};
  try {
    return t->GetAsciiValue();
  } catch (int) {
    return {};
  }
}

}  // namespace

// ------------------------------------------------------------ the table

ui::WindowId CDialogWindowTable::ExtendedDialogWindow() { return g_extendedDialog.load(); }

// Places and prepares the window, brings the panel up to date, enters the window in the table, and
// last adjusts its look and window procedure. A null or dead window skips the placing, but the
// panel is still told.
void CDialogWindowTable::OpenDialog(SDK_DRIVERC& driver, ui::WindowId window, int dialogId) {
  if (window && ui::IsWindow(window)) {
    // Only a window without a parent is moved; a tab page goes where its sheet goes.
    if (!ui::GetParent(window)) {
      ui::PlaceAfter(window, 0);
      KeepWindowOnDesktop(window);
    }
    PrepareDialogControls(window);
  }
  if (dialogId == kDialogIdExtended) g_extendedDialog.store(window);

  DriverMembersC& m = *driver.Members();
  if (m.m_pTovPanel) {
    const bool extendedForScanning = dialogId == kDialogIdExtended && !driver.IsScanFlag3();
    uintptr_t panel = 0;
    try {
      panel = driver.GetPanelWindow(1);
      // The panel is read only with an open scanner and no visible panel window; the settings are
      // sent to it either way.
      if (driver.IsScannerOpen() && (!panel || !ui::IsWindowVisible(panel))) driver.ScanReadPanel();
      driver.SendSettingsToPanel(0, kPanelReasonDialog);
    } catch (int) {
      // The panel's view is a convenience: the dialog opens without it.
    }
    // Outside the try, so the notice goes out even after a failed exchange; `panel` is then 0 if
    // GetPanelWindow was the call that threw.
    if (m.m_bPanelNotification)
      m.m_pTovPanel->Notify(panel, kPanelDialogChanged, extendedForScanning ? 1 : 0, 0);
  }

  // Id 0 means unregistered, as for TAB_BLACKRATIO_SETTING. The first free entry is taken; with
  // none free the dialog still opens, but SendToDialog will not reach it. The lock covers the
  // table alone and is not held during the panel and window calls.
  if (dialogId != 0 && window) {
    std::lock_guard guard(m_cs);
    for (Entry& e : m_Entries)
      if (!e.window) {
        e = {window, dialogId};
        break;
      }
  }

  // The preview square: the largest side the client area holds, on the
  // preview's grid of four.
  if (const ui::WindowId square = ui::GetDlgItem(window, kCtrlSquarePreview)) {
    const std::optional<ui::Rect> client = ui::GetWindowRect(window);
    const std::optional<ui::Rect> r = ui::GetWindowRect(square);
    if (client && r) {
      const int smaller = std::min(client->Width() + 1, client->Height() + 1);
      // Integer division moves the side in steps of four: a client of 300 by 207 gives smaller =
      // 208, then 203 / 4 = 50 and a side of 50 * 4 + 6 = 206.
      const int side = (smaller - 5) / 4 * 4 + 6;
      ui::MoveWindow(square, {r->left, r->top, r->left + side, r->top + side});
    }
  }
  // A driver whose dialogs close only through their buttons takes the
  // close box away (a page's window has none of its own).
  if (m.m_nNoClose != 0 && window && ui::IsWindow(window) && !ui::GetParent(window))
    ui::SetStyle(window, ui::GetStyle(window) | ui::kStyleNoClose);
  // The driver's own window procedure over the dialog's, unless the
  // settings file turns it off.
  if (window && PixProfile().GetProfileInt("Options", "SetWndProc", 1) != 0)
    SubclassDialogWindow(driver, window);
  // Comes after the registration and the window procedure, and also runs for dialogs with id 0.
  PaintSliderSymbols(&driver, window);
}

// Whether the extended dialog is closing is settled first, because the loop below clears
// g_extendedDialog and the panel notice at the end still needs the answer.
void CDialogWindowTable::CloseDialog(SDK_DRIVERC& driver, ui::WindowId window, int dialogId) {
  // The extended dialog closing is the one a scan may still follow.
  const bool extendedClosing = window && window == g_extendedDialog.load();
  if (dialogId != 0) {
    std::lock_guard guard(m_cs);
    for (Entry& e : m_Entries) {
      if (!e.window) continue;
      // With a window given, both window and id must match, since several dialogs share an id,
      // such as the two "others" pages; entries whose window no longer exists are swept out on the
      // way. With window 0, the id alone decides and each entry under it goes.
      const bool mine = window ? (e.window == window && e.dialogId == dialogId) || !ui::IsWindow(e.window)
                               : e.dialogId == dialogId;
      if (!mine) continue;
      if (window) {
        // Clears the extended dialog only if it is this entry's window. The copy is needed because
        // a failed compare_exchange writes the current value into `expected`, which would
        // otherwise overwrite the entry.
        ui::WindowId expected = e.window;
        g_extendedDialog.compare_exchange_strong(expected, 0);
      }
      // No break follows, so the pass also frees duplicates and further dead entries.
      e = {};
    }
  }
  DriverMembersC& m = *driver.Members();
  if (m.m_pTovPanel && m.m_bPanelNotification) {
    // Unlike on opening, the scanner must be open as well before the panel is told that a scan may
    // follow.
    const bool extendedForScanning =
        driver.IsScannerOpen() && extendedClosing && !driver.IsScanFlag3();
    m.m_pTovPanel->Notify(window, kPanelDialogChanged, extendedForScanning ? 1 : 0, 0);
  }
}

// Sending waits for each window's procedure, so one window's handler may destroy another before
// its turn; IsWindow is therefore asked just before each send.
void CDialogWindowTable::SendToAll(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  for (ui::WindowId w : Windows())
    if (ui::IsWindow(w)) ui::SendMessage(w, message, wParam, lParam);
}

// The matching windows are copied under the lock and sent to after its release. A handler may
// close its dialog and so enter CloseDialog, which takes m_cs itself.
void CDialogWindowTable::SendToDialog(int dialogId, uint32_t message, uintptr_t wParam,
                                      intptr_t lParam) {
  std::vector<ui::WindowId> windows;
  {
    std::lock_guard guard(m_cs);
    for (const Entry& e : m_Entries)
      if (e.window && e.dialogId == dialogId) windows.push_back(e.window);
  }
  for (ui::WindowId w : windows)
    if (ui::IsWindow(w)) ui::SendMessage(w, message, wParam, lParam);
}

// ------------------------------------------------------ the conflict check

std::string BuildScanImpossibleMessage(SDK_DRIVERC* d) {
  // A missing or unreadable tag counts as 0. Tests for "not the value" then list their line, as
  // with BitsPerSample, while tests for one certain value, as with ScanSide, leave it out.
  auto raw = [d](const char* name) -> long {
    SDKTagBaseC* t = d->FindTagByName(name);
    if (!t) return 0;
    try {
      return t->GetLong(0);
    } catch (int) {
      return 0;
    }
  };
  // Read apart from the others because the tag holds a rational; it too falls back to 0.
  long resolution = 0;
  if (SDKTagBaseC* x = d->FindTagByName("XResolution")) {
    try {
      resolution = x->GetRat(0).ToLong();
    } catch (int) {
      resolution = 0;
    }
  }
  struct Line {
    bool listed;
    const char* text;
  };
  // A line is listed when its setting departs from what the test expects, independently of the
  // others. One sample of 8 bits at 100 dpi, size 64 by 64 and the rest at 0, lists only the mode
  // line.
  const Line lines[] = {
      {raw("SamplesPerPixel") != 1 || raw("BitsPerSample") != 1, "Please change the mode."},
      {raw("ScanSide") == 2, "Please change scanning side."},
      {raw("TagDeleteHole") != 0, "Please change Punch Hole Removal setting."},
      {raw("TransparentAndGroundColorRemoveEnable") != 0,
       "Please change prevent bleed through and remove background."},
      {raw("TagImageQuality") == 1,
       "Please set the image quality from the image quality priority to the speed priority."},
      {resolution != 100, "Please reduce the dots per inch."},
      {!(raw("ImageWidth") == 64 && raw("ImageLength") == 64),
       "Please reduce the size or the scanning area."},
  };
  std::string text = d->Translate(
      "With the present setting, it is not possible to scan.\r\nPlease change the following item.");
  text += "\r\n\r\n";
  // The lines are translated one at a time, so the English texts above double as the lookup keys
  // and must stay the same as those in the language file.
  for (const Line& line : lines)
    if (line.listed) text += d->Translate(line.text) + "\r\n";
  return text;
}

// IsScanImpossible answers 0 when the settings can be scanned. Otherwise the user gets a warning
// with only an OK button, and false makes ConfirmAndClose refuse the close.
bool ConfirmScanPossible(SDK_DRIVERC* d) {
  if (d->IsScanImpossible(0) == 0) return true;
  ui::MessageBoxStyle style;
  style.buttons = ui::Buttons::Ok;
  style.icon = ui::Icon::Warning;
  ui::ShowMessageBox(ui::GetForegroundWindow(), BuildScanImpossibleMessage(d),
                     d->Translate("ATTENTION"), style);
  return false;
}

// ------------------------------------------------------------- callbacks

#define VX_START(Name, Id)                                     \
  VX_DIALOG_EXPORT Name##_start(SDKDriverBaseC* d, ui::WindowId w) { \
    return Start(d, w, #Name "_start", Id);                    \
  }
// Pastes the exported name together and traces that same text: VX_CLOSE(AREADIALOG, _exit, ...)
// defines AREADIALOG_exit. The dialog resources look these names up, so renaming one cuts its
// dialog off.
#define VX_CLOSE(Name, Suffix, Id)                                      \
  VX_DIALOG_EXPORT Name##Suffix(SDKDriverBaseC* d, ui::WindowId w) {    \
    return CloseOwn(d, w, #Name #Suffix, Id);                           \
  }

// Some dialogs share an id on purpose: AREADIALOG and TAB_SCANAREA_SETTING both register as
// kDialogIdArea, so a message sent to that id reaches whichever is open. An exit must use the id
// its start used.
VX_START(AREADIALOG, kDialogIdArea)
VX_START(FILTERDIALOG, kDialogIdFilter)
VX_START(FILTERDIALOGEX, kDialogIdFilterEx)
VX_START(OCRDIALOG, kDialogIdOcr)
VX_START(TAB_SCANAREA_SETTING, kDialogIdArea)
VX_START(EXTENDEDMOREDIALOG, kDialogIdExtendedMore)
VX_START(MOREDIALOGEX, kDialogIdMoreEx)
VX_START(TAB_BLACKRATIO_SETTING, 0)

VX_CLOSE(AREADIALOG, _exit, kDialogIdArea)
VX_CLOSE(AREADIALOG, _exitcancel, kDialogIdArea)
VX_CLOSE(FILTERDIALOG, _exit, kDialogIdFilter)
VX_CLOSE(FILTERDIALOG, _exitcancel, kDialogIdFilter)
VX_CLOSE(FILTERDIALOGEX, _exit, kDialogIdFilterEx)
VX_CLOSE(FILTERDIALOGEX, _exitcancel, kDialogIdFilterEx)
VX_CLOSE(EXTENDEDAREADIALOG, _exit, kDialogIdExtendedArea)
VX_CLOSE(EXTENDEDAREADIALOG, _exitcancel, kDialogIdExtendedArea)
VX_CLOSE(OCRDIALOG, _exit, kDialogIdOcr)
VX_CLOSE(OCRDIALOG, _exitcancel, kDialogIdOcr)
VX_CLOSE(CONFIGUREDIALOG, _exit, kDialogIdConfigure)
VX_CLOSE(BARCODEDIALOG, _exit, kDialogIdBarcode)
VX_CLOSE(BARCODEDIALOG, _exitcancel, kDialogIdBarcode)
VX_CLOSE(TAB_IMAGEPROCESSING_SETTING, _exit, kDialogIdTabImageProcessing)
VX_CLOSE(TAB_IMAGEPROCESSING_SETTING, _exitcancel, kDialogIdTabImageProcessing)
VX_CLOSE(TAB_OTHERS_SETTING, _exit, kDialogIdTabOthers)
VX_CLOSE(TAB_OTHERS_SETTING, _exitcancel, kDialogIdTabOthers)
VX_CLOSE(TAB_TWAIN_OTHERS_SETTING, _exit, kDialogIdTabOthers)
VX_CLOSE(TAB_TWAIN_OTHERS_SETTING, _exitcancel, kDialogIdTabOthers)
VX_CLOSE(TAB_OPENDIRECT_BASIC_SETTING, _exit, kDialogIdTabOpenDirectBasic)
VX_CLOSE(TAB_OPENDIRECT_BASIC_SETTING, _exitcancel, kDialogIdTabOpenDirectBasic)
VX_CLOSE(TAB_OPENDIRECT_BASIC_SETTING_MIRAM, _exit, kDialogIdTabOpenDirectBasic)
VX_CLOSE(TAB_OPENDIRECT_BASIC_SETTING_MIRAM, _exitcancel, kDialogIdTabOpenDirectBasic)
VX_CLOSE(TAB_SCANAREA_SETTING, _exit, kDialogIdArea)
VX_CLOSE(TAB_SCANAREA_SETTING, _exitcancel, kDialogIdArea)
VX_CLOSE(EXTENDEDMOREDIALOG, _exit, kDialogIdExtendedMore)
VX_CLOSE(EXTENDEDMOREDIALOG, _exitcancel, kDialogIdExtendedMore)
VX_CLOSE(MOREDIALOGEX, _exit, kDialogIdMoreEx)
VX_CLOSE(MOREDIALOGEX, _exitcancel, kDialogIdMoreEx)
VX_CLOSE(ORIENTATIONDIALOG, _exit, kDialogIdOrientation)
VX_CLOSE(ORIENTATIONDIALOG, _exitcancel, kDialogIdOrientation)
VX_CLOSE(SETDIALOG, _exitcancel, kDialogIdSet)
VX_CLOSE(MOREDIALOG, _exitcancel, kDialogIdMore)
VX_CLOSE(EXTENDEDDIALOG, _exitcancel, kDialogIdExtended)
VX_CLOSE(TAB_BRIGHTNESS_SETTING, _exitcancel, kDialogIdTabBrightness)
VX_CLOSE(TAB_BASIC_SETTING, _exitcancel, kDialogIdTabBasic)
VX_CLOSE(TAB_TWAIN_BASIC_SETTING, _exitcancel, kDialogIdTabTwainBasic)
VX_CLOSE(TAB_TWAIN_IMAGEPROCESSING_SETTING, _exitcancel, kDialogIdTabTwainImageProcessing)

VX_DIALOG_EXPORT SETDIALOG_exit(SDKDriverBaseC* d, ui::WindowId w) {
  return CloseAndSpread(d, w, "SETDIALOG_exit", kDialogIdSet);
}
VX_DIALOG_EXPORT MOREDIALOG_exit(SDKDriverBaseC* d, ui::WindowId w) {
  return CloseAndSpread(d, w, "MOREDIALOG_exit", kDialogIdMore);
}
VX_DIALOG_EXPORT EXTENDEDDIALOG_exit(SDKDriverBaseC* d, ui::WindowId w) {
  return CloseAndSpread(d, w, "EXTENDEDDIALOG_exit", kDialogIdExtended);
}
VX_DIALOG_EXPORT TAB_BRIGHTNESS_SETTING_exit(SDKDriverBaseC* d, ui::WindowId w) {
  return CloseAndSpread(d, w, "TAB_BRIGHTNESS_SETTING_exit", kDialogIdTabBrightness);
}
// The three basic and TWAIN page exits from here on may return PIX_ERR_CANCEL; the cancel
// callbacks of the same pages close without the check.
VX_DIALOG_EXPORT TAB_BASIC_SETTING_exit(SDKDriverBaseC* d, ui::WindowId w) {
  return ConfirmAndClose(d, w, "TAB_BASIC_SETTING_exit", kDialogIdTabBasic);
}
VX_DIALOG_EXPORT TAB_TWAIN_BASIC_SETTING_exit(SDKDriverBaseC* d, ui::WindowId w) {
  return ConfirmAndClose(d, w, "TAB_TWAIN_BASIC_SETTING_exit", kDialogIdTabTwainBasic);
}
VX_DIALOG_EXPORT TAB_TWAIN_IMAGEPROCESSING_SETTING_exit(SDKDriverBaseC* d, ui::WindowId w) {
  return ConfirmAndClose(d, w, "TAB_TWAIN_IMAGEPROCESSING_SETTING_exit",
                         kDialogIdTabTwainImageProcessing);
}

VX_DIALOG_EXPORT ORIENTATIONDIALOG_start(SDKDriverBaseC* d, ui::WindowId w) {
  Start(d, w, "ORIENTATIONDIALOG_start", kDialogIdOrientation);
  FitImageStatics(w);
  return 0;
}

VX_DIALOG_EXPORT CONFIGUREDIALOG_start(SDKDriverBaseC* d, ui::WindowId w) {
  Start(d, w, "CONFIGUREDIALOG_start", kDialogIdConfigure);
  // Kept at opening because Cancel has to undo a change made to the tag while the dialog was up;
  // CONFIGUREDIALOG_exitcancel writes it back.
  SavedDefaultPageSize() = RawText(Driver(d), "DefaultPageSize");
  return 0;
}

VX_DIALOG_EXPORT CONFIGUREDIALOG_exitcancel(SDKDriverBaseC* d, ui::WindowId w) {
  // The window is released first, so the table is in order whatever happens to the tag afterwards.
  CloseOwn(d, w, "CONFIGUREDIALOG_exitcancel", kDialogIdConfigure);
  if (SDKTagBaseC* t = Driver(d)->FindTagByName("DefaultPageSize")) {
    try {
      t->SetAsciiValue(SavedDefaultPageSize());
    } catch (int) {
      // A size that is gone meanwhile: the tag keeps the one it has.
    }
  }
  return 0;
}

// The TWAIN bridge's feeding and batch-separation window takes the
// caption its request names; the resource's own stays when that text
// cannot be read.
VX_DIALOG_EXPORT EXTENDEDBATCHSEPDIALOG_start(SDKDriverBaseC* driver, ui::WindowId w) {
  WriteTrace("EXTENDEDBATCHSEPDIALOG_start");
  std::string title;
  // The one start that accepts a null driver. It does not go through Start, so this window gets no
  // table entry and no slider set-up.
  if (driver && Driver(driver)->TwainBatchsepDlg.RequestTitle(&title)) ui::SetWindowText(w, title);
  return 0;
}

VX_DIALOG_EXPORT SETDIALOG_start(SDKDriverBaseC* driver, ui::WindowId w) {
  SDK_DRIVERC* d = Driver(driver);
  Start(driver, w, "SETDIALOG_start", kDialogIdSet);
  // Recorded after Start, so code that runs during OpenDialog still sees the earlier value of
  // m_hDriverDialog.
  d->Members()->m_hDriverDialog = w;
  HideAreaButton(d, w);
  return 0;
}

VX_DIALOG_EXPORT MOREDIALOG_start(SDKDriverBaseC* driver, ui::WindowId w) {
  Start(driver, w, "MOREDIALOG_start", kDialogIdMore);
  Driver(driver)->Members()->m_hDriverDialog = w;
  return 0;
}

VX_DIALOG_EXPORT EXTENDEDDIALOG_start(SDKDriverBaseC* driver, ui::WindowId w) {
  SDK_DRIVERC* d = Driver(driver);
  Start(driver, w, "EXTENDEDDIALOG_start", kDialogIdExtended);
  d->Members()->m_hDriverDialog = w;
  d->CreateScanPanel(nullptr);
  // Passes true, so the text is set even without the TWAIN bridge: "Scan", or "OK" when only the
  // settings were asked for.
  SetOkText(d, w, true);
  return 0;
}

VX_DIALOG_EXPORT EXTENDEDAREADIALOG_start(SDKDriverBaseC* driver, ui::WindowId w) {
  SDK_DRIVERC* d = Driver(driver);
  Start(driver, w, "EXTENDEDAREADIALOG_start", kDialogIdExtendedArea);
  d->PutBrightnessContrastToAllWindows();
  // With settings only there is nothing to preview. The button is found by its binding and not by
  // an id; controls without a binding are passed over.
  if (d->IsScanFlag3()) {
    for (ui::WindowId c : ui::GetChildren(w)) {
      const kit::ControlBinding* b = kit::BindingOf(c);
      if (b && b->kind == kit::BindingKind::PreviewButton) {
        ui::ShowWindow(c, false);
        ui::EnableWindow(c, false);
      }
    }
  }
  return 0;
}

VX_DIALOG_EXPORT BARCODEDIALOG_start(SDKDriverBaseC* d, ui::WindowId w) {
  Start(d, w, "BARCODEDIALOG_start", kDialogIdBarcode);
  // Which barcode reader the settings are for. The language file's format
  // is taken only with the one "%s" the English has.
  if (const ui::WindowId version = ui::GetDlgItem(w, kCtrlBarcodeVersion)) {
    constexpr const char* kFormat = "Barcode module Ver.%s";
    std::string format = Driver(d)->Translate(kFormat);
    const size_t at = format.find("%s");
    // Accepts a translation only if "%s" is its sole percent sign: "Modul %s" passes, while "100%
    // %s" and "%s %s" fall back to the English text.
    if (at == std::string::npos || format.find('%', at + 2) != std::string::npos ||
        format.find('%') != at)
      format = kFormat;
    // Searched again because the format may just have been replaced; both possible texts contain
    // "%s", so the position is valid. The version is put in by plain replacement, giving for
    // example "Barcode module Ver.2.1.0.4".
    const size_t mark = format.find("%s");
    ui::SetWindowText(version, format.replace(mark, 2, BarcodeLibraryVersion()));
  }
  return 0;
}

VX_DIALOG_EXPORT TAB_BASIC_SETTING_start(SDKDriverBaseC* driver, ui::WindowId page) {
  SDK_DRIVERC* d = Driver(driver);
  WriteTrace("TAB_BASIC_SETTING_start");
  WriteTrace("TAB_BASIC_SETTING_start");
  // Prepare comes before the sheet set-up, as in the other page starts. This page neither creates
  // the scan panel nor touches the OK text.
  Prepare(d, page, kDialogIdTabBasic);
  SetupBasicPage(d, page);
  return 0;
}

VX_DIALOG_EXPORT TAB_OPENDIRECT_BASIC_SETTING_start(SDKDriverBaseC* driver, ui::WindowId page) {
  SDK_DRIVERC* d = Driver(driver);
  WriteTrace("TAB_OPENDIRECT_BASIC_SETTING_start");
  Prepare(d, page, kDialogIdTabOpenDirectBasic);
  SetupBasicPage(d, page);
  return 0;
}

VX_DIALOG_EXPORT TAB_OPENDIRECT_BASIC_SETTING_MIRAM_start(SDKDriverBaseC* driver,
                                                          ui::WindowId page) {
  SDK_DRIVERC* d = Driver(driver);
  WriteTrace("TAB_OPENDIRECT_BASIC_SETTING_MIRAM_start");
  // Registers under the same id as TAB_OPENDIRECT_BASIC_SETTING, so both variants answer to one id
  // and their exits release that same id.
  Prepare(d, page, kDialogIdTabOpenDirectBasic);
  SetupBasicPage(d, page);
  return 0;
}

VX_DIALOG_EXPORT TAB_TWAIN_BASIC_SETTING_start(SDKDriverBaseC* d, ui::WindowId page) {
  TwainPageStart(d, page, "TAB_TWAIN_BASIC_SETTING_start", kDialogIdTabTwainBasic);
  return 0;
}

VX_DIALOG_EXPORT TAB_TWAIN_IMAGEPROCESSING_SETTING_start(SDKDriverBaseC* d, ui::WindowId page) {
  TwainPageStart(d, page, "TAB_TWAIN_IMAGEPROCESSING_SETTING_start",
                 kDialogIdTabTwainImageProcessing);
  return 0;
}

VX_DIALOG_EXPORT TAB_BRIGHTNESS_SETTING_start(SDKDriverBaseC* driver, ui::WindowId page) {
  SDK_DRIVERC* d = Driver(driver);
  Start(driver, page, "TAB_BRIGHTNESS_SETTING_start", kDialogIdTabBrightness);
  // SetupSheet instead of SetupBasicPage: the focus is not moved to the Default button and no Area
  // button is hidden.
  SetupSheet(d, page);
  d->CreateScanPanel(nullptr);
  SetOkText(d, page, false);
  return 0;
}

VX_DIALOG_EXPORT TAB_IMAGEPROCESSING_SETTING_start(SDKDriverBaseC* driver, ui::WindowId page) {
  Start(driver, page, "TAB_IMAGEPROCESSING_SETTING_start", kDialogIdTabImageProcessing);
  SetupSheet(Driver(driver), page);
  return 0;
}

namespace {

// Shared by both "others" pages. The ultrasonic check box is shown only if the model can detect
// double feeds that way; a page without the control is finished after the sheet set-up.
void OthersStart(SDKDriverBaseC* driver, ui::WindowId page, const char* name) {
  SDK_DRIVERC* d = Driver(driver);
  Start(driver, page, name, kDialogIdTabOthers);
  SetupSheet(d, page);
  const ui::WindowId check = ui::GetDlgItem(page, kCtrlUltrasonicCheck);
  if (!check) return;
  if (d->Members()->m_Caps.doubleFeedUltrasonic) {
    ui::ShowWindow(check, true);
    return;
  }
  // Without the capability the box is hidden, disabled and shrunk to nothing at its own top left
  // corner, so it neither shows, takes input nor covers an area.
  ui::ShowWindow(check, false);
  ui::EnableWindow(check, false);
  if (const std::optional<ui::Rect> r = ui::GetWindowRect(check))
    ui::MoveWindow(check, {r->left, r->top, r->left, r->top});
}

}  // namespace

VX_DIALOG_EXPORT TAB_OTHERS_SETTING_start(SDKDriverBaseC* d, ui::WindowId page) {
  OthersStart(d, page, "TAB_OTHERS_SETTING_start");
  return 0;
}

VX_DIALOG_EXPORT TAB_TWAIN_OTHERS_SETTING_start(SDKDriverBaseC* d, ui::WindowId page) {
  OthersStart(d, page, "TAB_TWAIN_OTHERS_SETTING_start");
  return 0;
}

VX_DIALOG_EXPORT TAB_AUTOCOLOR_SETTING_start(SDKDriverBaseC* driver, ui::WindowId w) {
  // Like the bleed-through and scan-wait pages below, this one skips Start: it is not entered in
  // the table and the panel is not told of it.
  WriteTrace("TAB_AUTOCOLOR_SETTING_start");
  PaintSliderSymbols(Driver(driver), w);
  EnumDialogSliders(Driver(driver), w);
  return 0;
}

VX_DIALOG_EXPORT TAB_BLEEDTHROUGH_SETTING_start(SDKDriverBaseC* driver, ui::WindowId w) {
  WriteTrace("TAB_BLEEDTHROUGH_SETTING_start");
  PrepareDialogControls(w);
  EnumDialogSliders(Driver(driver), w);
  return 0;
}

VX_DIALOG_EXPORT TAB_SCANWAIT_SETTING_start(SDKDriverBaseC* driver, ui::WindowId w) {
  WriteTrace("TAB_SCANWAIT_SETTING_start");
  EnumDialogSliders(Driver(driver), w);
  return 0;
}

VX_DIALOG_EXPORT ABOUTDIALOG_start(SDKDriverBaseC* driver, ui::WindowId w) {
  WriteTrace("ABOUTDIALOG_start");
  FillAboutBox(Driver(driver), w);
  return 0;
}

VX_DIALOG_EXPORT OnSDKDialogOpen(SDKDriverBaseC*, ui::WindowId) { return 0; }

// Close and cancel both set the dialog kind back to 0; OnSDKDialogOpen does not set it.
VX_DIALOG_EXPORT OnSDKDialogClose(SDKDriverBaseC* driver, ui::WindowId) {
  Driver(driver)->Members()->m_nDialogKind = 0;
  return 0;
}

VX_DIALOG_EXPORT OnSDKDialogCancel(SDKDriverBaseC* driver, ui::WindowId) {
  Driver(driver)->Members()->m_nDialogKind = 0;
  return 0;
}

VX_DIALOG_EXPORT SDKRescanFunc(SDKDriverBaseC* driver, ui::WindowId) {
  // Puts 1 into the first value of the Rescan tag; a driver without that tag ignores the request.
  if (SDKTagBaseC* rescan = Driver(driver)->FindTagByName("Rescan")) rescan->SetLong(0, 1);
  return 0;
}

// Returns 0 whatever happens: a missing folder ends it quietly, and a failed start is only traced.
VX_DIALOG_EXPORT SDKRunScannerUtility(SDKDriverBaseC*, ui::WindowId) {
  char folder[kFolderSize] = {};
  if (GetMakerFolder(folder, sizeof folder, kMakerFolderSharedFiles) != 0 || !folder[0]) return 0;
  // The program alone, without a shell and without arguments.
  platform::ProcessStart start;
  // Joined without a separator, so the folder text has to end with one.
  start.program = std::string(folder) + kUtilityProgram;
  int error = 0;
  std::unique_ptr<platform::Process> utility = platform::Process::Start(start, &error);
  if (!utility) {
    // Gives a positive system error the HRESULT form, so 2 is traced as 0x80070002; zero or a
    // negative value is traced as it is.
    const uint32_t code = error > 0 ? 0x80070000u | (static_cast<uint32_t>(error) & 0xFFFF)
                                    : static_cast<uint32_t>(error);
    TraceFormat("CreateProcess (utility.exe) error 0x%x", code);
  }
  return 0;
}
