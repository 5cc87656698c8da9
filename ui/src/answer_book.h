// The answers of boxes and dialogs without a screen: an in-process script
// first, then a list from the environment, and the record of what was shown.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/types.h"

namespace ui::detail {

// One line to standard error, written in one piece so that the lines of
// several threads do not interleave.
void LogLine(std::string line);

// A text for a log line: control characters escaped, so that a box's text
// keeps to one line.
std::string OneLine(std::string_view text);

// The items of an environment variable's list (trimmed, empty ones left
// out), handed out in order. The variable is read on every call, so that a
// changed value starts over from its first item.
class EnvList {
 public:
  EnvList(const char* variable, char separator) : variable_(variable), separator_(separator) {}
  std::optional<std::string> Next();
  void Restart();
  const char* variable() const { return variable_; }

 private:
  const char* variable_;
  char separator_;
  std::optional<std::string> seen_;
  std::vector<std::string> items_;
  size_t next_ = 0;
};

// Where the next answer comes from.
template <typename A>
struct NextAnswer {
  AnswerSource source = AnswerSource::Unattended;
  std::optional<A> scripted;  // source Script
  std::string item;           // source Environment: the item as written
};

// The script, the environment list and the record of one kind of box.
template <typename A, typename R>
class AnswerBook {
 public:
  AnswerBook(const char* variable, char separator) : env_(variable, separator) {}

  void Script(const std::vector<A>& answers) {
    std::lock_guard lock(mutex_);
    script_.insert(script_.end(), answers.begin(), answers.end());
  }

  std::vector<R> Records() const {
    std::lock_guard lock(mutex_);
    return records_;
  }

  void Clear() {
    std::lock_guard lock(mutex_);
    script_.clear();
    records_.clear();
    env_.Restart();
  }

  // Takes the next answer and turns it into the record with `resolve`, both
  // under the lock, so that the record's order is the order answers were
  // taken in.
  template <typename F>
  R Answer(F&& resolve) {
    std::lock_guard lock(mutex_);
    NextAnswer<A> next;
    if (!script_.empty()) {
      next.source = AnswerSource::Script;
      next.scripted = std::move(script_.front());
      script_.pop_front();
    } else if (auto item = env_.Next()) {
      next.source = AnswerSource::Environment;
      next.item = std::move(*item);
    }
    records_.push_back(resolve(next));
    return records_.back();
  }

  // Like Answer when the script or the environment holds the next answer;
  // nothing, and nothing taken or recorded, when neither does.
  template <typename F>
  std::optional<R> AnswerIfListed(F&& resolve) {
    std::lock_guard lock(mutex_);
    NextAnswer<A> next;
    if (!script_.empty()) {
      next.source = AnswerSource::Script;
      next.scripted = std::move(script_.front());
      script_.pop_front();
    } else if (auto item = env_.Next()) {
      next.source = AnswerSource::Environment;
      next.item = std::move(*item);
    } else {
      return std::nullopt;
    }
    records_.push_back(resolve(next));
    return records_.back();
  }

  // Records an answer given otherwise (by a person, in a window).
  void Record(R record) {
    std::lock_guard lock(mutex_);
    records_.push_back(std::move(record));
  }

  const char* variable() const { return env_.variable(); }

 private:
  // Guards the script, the environment's answers and the records.
  mutable std::mutex mutex_;
  std::deque<A> script_;
  EnvList env_;
  std::vector<R> records_;
};

}  // namespace ui::detail
