/*
 * Warns the user that the scanner's rollers are due for replacement, and runs the hidden window
 * that decides when. On each timer tick that window reads the shared memory: the arrival and show
 * flags, the roller count and the reset time can open the dialog, and the shutdown flag ends the
 * loop. The user's tick in the dialog goes to g_choice and from there to the current user's
 * registry key. UserMessageWatch must load it back before the window runs, since each decision
 * uses the copy in memory. Install starts the watching command at once, and ShutDown only raises
 * the flag that the ticks look for.
 */
#include "UserMessage.h"

#include <atomic>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

#include "DebugLog.h"
#include "EventPlugin.h"
#include "UserMessageMemory.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/language.h"
#include "platform/mutex.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "ui/controls.h"
#include "ui/gui.h"
#include "ui/input.h"

namespace {

// The answer the watching window gives to the end of the session.
constexpr uint32_t kMsgEndSession = 0x0016;
constexpr uintptr_t kTimerId = 1;
constexpr uint16_t kSubLanguageDefault = 1;

// Held only while g_choice is copied in or out, never while a dialog is open.
std::mutex g_choiceLock;
UserChoice g_choice;
// Message dialogs of this process open now.
std::atomic<int> g_dialogOpen{0};

// When the key cannot be opened the choice holds for this process only. The reset time is stored
// as its 64 raw bits, so a negative one comes back unchanged when UserMessageWatch casts it.
void WriteUserChoice(const UserChoice& choice) {
  platform::RegKey key;
  if (platform::RegKey::Open(platform::Hive::CurrentUser, kUserMessageKey, true, key) !=
      platform::RegStatus::Ok)
    return;
  key.SetDword(kNotDisplayValue, choice.suppress);
  key.SetQword(kSuppressedResetTimeValue, static_cast<uint64_t>(choice.suppressedResetTime));
}

// Breaks each paragraph of `text` between words so that no line is wider
// than `width` pixels in the dialog's font (a word wider than that stands
// alone on its line).
std::string WrapToWidth(const std::string& text, int width) {
  std::string out;
  std::istringstream paragraphs(text);
  std::string paragraph;
  bool firstParagraph = true;
  while (std::getline(paragraphs, paragraph)) {
    if (!firstParagraph) out += '\n';
    firstParagraph = false;
    // Extraction splits at any white space, so a run of blanks in the text becomes a single one.
    std::istringstream words(paragraph);
    std::string word, line;
    while (words >> word) {
      const std::string longer = line.empty() ? word : line + " " + word;
      // The test for an empty line keeps an overlong first word from leaving a blank line above
      // it.
      if (!line.empty() && ui::TextWidth(longer) > width) {
        out += line + '\n';
        line = word;
      } else {
        line = longer;
      }
    }
    // Adds the paragraph's last line; an empty paragraph adds nothing and so stays a blank line.
    out += line;
  }
  return out;
}

// The modal message box. A tick is recorded as soon as the box is clicked, but only OK ties it to
// the present rollers by saving their reset time. Closed in another way, the dialog leaves the
// earlier reset time in place, so the tick hides nothing for rollers with a different one.
class UserMessageDialog : public ui::Dialog {
 public:
  explicit UserMessageDialog(const UserMessageLanguage& texts)
      : ui::Dialog(UserMessageTemplate(texts)), texts_(texts) {}

 protected:
  void OnInit(intptr_t) override {
    if (ui::WindowId frame = Item(kIdWarningFrame)) {
      ui::WindowSpec icon;
      icon.kind = ui::ControlKind::Icon;
      icon.rect = {0, 0, kWarningIconSize, kWarningIconSize};
      if (ui::WindowId shown = ui::CreateWindow(frame, icon))
        ui::SetImage(shown, ui::SystemIconName(ui::kIconWarning));
    }
    const std::string name = GetSharedDeviceName();
    if (std::optional<std::string> caption = LoadMessageText(texts_.caption))
      ui::SetWindowText(window(), FormatWithDeviceName(*caption, name));
    if (std::optional<std::string> message = LoadMessageText(texts_.message))
      SetWrapped(kIdMessageText, FormatWithDeviceName(*message, name));
    if (std::optional<std::string> note = LoadMessageText(texts_.resetNote))
      SetWrapped(kIdResetNote, *note);
    // The box starts unticked, and OK reads the box: a choice made for
    // rollers since replaced must not hide the message for the new ones.
    UserChoice choice = CurrentUserChoice();
    choice.suppress = 0;
    SetCurrentUserChoice(choice);
    // The timer lets a shutdown close the dialog while it waits for the user.
    ui::SetTimer(window(), kTimerId, kDialogTimerMs);
    ui::SetTopmost(window(), true);
  }

  bool OnCommand(int id, uint16_t notification, ui::WindowId control) override {
    if (id == kIdSuppressBox) {
      UserChoice choice = CurrentUserChoice();
      choice.suppress = ui::GetCheck(control) == 1 ? 1 : 0;
      SetCurrentUserChoice(choice);
      return true;
    }
    return ui::Dialog::OnCommand(id, notification, control);
  }

  void OnOk() override {
    UserChoice choice = CurrentUserChoice();
    if (choice.suppress) {
      // The choice is good for these rollers only: once the reset time changes, MessageDue finds
      // the two times different and the message returns.
      choice.suppressedResetTime = GetSharedRollerResetTime();
      SetCurrentUserChoice(choice);
    }
    EndModal(ui::kIdOk);
  }

  void OnTimer(uintptr_t timerId) override {
    // The flag is left set here, because the watching window must still see it to end its own
    // loop, and clears it there.
    if (timerId == kTimerId && GetSharedShutdownFlag()) EndModal(ui::kIdCancel);
  }

 private:
  // Wraps to the control's actual width in pixels, so the control must exist first; without a
  // rectangle the text is set unwrapped.
  void SetWrapped(int id, const std::string& text) {
    const ui::WindowId control = Item(id);
    const std::optional<ui::Rect> rect = control ? ui::GetWindowRect(control) : std::nullopt;
    ui::SetDlgItemText(window(), id, rect ? WrapToWidth(text, rect->right - rect->left) : text);
  }

  // Only a reference: the language entry must outlive the dialog, as those of the static table do.
  const UserMessageLanguage& texts_;
};

// A count equal to the limit is already due: with a limit of 200, 199 is quiet and 200 shows. A
// choice saved for reset time 1000 hides the message while the shared reset time is 1000, and no
// longer once it is 2000.
bool MessageDue() {
  if (g_dialogOpen.load() != 0) return false;
  if (GetSharedArrivalFlag() == 0 || GetSharedShowFlag() == 0) return false;
  if (GetSharedRollerCount() < GetSharedWarnCount()) return false;
  const UserChoice choice = CurrentUserChoice();
  return !(choice.suppress && GetSharedRollerResetTime() == choice.suppressedResetTime);
}

// The watching window: every tick it looks at the shared memory. It ends
// its thread's loop when the shutdown flag is set, and clears the flag.
void RunWatchingWindow(ui::WindowId parent) {
  ui::WindowSpec spec;
  spec.kind = ui::ControlKind::Custom;
  spec.text = kWatchWindowClass;
  spec.rect = {0, 0, 0, 0};
  spec.visible = false;
  const ui::WindowId watch = ui::CreateWindow(parent, spec);
  if (!watch) {
    DebugLog("The watching window cannot be created");
    return;
  }
  const uint32_t thread = ui::GetWindowThreadId(watch);
  // The window procedure refers to this local, so the window has to be destroyed before the
  // function returns.
  std::atomic<bool> ending{false};
  ui::SetWindowProc(watch, [thread, &ending](ui::WindowId window, uint32_t message, uintptr_t wParam,
                                             intptr_t) -> intptr_t {
    if (message == ui::kMsgTimer && wParam == kTimerId) {
      // A tick already queued when the timer was stopped must not open a dialog on the way out.
      if (ending.load()) return 0;
      if (GetSharedShutdownFlag()) {
        // The window goes once the loop has ended: not from within its
        // own procedure, which may be running a dialog's loop.
        ending.store(true);
        ui::KillTimer(window, kTimerId);
        // Left set, the flag would end the next watching window at its first tick.
        SetSharedShutdownFlag(0);
        ui::PostThreadMessage(thread, ui::kMsgQuit);
        return 0;
      }
      // Does not return until the dialog, if one is due, has been closed.
      ShowRollerMessageIfDue(window);
      return 0;
    }
    if (message == kMsgEndSession) return 1;
    return 0;
  });
  ui::SetTimer(watch, kTimerId, kWatchIntervalMs);
  ui::Message m;
  while (ui::GetMessage(m) == ui::GetResult::Message) ui::DispatchMessage(m);
  ui::DestroyWindow(watch);
}

// The program a command's first word names: rundll32 is our rundll, and
// any other bare name is looked for in the staged programs.
std::filesystem::path CommandProgram(const std::string& word) {
  // Lowered so that any spelling of rundll32 matches. The cast to unsigned char is needed because
  // tolower is undefined for negative values.
  std::string lower;
  for (char c : word) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::filesystem::path bin = platform::FolderPath(platform::Folder::StageBin);
  if (lower == kRundllProgram || lower == "rundll32") return bin / kRundllStand;
  const std::filesystem::path program(word);
  return program.is_absolute() ? program : bin / program;
}

}  // namespace

const std::vector<UserMessageLanguage>& UserMessageLanguages() {
  // Only the English texts are here; the other ten languages the message
  // is made for fall back to them through the lookup's order.
  static const std::vector<UserMessageLanguage> table = {
      {platform::kLanguageEnglishUS, "%s Attention!",
       "To maintain maximum performance,\ncurrent rollers should be replaced now.\n"
       "Please follow the \"Replacing the Rollers\" in the Instructions.",
       "After you complete the replacement, please make sure to reset the counter. "
       "Please also refer to the Instructions to reset the counter.",
       "&Do not show this message again.", "OK"},
  };
  return table;
}

// Tries the exact language, then its primary language with the default sublanguage, then US
// English, each over the whole table. Austrian German, 0x0C07, is thus looked for as 0x0407 next.
// The first entry is the last resort, and null comes back only for an empty table. The pointer is
// into the caller's table.
const UserMessageLanguage* FindUserMessageLanguage(const std::vector<UserMessageLanguage>& table,
                                                   uint16_t userLanguage) {
  const uint16_t primary = static_cast<uint16_t>(
      (userLanguage & platform::kPrimaryLanguageMask) | (kSubLanguageDefault << platform::kSubLanguageShift));
  for (uint16_t wanted : {userLanguage, primary, platform::kLanguageEnglishUS})
    for (const UserMessageLanguage& entry : table)
      if (entry.language == wanted) return &entry;
  return table.empty() ? nullptr : &table.front();
}

// Null text gives no value, and the dialog then leaves that item as it is. Longer text is cut to
// at most kMaxTextBuffer - 1 bytes.
std::optional<std::string> LoadMessageText(const char* text) {
  if (!text) return std::nullopt;
  std::string loaded(text);
  if (loaded.size() >= kMaxTextBuffer) {
    // Index of the first byte dropped. If it falls on the third byte of a three-byte UTF-8
    // character, it moves back two, and the whole character goes.
    size_t cut = kMaxTextBuffer - 1;
    // A character is not split.
    while (cut > 0 && (static_cast<unsigned char>(loaded[cut]) & 0xC0) == 0x80) --cut;
    loaded.resize(cut);
  }
  return loaded;
}

// Replaces only %s and %%; any other percent sign, a final one included, is copied as it stands.
// "%s Attention!" with the name "VX-2200A" gives "VX-2200A Attention!". The name is not scanned
// again, so a percent sign in it is harmless.
std::string FormatWithDeviceName(const std::string& format, const std::string& deviceName) {
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == 's') {
        out += deviceName;
        ++i;
        continue;
      }
      if (format[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

ui::DialogTemplate UserMessageTemplate(const UserMessageLanguage& texts) {
  using namespace ui;
  DialogTemplate t;
  t.name = "UserMessageDlg";
  // Sizes are in dialog units and depend on each other: the text column ends at 42 + 193 = 235,
  // which leaves the left margin's 10 on the right, and the button's middle, 97 + 25 = 122, is
  // that of the dialog.
  t.cx = 245;
  t.cy = 138;
  t.fontName = "MS Sans Serif";
  t.fontPoints = 8;
  t.style = kDialogPopup | kDialogCaption | kDialogSysMenu | kDialogModalFrame | kDialogSetFont;
  const uint32_t shown = kItemVisible;
  // The icon's frame holds a 32-pixel icon: 22 x 20 units are 33 x 33 pixels.
  t.items = {
      {kIdWarningFrame, "STATIC", "", 10, 10, 22, 20, shown | kStaticLeft},
      {kIdMessageText, "STATIC", "", 42, 10, 193, 44, shown | kStaticLeft},
      {kIdResetNote, "STATIC", texts.resetNote ? texts.resetNote : "", 42, 58, 193, 34, shown | kStaticLeft},
      {kIdSuppressBox, "BUTTON", texts.suppressBox ? texts.suppressBox : "", 42, 96, 193, 12,
       shown | kItemTabStop | kButtonCheckBox},
      {kIdOk, "BUTTON", texts.ok ? texts.ok : "", 97, 116, 50, 14,
       shown | kItemTabStop | kItemGroup | kButtonDefault},
  };
  return t;
}

UserChoice CurrentUserChoice() {
  std::lock_guard<std::mutex> guard(g_choiceLock);
  return g_choice;
}

void SetCurrentUserChoice(const UserChoice& choice) {
  std::lock_guard<std::mutex> guard(g_choiceLock);
  g_choice = choice;
}

bool ShowRollerMessageIfDue(ui::WindowId parent) {
  if (!MessageDue()) return false;
  // Two threads can both find the message due; only the one that raises the count from 0 goes on,
  // and the other takes its own step back.
  if (g_dialogOpen.fetch_add(1) != 0) {
    g_dialogOpen.fetch_sub(1);
    return false;
  }
  if (const UserMessageLanguage* texts =
          FindUserMessageLanguage(UserMessageLanguages(), platform::UserLanguageId())) {
    UserMessageDialog dialog(*texts);
    dialog.RunModal(parent);
  }
  g_dialogOpen.fetch_sub(1);
  // Keeps later ticks quiet until the flag is raised again, as ReadRollerCounters does after
  // reading the counters.
  SetSharedShowFlag(0);
  // Written after an unticked showing as well, so that an old suppression does not survive in the
  // registry.
  WriteUserChoice(CurrentUserChoice());
  return true;
}

// The result tells only whether the process started; it says nothing about the Run value.
int UserMessageInstall() {
  RegisterRunKey();
  const std::vector<std::string> words = platform::SplitArgumentText(kRunValueCommand);
  platform::ProcessStart start;
  start.program = CommandProgram(words.at(0)).string();
  start.arguments.assign(words.begin() + 1, words.end());
  // The watching process runs on; its end is collected in the background.
  return platform::Process::Start(start) ? 1 : 0;
}

int UserMessageWatch(ui::WindowId rundllWindow) {
  bool existed = false;
  std::unique_ptr<platform::NamedMutex> once = platform::NamedMutex::Create(kUserMessageMutex, true, &existed);
  if (!once) return 0;
  // Another watching process has the mutex: one is enough, and this is no error.
  if (existed) return 0;
  platform::RegKey key;
  const platform::RegStatus opened =
      platform::RegKey::Open(platform::Hive::CurrentUser, kUserMessageKey, true, key);
  if (opened != platform::RegStatus::Ok) {
    once->Release();
    return static_cast<int>(opened);
  }
  UserChoice choice;
  // A missing value counts as 0, so a user who never chose gets the message.
  choice.suppress = key.GetDword(kNotDisplayValue).value_or(0);
  choice.suppressedResetTime = static_cast<int64_t>(key.GetQword(kSuppressedResetTimeValue).value_or(0));
  SetCurrentUserChoice(choice);
  RunWatchingWindow(rundllWindow);
  once->Release();
  return 0;
}

// Raises both flags itself, but the roller count and the choice held in this process still decide
// whether the dialog opens. It returns only after the delay has run out.
int UserMessageDisplay(ui::WindowId rundllWindow) {
  SetSharedArrivalFlag(1);
  SetSharedShowFlag(1);
  // Ends the display after the delay: the flag closes a dialog still open, and then the watching
  // window's loop.
  std::thread closer([] {
    platform::SleepScaled(kDisplayShutdownMs);
    SetSharedShutdownFlag(1);
  });
  ShowRollerMessageIfDue(rundllWindow);
  RunWatchingWindow(rundllWindow);
  // A thread object destroyed before it is joined would terminate the process.
  closer.join();
  return 0;
}

// Returns at once; the watching window ends at its next tick.
void UserMessageShutDown() { SetSharedShutdownFlag(1); }
