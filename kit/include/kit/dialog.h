// The kit's dialog engine: shows a dialog resource of the driver library
// as a window of the ui layer, binds each control to a tag, an export or a
// sub-dialog through the control's text, and calls the driver's dialog
// callbacks by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ui/dialog_template.h"
#include "ui/types.h"
#include "ui/window.h"

class SDKDriverBaseC;
class SDKTagBaseC;

namespace kit {

// --- The binding a control's class and text give it.
enum class BindingKind {
  None,           // a plain control: no binding
  ComboBox,       // SDKComboBox "Tag"
  Edit,           // SDKEdit "Tag[,<Limit:N>]"
  CheckBox,       // SDKCheckBox "Tag,Value,Caption"
  StaticValue,    // SDKStatic "Tag": the tag's value as text
  StaticCaption,  // SDKStatic "Tag?Caption": the label of the tag's control
  StaticString,   // SDKStatic "#Id": a text of the library's string table
  HSlider,        // SDKHSlider "Tag[,TickSpacing]"
  PushFunc,       // SDKPushFunc "Export,Caption[,EnablingTag]"
  PushDlg,        // SDKPushDlg "Resource,Caption[,Flag[,EnablingTag]]"
  Timer,          // SDKTimer "Milliseconds"
  Preview,        // SDKPreview "0|1"
  PreviewButton,  // SDKPreviewButton "Number,Caption"
};

struct ControlBinding {
  BindingKind kind = BindingKind::None;
  std::string tag;      // the bound tag, or a button's enabling tag; empty for none
  std::string caption;  // the untranslated caption
  std::string target;   // PushFunc: the export; PushDlg: the resource
  long value = 0;       // CheckBox: the value a tick stands for
  size_t limit = 0;     // Edit: the most characters that can be typed; 0 none
  int tickSpacing = 0;  // HSlider: the distance between tick marks; 0 automatic
  int flag = 0;         // PushDlg: the engine's flag
  int stringId = 0;     // StaticString
  uint32_t period = 0;  // Timer
  int number = 0;       // Preview, PreviewButton
};

// Reads a control's binding. A class that carries none, or a text that
// does not fit the class's form, gives BindingKind::None.
ControlBinding ParseControlBinding(std::string_view className, std::string_view text);

// The text a caption shows: its translation, with the whole text (context
// and all) as the key; without one, the English text before its "~".
std::string TranslateCaption(const std::string& text);

// --- The driver library's exports, found by name: in the module that
// holds the kit unless a resolver was set (tests).
using ExportResolver = std::function<void*(const char* name)>;
void SetDialogExportResolver(ExportResolver resolver);
void* FindDialogExport(const char* name);

// The signature of every dialog callback and push-button export.
using DialogCallback = int (*)(SDKDriverBaseC* driver, ui::WindowId window);
// A dialog callback of a resource ("_start", "_exit", "_exitcancel"): the
// plain name first, then the decorated one; null when neither exists.
DialogCallback FindDialogCallback(const std::string& resource, const char* suffix);

// The exports through which the engine reads the library's resources.
inline constexpr const char* kResourceExport = "VxFindDialogResource";
inline constexpr const char* kStringExport = "VxLoadDriverString";
// String 0 of a static control ("#0") names what the driver was made
// with: the kit's own line, unless the driver's string table holds one.
inline constexpr const char* kKitCredit = "VuvizUzazur ISIS Driver Kit";
inline constexpr const char* kBitmapExport = "VxFindDialogBitmap";
using FindResourceProc = const ui::DialogTemplate* (*)(const char* name);
// The picture a bitmap control names in its text; null when there is none.
using FindBitmapProc = const ui::Image* (*)(const char* name);
// Copies string `id` into the buffer (cut to size - 1 and ended); the
// text's whole length, or -1 for a number the table does not hold.
using LoadStringProc = int (*)(int id, char* buffer, int size);

// The kit's own settings dialog over the standard tags alone, for a
// driver that asks for it: shown when the driver's resources hold no
// dialog of this name.
inline constexpr const char* kStandardDialog = "STANDARD_DLG";
const ui::DialogTemplate& StandardDialogTemplate();

// --- Results of a dialog.
inline constexpr int kDialogOk = 1;
inline constexpr int kDialogCancel = 2;
// The export of the kit's Default button.
inline constexpr const char* kDefaultFuncExport = "SDKDefaultFunc";

// Shows a dialog resource modally on the calling thread, owned by `owner`
// (0: none), and returns kDialogOk, kDialogCancel, or a negative code when
// it could not be shown (no such resource: PIX_ERR_NOTSUPPORTED). A name
// of the form "PAGE|PAGE|...,Caption" shows the tabbed dialog with those
// pages; "%1" in its caption stands for the driver's name.
int RunDialog(SDKDriverBaseC* driver, const std::string& name, ui::WindowId owner = 0);
// The same with the flags of the application's dialog request, which the
// driver reads while the dialog runs (RunningDialogFlags); RunDialog and
// the sub-dialogs keep the flags of the dialog that runs.
int RunDialogWithFlags(SDKDriverBaseC* driver, const std::string& name, ui::WindowId owner,
                       uint32_t flags);

// A dialog waits for a person when the toolkit shows it. Without one
// nobody can answer it, and it is accepted as it was opened, unless a
// program drives the window model itself (tests): then it waits.
void SetDialogsWaitHeadless(bool wait);

// Ends the modal dialog whose window this is (or of which it is a page)
// as its OK (kDialogOk) or Cancel (kDialogCancel) button would; false
// when the window belongs to no running dialog.
bool EndDialogAs(ui::WindowId window, int result);

// --- What the engine keeps for each bound control.
// The tag the engine bound to a control; null for none.
SDKTagBaseC* BoundTag(ui::WindowId control);
// The binding of a control the engine made; null for a plain control.
const ControlBinding* BindingOf(ui::WindowId control);
// The flags of the dialog the driver runs (the pointer word of the dialog
// message); 0 when none runs.
uint32_t RunningDialogFlags(const SDKDriverBaseC* driver);
// Whether the engine runs one of the driver's dialogs now.
bool IsDialogRunning(const SDKDriverBaseC* driver);
// Sets every bound control of the dialog (window or page) from its tag,
// as the engine does after each change.
void UpdateDialogControls(ui::WindowId dialog);
// The kit's change broadcast: every dialog the driver shows sets its bound
// controls from their tags again. A dialog of the calling thread does so
// before this returns; one run by another thread on its own loop, soon
// after (its controls belong to that thread).
void RefreshDriverDialogs(const SDKDriverBaseC* driver);

}  // namespace kit

// The kit's Default button: sets the tags of the dialog's controls (all
// pages of a tabbed dialog) to their defaults.
extern "C" __attribute__((visibility("default"))) int SDKDefaultFunc(SDKDriverBaseC* driver,
                                                                     ui::WindowId button);
