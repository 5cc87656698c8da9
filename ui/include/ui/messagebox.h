// Message boxes: each box takes the next scripted answer, then the next one
// of VX_UI_ANSWERS; without either it is a window when somebody can answer
// it (a person at a screen, the script player), and otherwise takes its
// default button.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/types.h"

namespace ui {

enum class Buttons : uint8_t {
  Ok = 0,
  OkCancel = 1,
  AbortRetryIgnore = 2,
  YesNoCancel = 3,
  YesNo = 4,
  RetryCancel = 5,
};

enum class Icon : uint8_t { None = 0, Error = 1, Question = 2, Warning = 3, Information = 4 };

enum class DefaultButton : uint8_t { First = 0, Second = 1, Third = 2, Fourth = 3 };

// The system's answer numbers: callers compare with them.
enum class Answer : int { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

// The fields of the system's style word.
inline constexpr uint32_t kStyleButtonsMask = 0x0000000F;
inline constexpr uint32_t kStyleIconMask = 0x000000F0;
inline constexpr uint32_t kStyleDefaultMask = 0x00000F00;
inline constexpr uint32_t kStyleTopmost = 0x00040000;

// The caption of a box that was given none while no application names
// itself (ui/application.h).
inline constexpr const char* kDefaultCaption = "Error";

struct MessageBoxStyle {
  Buttons buttons = Buttons::Ok;
  Icon icon = Icon::None;
  DefaultButton defaultButton = DefaultButton::First;
  uint32_t otherBits = 0;  // the rest of a style word (topmost, ...), kept as given

  // Nothing when the word names buttons, an icon or a default button that
  // the system does not know: it shows no box for such a word.
  static std::optional<MessageBoxStyle> FromWord(uint32_t word);
  uint32_t ToWord() const;

  // The box's buttons from left to right.
  std::vector<Answer> Answers() const;
  // A default beyond the box's buttons is the first button, as the system has it.
  Answer DefaultAnswer() const;

  bool operator==(const MessageBoxStyle&) const = default;
};

// "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No".
const char* AnswerName(Answer answer);
// The answer a name gives, case-insensitive; nothing for an unknown name.
std::optional<Answer> AnswerFromName(std::string_view name);

// A box's window: its text is the static kMessageBoxTextId, each button's
// id is its answer (kIdOk 1 ... Answer::No 7), its icon kMessageBoxIconId.
inline constexpr int kMessageBoxTextId = 65535;
inline constexpr int kMessageBoxIconId = 20;

// Boxes and file dialogs that nothing listed answers are windows when the
// toolkit shows windows on a screen, or when a program asks for them here:
// the script player, which answers them as a person would, or a program
// that drives the window model itself (tests). The toolkit's offscreen
// platform alone has nobody to answer them.
void SetBoxesShownAsWindows(bool shown);
// Whether a box without a listed answer is shown as a window.
bool BoxesAreWindows();

// Shows a box and returns its answer. A caption of std::nullopt is the
// default caption. Safe from any thread.
Answer ShowMessageBox(WindowId owner, std::string_view text,
                      std::optional<std::string_view> caption, MessageBoxStyle style = {});

// The same with the system's style word; the answer is the system's number,
// 0 when the word is not valid (no box is shown then).
int ShowMessageBox(WindowId owner, std::string_view text,
                   std::optional<std::string_view> caption, uint32_t styleWord);

// What a shown box was and how it was answered.
struct MessageBoxRecord {
  WindowId owner = 0;
  std::string text;
  std::string caption;  // as shown
  MessageBoxStyle style;
  Answer answer = Answer::Ok;
  AnswerSource source = AnswerSource::Unattended;
  bool misscripted = false;  // the scripted answer was no button of the box: the default was given
};

// Calls `watcher` with the record of every box once it is answered, on the
// thread that showed it, before ShowMessageBox returns: what the person who
// answered a box does besides pressing its button happens before the
// program goes on. Returns the watch's number for StopWatchingBoxes.
uint64_t WatchAnsweredBoxes(std::function<void(const MessageBoxRecord&)> watcher);
void StopWatchingBoxes(uint64_t watch);

// Appends answers for the next boxes, taken in order.
void ScriptMessageBoxAnswers(const std::vector<Answer>& answers);

// Every box shown so far, in the order they were answered.
std::vector<MessageBoxRecord> ShownMessageBoxes();

// Forgets the record, the scripted answers not yet taken and how far
// VX_UI_ANSWERS has been read (it is read from its start again).
void ClearMessageBoxes();

}  // namespace ui
