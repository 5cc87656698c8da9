// Message boxes without a screen: scripted, from the environment, or
// answered with the default button when nobody is there to ask.
#include "ui/messagebox.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>

#include "answer_book.h"
#include "ui/application.h"
#include "box_windows.h"

namespace ui {
namespace {

constexpr int kIconShift = 4;
constexpr int kDefaultShift = 8;
constexpr uint32_t kLastButtons = static_cast<uint32_t>(Buttons::RetryCancel);
constexpr uint32_t kLastIcon = static_cast<uint32_t>(Icon::Information);
constexpr uint32_t kLastDefault = static_cast<uint32_t>(DefaultButton::Fourth);
constexpr int kNotShown = 0;

struct NamedAnswer {
  Answer answer;
  const char* name;
};
constexpr NamedAnswer kAnswerNames[] = {
    {Answer::Ok, "OK"},       {Answer::Cancel, "Cancel"}, {Answer::Abort, "Abort"},
    {Answer::Retry, "Retry"}, {Answer::Ignore, "Ignore"}, {Answer::Yes, "Yes"},
    {Answer::No, "No"},
};

using Book = detail::AnswerBook<Answer, MessageBoxRecord>;

Book& TheBook() {
  static Book book("VX_UI_ANSWERS", ',');
  return book;
}

std::string Describe(std::string_view caption, std::string_view text) {
  return "message box \"" + detail::OneLine(caption) + "\": " + detail::OneLine(text);
}

std::string Describe(const MessageBoxRecord& box) { return Describe(box.caption, box.text); }

std::string ButtonList(const MessageBoxStyle& style) {
  std::string list;
  for (Answer a : style.Answers()) {
    if (!list.empty()) list += '/';
    list += AnswerName(a);
  }
  return list;
}

struct BoxWatchers {
  // Guards the watchers and the next number.
  std::mutex mutex;
  std::map<uint64_t, std::function<void(const MessageBoxRecord&)>> watchers;
  uint64_t next = 1;
};

BoxWatchers& TheWatchers() {
  static BoxWatchers* watchers = new BoxWatchers;  // outlives every static that watches
  return *watchers;
}

// The box is answered: its watchers hear of it, outside the lock.
Answer Answered(const MessageBoxRecord& box) {
  std::vector<std::function<void(const MessageBoxRecord&)>> watchers;
  {
    BoxWatchers& w = TheWatchers();
    std::lock_guard<std::mutex> guard(w.mutex);
    for (auto& [id, watcher] : w.watchers) watchers.push_back(watcher);
  }
  for (auto& watcher : watchers) watcher(box);
  return box.answer;
}

}  // namespace

std::optional<MessageBoxStyle> MessageBoxStyle::FromWord(uint32_t word) {
  uint32_t buttons = word & kStyleButtonsMask;
  uint32_t icon = (word & kStyleIconMask) >> kIconShift;
  uint32_t def = (word & kStyleDefaultMask) >> kDefaultShift;
  if (buttons > kLastButtons || icon > kLastIcon || def > kLastDefault) return std::nullopt;
  MessageBoxStyle style;
  style.buttons = static_cast<Buttons>(buttons);
  style.icon = static_cast<Icon>(icon);
  style.defaultButton = static_cast<DefaultButton>(def);
  style.otherBits = word & ~(kStyleButtonsMask | kStyleIconMask | kStyleDefaultMask);
  return style;
}

uint32_t MessageBoxStyle::ToWord() const {
  return static_cast<uint32_t>(buttons) | (static_cast<uint32_t>(icon) << kIconShift) |
         (static_cast<uint32_t>(defaultButton) << kDefaultShift) |
         (otherBits & ~(kStyleButtonsMask | kStyleIconMask | kStyleDefaultMask));
}

std::vector<Answer> MessageBoxStyle::Answers() const {
  switch (buttons) {
    case Buttons::Ok: return {Answer::Ok};
    case Buttons::OkCancel: return {Answer::Ok, Answer::Cancel};
    case Buttons::AbortRetryIgnore: return {Answer::Abort, Answer::Retry, Answer::Ignore};
    case Buttons::YesNoCancel: return {Answer::Yes, Answer::No, Answer::Cancel};
    case Buttons::YesNo: return {Answer::Yes, Answer::No};
    case Buttons::RetryCancel: return {Answer::Retry, Answer::Cancel};
  }
  return {Answer::Ok};
}

Answer MessageBoxStyle::DefaultAnswer() const {
  std::vector<Answer> answers = Answers();
  size_t index = static_cast<size_t>(defaultButton);
  return index < answers.size() ? answers[index] : answers.front();
}

const char* AnswerName(Answer answer) {
  for (const NamedAnswer& n : kAnswerNames)
    if (n.answer == answer) return n.name;
  return "?";
}

std::optional<Answer> AnswerFromName(std::string_view name) {
  auto same = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  for (const NamedAnswer& n : kAnswerNames)
    if (std::ranges::equal(name, std::string_view(n.name), same)) return n.answer;
  return std::nullopt;
}

Answer ShowMessageBox(WindowId owner, std::string_view text,
                      std::optional<std::string_view> caption, MessageBoxStyle style) {
  std::string wrongAnswer;  // a scripted answer that is no button of the box
  Book& book = TheBook();
  auto record = [&](AnswerSource source) {
    MessageBoxRecord r;
    r.owner = owner;
    r.text = std::string(text);
    r.caption = caption ? std::string(*caption) : DefaultBoxCaption();
    r.style = style;
    r.source = source;
    r.answer = style.DefaultAnswer();
    return r;
  };
  std::optional<MessageBoxRecord> listed = book.AnswerIfListed([&](const detail::NextAnswer<Answer>& next) {
    MessageBoxRecord r = record(next.source);
    std::optional<Answer> wanted = next.scripted;
    if (next.source == AnswerSource::Environment) wanted = AnswerFromName(next.item);
    std::vector<Answer> buttons = style.Answers();
    if (wanted && std::ranges::find(buttons, *wanted) != buttons.end()) {
      r.answer = *wanted;
    } else {
      r.misscripted = true;
      wrongAnswer = wanted ? AnswerName(*wanted) : next.item;
    }
    return r;
  });
  MessageBoxRecord box;
  if (listed) {
    box = std::move(*listed);
  } else if (BoxesAreWindows()) {
    box = record(AnswerSource::Person);
    box.answer = detail::RunMessageBoxWindow(owner, text, box.caption, style);
    book.Record(box);
    detail::LogLine("[ui] " + Describe(box) + " -> " + AnswerName(box.answer) + " (in its window)");
    return Answered(box);
  } else {
    box = record(AnswerSource::Unattended);
    book.Record(box);
  }

  if (box.misscripted) {
    const char* from = box.source == AnswerSource::Script ? "the script" : book.variable();
    detail::LogLine("[ui] test error: answer \"" + detail::OneLine(wrongAnswer) + "\" from " + from +
                    " is not a button of " + Describe(box) + " (" + ButtonList(box.style) +
                    "); answering " + AnswerName(box.answer) + " (default)");
  } else if (box.source == AnswerSource::Environment) {
    detail::LogLine("[ui] " + Describe(box) + " -> " + AnswerName(box.answer) + " (" +
                    book.variable() + ")");
  } else if (box.source == AnswerSource::Unattended) {
    detail::LogLine("[ui] " + Describe(box) + " -> " + AnswerName(box.answer) +
                    " (default, unattended)");
  }
  return Answered(box);
}

int ShowMessageBox(WindowId owner, std::string_view text,
                   std::optional<std::string_view> caption, uint32_t styleWord) {
  std::optional<MessageBoxStyle> style = MessageBoxStyle::FromWord(styleWord);
  if (!style) {
    char word[16];
    std::snprintf(word, sizeof word, "0x%08X", styleWord);
    detail::LogLine("[ui] " + Describe(caption ? std::string(*caption) : DefaultBoxCaption(), text) + " not shown: style word " + word + " is not valid");
    return kNotShown;
  }
  return static_cast<int>(ShowMessageBox(owner, text, caption, *style));
}

void SetBoxesShownAsWindows(bool shown) { detail::SetBoxWindowsWanted(shown); }

bool BoxesAreWindows() { return detail::BoxWindowsWanted(); }

uint64_t WatchAnsweredBoxes(std::function<void(const MessageBoxRecord&)> watcher) {
  BoxWatchers& w = TheWatchers();
  std::lock_guard<std::mutex> guard(w.mutex);
  const uint64_t id = w.next++;
  w.watchers[id] = std::move(watcher);
  return id;
}

void StopWatchingBoxes(uint64_t watch) {
  BoxWatchers& w = TheWatchers();
  std::lock_guard<std::mutex> guard(w.mutex);
  w.watchers.erase(watch);
}

void ScriptMessageBoxAnswers(const std::vector<Answer>& answers) { TheBook().Script(answers); }

std::vector<MessageBoxRecord> ShownMessageBoxes() { return TheBook().Records(); }

void ClearMessageBoxes() { TheBook().Clear(); }

}  // namespace ui
