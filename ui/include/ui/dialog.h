// Dialogs: a template built into windows, the one modal loop every dialog
// of the project runs in, and ui::Dialog, a dialog as a class with a
// handler per message and data exchange between its controls and members.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/dialog_template.h"
#include "ui/input.h"
#include "ui/window.h"

namespace ui {

// --- Fonts and dialog units. A template's units scale with its font: the
// layer's 8-point dialog font gives base units of 6 x 13 pixels, other
// sizes in proportion.
struct DialogFont {
  std::string name;
  int points = 8;
  bool operator==(const DialogFont&) const = default;
};
inline constexpr int kDialogFontPoints = 8;

struct DialogBaseUnits {
  int x = kDialogBaseUnitX;  // the average character width in pixels
  int y = kDialogBaseUnitY;  // the line height in pixels
  bool operator==(const DialogBaseUnits&) const = default;
};
// The base units of a font of `points` (0 or less: the 8-point font's).
DialogBaseUnits BaseUnitsFor(int points);
// Units to pixels with a font's base units; each edge on its own.
int DialogUnitsToPixelsX(int units, DialogBaseUnits base);
int DialogUnitsToPixelsY(int units, DialogBaseUnits base);
Rect DialogUnitsToPixels(const Rect& units, DialogBaseUnits base);

// A font every dialog built from a template takes in place of its own
// (a program's localized font), unless the dialog keeps its template's
// (BuildOptions::keepTemplateFont). std::nullopt: each keeps its own.
void SetDialogFontOverride(std::optional<DialogFont> font);
std::optional<DialogFont> DialogFontOverride();
// The font a template is built with: the override unless kept, else its
// own; a template without a size has the 8-point dialog font.
DialogFont EffectiveFont(const DialogTemplate& t, bool keepTemplateFont = false);

// --- Building a template into windows.
// The kind and model style the layer gives an item of a standard class
// ("BUTTON", "STATIC", "EDIT", "COMBOBOX", "LISTBOX", "SCROLLBAR",
// "msctls_trackbar32", ...); ControlKind::Custom for any other class (a
// program's own window class, which paints itself).
ControlKind KindOfItem(const DialogItem& item);
uint32_t ModelStyleOfItem(const DialogItem& item, ControlKind kind);
// Whether the layer knows the item's class.
bool IsStandardClass(const std::string& className);

struct BuildOptions {
  // 0 for a dialog of its own; else the window it is a child of (a page
  // of a sheet, a child dialog over a placeholder).
  WindowId parent = 0;
  // A dialog of its own is centred over this window (the desktop for 0).
  WindowId owner = 0;
  // Where the dialog goes: a top-level one's screen rectangle or a child's
  // within its parent. Without one a top-level dialog is centred and a
  // child sits at the parent's origin, each at the template's size.
  std::optional<Point> origin;
  // Keeps the template's font even when an override is set.
  bool keepTemplateFont = false;
  // Whether the dialog window is shown as it is built (controls always
  // are as their template says). Dialogs are built hidden and shown once
  // initialised.
  bool visible = false;
  // Called for every item before its window is made, with the WindowSpec the
  // layer made of it; it may change anything in it. This is where a
  // program gives its own classes (ControlKind::Custom until then) their
  // kind, style and text.
  std::function<void(const DialogItem& item, WindowSpec& spec)> itemHook;
};

struct BuiltDialog {
  WindowId window = 0;  // 0: the dialog could not be made
  // The control made of each item, in the template's order (0 for an
  // item whose window could not be made).
  std::vector<WindowId> controls;
  DialogFont font;
  DialogBaseUnits units;
  // The id of the template's default push button; kIdOk when it has none.
  int defaultId = kIdOk;
};

// Makes the dialog window and its controls from the template: the
// caption, the size in the font's units, each item's kind, place, text,
// style, visibility and enabled state.
BuiltDialog BuildDialog(const DialogTemplate& t, const BuildOptions& options = {});

// The font and base units a built dialog's window was made with; the
// 8-point font's for a window not built from a template.
DialogBaseUnits DialogUnitsOf(WindowId dialog);
// A dialog's rectangle in its own units to pixels.
Rect MapDialogRect(WindowId dialog, const Rect& units);

// --- The one modal loop.
// Shows `window` (a top-level window of the calling thread) in front,
// disables `owner`'s top-level window meanwhile, and runs the thread's
// messages until EndModal answers for the window. The answer is
// EndModal's; `unanswered` when the window went without one or the thread
// was told to quit (the quit is posted again for the loop outside). The
// window is hidden when the loop ends and stays for its owner to destroy.
intptr_t RunModal(WindowId window, WindowId owner = 0, intptr_t unanswered = kIdCancel);
// The accelerator table the loop of `window` offers each message first
// (ui/input.h's TranslateAccelerator); an empty table removes it. The
// window's destruction does not: the dialog that set it clears it.
void SetModalAccelerators(WindowId window, AcceleratorTable table);
// Ends the modal loop of the window (or of the top-level window that
// holds it) with `result`; safe from any thread. From then on the window
// counts as ending. False when no loop runs for it.
bool EndModal(WindowId window, intptr_t result);
// The dialog keys of a loop: Enter or Escape pressed in a control of the
// dialog (but Enter in a multi-line edit, which takes it) goes to the
// dialog's window itself, which presses its default button or Cancel.
// True when the message was handled so; a modeless dialog's loop calls
// this before it dispatches, the modal loop does so itself.
bool IsDialogMessage(WindowId dialog, const Message& message);
// True while a modal loop runs for the window.
bool IsInModalLoop(WindowId window);
// True once the dialog the window belongs to (its top-level window) was
// told to end: a person or a script should no longer act on it.
bool IsDialogEnding(WindowId window);

// --- Data exchange between a dialog's controls and its members.
class DataExchange {
 public:
  DataExchange(WindowId dialog, bool save) : dialog_(dialog), save_(save) {}
  // True: controls to members (OK); false: members to controls (init).
  bool saving() const { return save_; }
  // The first failure stops the exchange: its control gets the focus and
  // its message (below) is shown by the dialog.
  bool failed() const { return failed_; }
  int failedId() const { return failedId_; }
  const std::string& failMessage() const { return message_; }

  // Whole numbers: a signed one, and one that must not be negative.
  void Int(int id, int& value);
  void UInt(int id, unsigned& value);
  // A text; `maxLength` (0: none) limits what can be typed, set on the
  // edit when the controls are filled, and refuses a longer text saved.
  void Text(int id, std::string& value, size_t maxLength = 0);
  // A check box's state (0 or 1), and a radio group's checked button as
  // its index from the button `firstId` on (-1: none checked).
  void Check(int id, int& value);
  void Radio(int firstId, int& index);
  // A combo or list box's chosen item (-1: none).
  void Choice(int id, int& index);

  // The messages of a refused value.
  static constexpr const char* kNotAnInteger = "Please enter an integer.";
  static constexpr const char* kNotAPositiveInteger = "Please enter a positive integer.";
  // "Enter no more than N characters."
  static std::string TooLongMessage(size_t maxLength);

 private:
  WindowId Control(int id);
  void Fail(int id, std::string message);

  WindowId dialog_;
  bool save_;
  bool failed_ = false;
  int failedId_ = 0;
  std::string message_;
};

// --- A dialog as a class. A subclass overrides the handlers it needs; a
// handler that answers false (or is not overridden) leaves the message to
// the dialog's default behaviour. Everything runs on the thread that
// creates the dialog.
class Dialog {
 public:
  explicit Dialog(DialogTemplate t);
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Builds the dialog, initialises it with `param` and runs it modally
  // over `owner`; the answer of EndModal (kIdCancel when the window went
  // without one). The windows are destroyed before it returns. -1 when
  // the dialog could not be made. An EndModal during OnInit ends the run
  // at once with its answer; the dialog is then never shown.
  intptr_t RunModal(WindowId owner = 0, intptr_t param = 0);
  // Builds, initialises and shows the dialog without a loop of its own
  // (modeless); its window, or 0. Destroy() or the owner's end ends it.
  WindowId Create(WindowId owner = 0, intptr_t param = 0);
  // Builds the dialog as a child of `parent` placed over its control
  // `placeholderId` (at the control's place; the placeholder is hidden),
  // or at the parent's origin without such a control.
  WindowId CreateChild(WindowId parent, int placeholderId, intptr_t param = 0);
  // Takes a top-level window a program made itself (not from a template)
  // as the dialog's window: the dialog's procedure becomes the window's
  // (a subclass keeps the one it had and hands on what it does not
  // handle), and RunModal then runs it as it is. False when the dialog has
  // a window already or there is no such window.
  bool Attach(WindowId window);
  // Ends a modal run with `result`; destroys a modeless or child dialog.
  void EndModal(intptr_t result);
  void Destroy();

  WindowId window() const { return window_; }
  WindowId Item(int id) const;
  const DialogTemplate& dialogTemplate() const { return template_; }
  // The font the dialog is built with; may be set before it is created.
  void SetFont(DialogFont font);
  // Keeps the template's (or SetFont's) font over the program's override.
  void KeepTemplateFont(bool keep) { keepFont_ = keep; }
  // The button Enter presses; the template's default button unless set.
  void SetDefaultId(int id) { defaultId_ = id; }
  int defaultId() const { return defaultId_; }

  // Exchanges data: true reads the controls into the members (a refused
  // value is shown and answers false), false fills the controls.
  bool UpdateData(bool save);

 protected:
  // The handlers. OnInit runs once the controls exist, before the dialog
  // is shown, with the caller's parameter; the default fills the controls
  // from the members (UpdateData(false)), which an override calls first.
  virtual void OnInit(intptr_t param);
  // A control's command. The default: OK (kIdOk) runs OnOk, Cancel
  // (kIdCancel) OnCancel.
  virtual bool OnCommand(int id, uint16_t notification, WindowId control);
  // OK: UpdateData(true), and EndModal(kIdOk) when it succeeded.
  virtual void OnOk();
  // Cancel, Escape and the close box: EndModal(kIdCancel).
  virtual void OnCancel();
  virtual void OnTimer(uintptr_t timerId);
  virtual void OnPaint();
  // The dialog's new size (kMsgSize): its client width and height.
  virtual void OnSize(int width, int height);
  // Mouse messages over the dialog (kMsgLButtonDown, ...): the point in
  // the dialog's client area and the message's key word.
  virtual bool OnMouse(uint32_t message, Point point, uintptr_t keys);
  // A key pressed (the key-down message's key code); true when handled.
  // Unhandled, Enter presses the default button and Escape is Cancel.
  virtual bool OnKey(uint32_t key);
  virtual void OnDestroy();
  // Any other message; its answer is the procedure's.
  virtual intptr_t OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
  // The members exchanged with the controls.
  virtual void DoDataExchange(DataExchange& dx);
  // A refused value: the default shows `message` in a message box over
  // the dialog and gives the control the focus.
  virtual void OnDataError(int id, const std::string& message);

  // The procedure behind the handlers; a subclass that must see a message
  // before them overrides it and calls Dialog::Procedure for the rest.
  virtual intptr_t Procedure(uint32_t message, uintptr_t wParam, intptr_t lParam);

  // Presses a button as Enter would: the command of the default button when
  // it is there and enabled, else OK.
  void PressDefault();

 private:
  friend class PropertySheet;
  bool Build(const BuildOptions& options, intptr_t param);
  void Forget();

  DialogTemplate template_;
  std::optional<DialogFont> font_;
  bool keepFont_ = false;
  int defaultId_ = 0;  // 0: the template's
  WindowId window_ = 0;
  bool attached_ = false;  // the window is a program's own (Attach)
  bool modal_ = false;
  bool destroying_ = false;
};

}  // namespace ui
