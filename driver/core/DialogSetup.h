// The driver's finish of its dialog windows after the kit's engine built
// them: edit limits and up-down fits, slider tick marks, the symbols
// beside the brightness and contrast sliders, the tabbed dialog's size and
// buttons, the About box; and the callbacks the settings dialogs export.
#pragma once

#include <cstdint>
#include <string>

#include "ui/window.h"

class SDK_DRIVERC;
class SDKDriverBaseC;
class SDKTagBaseC;

// Dialog ids under which the start callbacks register their windows.
enum : int {
  kDialogIdArea = 2,
  kDialogIdConfigure = 3,
  kDialogIdExtended = 4,
  kDialogIdExtendedArea = 5,
  kDialogIdExtendedMore = 6,
  kDialogIdMore = 7,
  kDialogIdMoreEx = 8,
  kDialogIdSet = 10,
  kDialogIdOrientation = 16,
  kDialogIdBarcode = 17,
  kDialogIdFilter = 20,
  kDialogIdFilterEx = 22,
  kDialogIdOcr = 23,
  kDialogIdTabBasic = 30,
  kDialogIdTabBrightness = 31,
  kDialogIdTabImageProcessing = 32,
  kDialogIdTabOthers = 33,
  kDialogIdTabOpenDirectBasic = 34,
  kDialogIdTabTwainBasic = 35,
  kDialogIdTabTwainImageProcessing = 36,
};

// Controls the set-up knows by id.
enum : int {
  kCtrlSquarePreview = 1234,
  kCtrlAreaButton = 1243,
  kCtrlUltrasonicCheck = 1070,
  kCtrlBarcodeVersion = 1244,
  kCtrlSheetDefault = 6,
  kCtrlSheetHelp = 9,
  kCtrlSheetApply = 12321,
  kCtrlAboutProduct = 1242,
  kCtrlAboutFirmware = 1110,
  kCtrlAboutCount = 1113,
  kCtrlAboutVersion = 1243,
};

// --- Controls of one dialog.
void PrepareDialogControls(ui::WindowId dialog);
void FitEditToUpDown(ui::WindowId control);
void KeepWindowOnDesktop(ui::WindowId window);
// Every engine slider of the dialog (and of its pages) gets its tick marks
// and follows its tag, with availability ignored while it runs.
void EnumDialogSliders(SDK_DRIVERC* driver, ui::WindowId dialog);
SDKTagBaseC* GetSliderTag(ui::WindowId control);
// Maximum, minimum and step of the slider's tag; throws PIX_ERR_SOFTWARE
// for a control the engine did not bind.
void GetSliderRange(ui::WindowId control, long& max, long& min, long& step);
void SyncSliderTrackbar(ui::WindowId slider);
void PaintSliderSymbols(SDK_DRIVERC* driver, ui::WindowId dialog);
void LayoutSliderLabels(ui::WindowId dialog, int slider, int left, int right);
void FitImageStatics(ui::WindowId window);

// --- The tabbed dialog.
void FitTabSheetToPage(ui::WindowId page);
void SetTabSheetButtons(SDK_DRIVERC* driver, ui::WindowId sheet);
void KeepDefaultButtonOrder(ui::WindowId sheet);
// The sheet's Default button takes the keyboard focus before its command
// goes on, so that a field being edited ends its typing first; once per
// button ("OrigProcForLostFocus").
void SubclassDefaultButton(ui::WindowId button);
// A pass-through procedure over the sheet that keeps the driver beside the
// replaced procedure ("MainTabProcChangeWind"); once per sheet.
void SubclassTabSheet(ui::WindowId sheet, SDK_DRIVERC* driver);
void HideAreaButton(SDK_DRIVERC* driver, ui::WindowId page);

void FillAboutBox(SDK_DRIVERC* driver, ui::WindowId dialog);

// The text before a trailing "/number" and the number; 0 and the out text
// untouched for a text without "/".
int SplitTrailingNumber(const char* text, std::string& out);

// --- Translation for the maker's dialog libraries, which get these two
// callbacks with their dialogs.
// The message a dialog gets once its controls exist, before it shows.
inline constexpr uint32_t kMsgInitDialog = 0x0110;
// The driver and the dialog a text callback serves.
struct DialogTextContext {
  SDK_DRIVERC* driver;
  int32_t dialogId;
};
// Translates the whole dialog as it opens (kMsgInitDialog); every other
// message is left alone. Answers 0.
intptr_t TranslateDialogCallback(ui::WindowId window, uint32_t message, uintptr_t wParam,
                                 intptr_t lParam);
// The translation of `english` for the context's driver (the English text
// when there is none). With a buffer: at most size - 1 characters and a
// NUL are copied and the translation's length is answered; without one,
// the length + 1 a caller needs. A null text answers 0.
int TranslateTextCallback(const char* english, char* buffer, int size,
                          const DialogTextContext* context);

// The conflict check of the basic pages' OK: false (with the message
// shown) when the present settings cannot be scanned.
bool ConfirmScanPossible(SDK_DRIVERC* driver);
std::string BuildScanImpossibleMessage(SDK_DRIVERC* driver);

// The dialog callbacks and push-button exports, exported by name.
#define VX_DIALOG_EXPORT extern "C" __attribute__((visibility("default"))) int
VX_DIALOG_EXPORT SDKRescanFunc(SDKDriverBaseC* driver, ui::WindowId button);
VX_DIALOG_EXPORT SDKRunScannerUtility(SDKDriverBaseC* driver, ui::WindowId button);
VX_DIALOG_EXPORT OnSDKDialogOpen(SDKDriverBaseC* driver, ui::WindowId sheet);
VX_DIALOG_EXPORT OnSDKDialogClose(SDKDriverBaseC* driver, ui::WindowId sheet);
VX_DIALOG_EXPORT OnSDKDialogCancel(SDKDriverBaseC* driver, ui::WindowId sheet);

// The start, exit and exitcancel callbacks of the dialog resources.
#define VX_DIALOG_CALLBACK(name) VX_DIALOG_EXPORT name(SDKDriverBaseC* driver, ui::WindowId window);
VX_DIALOG_CALLBACK(AREADIALOG_start)
VX_DIALOG_CALLBACK(FILTERDIALOG_start)
VX_DIALOG_CALLBACK(FILTERDIALOGEX_start)
VX_DIALOG_CALLBACK(OCRDIALOG_start)
VX_DIALOG_CALLBACK(TAB_SCANAREA_SETTING_start)
VX_DIALOG_CALLBACK(EXTENDEDMOREDIALOG_start)
VX_DIALOG_CALLBACK(MOREDIALOGEX_start)
VX_DIALOG_CALLBACK(TAB_BLACKRATIO_SETTING_start)
VX_DIALOG_CALLBACK(ORIENTATIONDIALOG_start)
VX_DIALOG_CALLBACK(CONFIGUREDIALOG_start)
VX_DIALOG_CALLBACK(SETDIALOG_start)
VX_DIALOG_CALLBACK(MOREDIALOG_start)
VX_DIALOG_CALLBACK(EXTENDEDDIALOG_start)
VX_DIALOG_CALLBACK(EXTENDEDAREADIALOG_start)
VX_DIALOG_CALLBACK(BARCODEDIALOG_start)
VX_DIALOG_CALLBACK(TAB_BASIC_SETTING_start)
VX_DIALOG_CALLBACK(TAB_OPENDIRECT_BASIC_SETTING_start)
VX_DIALOG_CALLBACK(TAB_OPENDIRECT_BASIC_SETTING_MIRAM_start)
VX_DIALOG_CALLBACK(TAB_TWAIN_BASIC_SETTING_start)
VX_DIALOG_CALLBACK(TAB_TWAIN_IMAGEPROCESSING_SETTING_start)
VX_DIALOG_CALLBACK(TAB_BRIGHTNESS_SETTING_start)
VX_DIALOG_CALLBACK(TAB_IMAGEPROCESSING_SETTING_start)
VX_DIALOG_CALLBACK(TAB_OTHERS_SETTING_start)
VX_DIALOG_CALLBACK(TAB_TWAIN_OTHERS_SETTING_start)
VX_DIALOG_CALLBACK(TAB_AUTOCOLOR_SETTING_start)
VX_DIALOG_CALLBACK(TAB_BLEEDTHROUGH_SETTING_start)
VX_DIALOG_CALLBACK(TAB_SCANWAIT_SETTING_start)
VX_DIALOG_CALLBACK(ABOUTDIALOG_start)
VX_DIALOG_CALLBACK(AREADIALOG_exit)
VX_DIALOG_CALLBACK(FILTERDIALOG_exit)
VX_DIALOG_CALLBACK(FILTERDIALOGEX_exit)
VX_DIALOG_CALLBACK(EXTENDEDAREADIALOG_exit)
VX_DIALOG_CALLBACK(OCRDIALOG_exit)
VX_DIALOG_CALLBACK(CONFIGUREDIALOG_exit)
VX_DIALOG_CALLBACK(BARCODEDIALOG_exit)
VX_DIALOG_CALLBACK(TAB_IMAGEPROCESSING_SETTING_exit)
VX_DIALOG_CALLBACK(TAB_OTHERS_SETTING_exit)
VX_DIALOG_CALLBACK(TAB_TWAIN_OTHERS_SETTING_exit)
VX_DIALOG_CALLBACK(TAB_OPENDIRECT_BASIC_SETTING_exit)
VX_DIALOG_CALLBACK(TAB_OPENDIRECT_BASIC_SETTING_MIRAM_exit)
VX_DIALOG_CALLBACK(TAB_SCANAREA_SETTING_exit)
VX_DIALOG_CALLBACK(EXTENDEDMOREDIALOG_exit)
VX_DIALOG_CALLBACK(MOREDIALOGEX_exit)
VX_DIALOG_CALLBACK(ORIENTATIONDIALOG_exit)
VX_DIALOG_CALLBACK(SETDIALOG_exit)
VX_DIALOG_CALLBACK(MOREDIALOG_exit)
VX_DIALOG_CALLBACK(EXTENDEDDIALOG_exit)
VX_DIALOG_CALLBACK(TAB_BRIGHTNESS_SETTING_exit)
VX_DIALOG_CALLBACK(TAB_BASIC_SETTING_exit)
VX_DIALOG_CALLBACK(TAB_TWAIN_BASIC_SETTING_exit)
VX_DIALOG_CALLBACK(TAB_TWAIN_IMAGEPROCESSING_SETTING_exit)
VX_DIALOG_CALLBACK(AREADIALOG_exitcancel)
VX_DIALOG_CALLBACK(FILTERDIALOG_exitcancel)
VX_DIALOG_CALLBACK(FILTERDIALOGEX_exitcancel)
VX_DIALOG_CALLBACK(EXTENDEDAREADIALOG_exitcancel)
VX_DIALOG_CALLBACK(OCRDIALOG_exitcancel)
VX_DIALOG_CALLBACK(CONFIGUREDIALOG_exitcancel)
VX_DIALOG_CALLBACK(BARCODEDIALOG_exitcancel)
VX_DIALOG_CALLBACK(TAB_IMAGEPROCESSING_SETTING_exitcancel)
VX_DIALOG_CALLBACK(TAB_OTHERS_SETTING_exitcancel)
VX_DIALOG_CALLBACK(TAB_TWAIN_OTHERS_SETTING_exitcancel)
VX_DIALOG_CALLBACK(TAB_OPENDIRECT_BASIC_SETTING_exitcancel)
VX_DIALOG_CALLBACK(TAB_OPENDIRECT_BASIC_SETTING_MIRAM_exitcancel)
VX_DIALOG_CALLBACK(TAB_SCANAREA_SETTING_exitcancel)
VX_DIALOG_CALLBACK(EXTENDEDMOREDIALOG_exitcancel)
VX_DIALOG_CALLBACK(MOREDIALOGEX_exitcancel)
VX_DIALOG_CALLBACK(ORIENTATIONDIALOG_exitcancel)
VX_DIALOG_CALLBACK(SETDIALOG_exitcancel)
VX_DIALOG_CALLBACK(MOREDIALOG_exitcancel)
VX_DIALOG_CALLBACK(EXTENDEDDIALOG_exitcancel)
VX_DIALOG_CALLBACK(TAB_BRIGHTNESS_SETTING_exitcancel)
VX_DIALOG_CALLBACK(TAB_BASIC_SETTING_exitcancel)
VX_DIALOG_CALLBACK(TAB_TWAIN_BASIC_SETTING_exitcancel)
VX_DIALOG_CALLBACK(TAB_TWAIN_IMAGEPROCESSING_SETTING_exitcancel)
#undef VX_DIALOG_CALLBACK
