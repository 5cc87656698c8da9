// The runtime's error texts and its per-instance error-box query.
#include "kit/runtime.h"

#include <map>
#include <mutex>

#include "kit/translate.h"

namespace kit {
namespace {

struct CodeText {
  int code;
  const char* text;
};

constexpr CodeText kErrorTexts[] = {
    {kErrorCaptionText, "Scanner Driver"},
    {-4400, "The scanner is not ready."},
    {-4401, "There is no paper in the scanner."},
    {-4431, "The scanner reports a hardware problem."},
    {-4433, "A software error occurred."},
    {-4437, "The scanner connection cannot be opened."},
    {-4464, "Batch separation."},
    {-4500, "There is not enough memory."},
    {-4501, "The scanner does not answer."},
    {-4502, "The setting is not supported."},
    {-4514, "The item was not found."},
    {-4515, "The file cannot be opened."},
    {-4522, "End of page."},
    {-4523, "An unknown error occurred."},
    {-4526, "Scanning was stopped."},
    {-4538, "A library the driver needs is not installed."},
    {-4539, "The driver is busy."},
    {-4629, "The scanner was unlocked more often than it was locked."},
    {-4630, "The scanner cannot be locked."},
};

std::mutex g_lock;
std::map<const void*, std::optional<int32_t>> g_answers;

}  // namespace

std::string ErrorText(int code) {
  for (const CodeText& entry : kErrorTexts)
    if (entry.code == code) return TranslateText(entry.text);
  return TranslateText("Error") + " " + std::to_string(code);
}

bool QueryErrorBoxes(const void* driver, int32_t* answer) {
  std::lock_guard lock(g_lock);
  auto it = g_answers.find(driver);
  if (it == g_answers.end()) it = g_answers.find(nullptr);
  const std::optional<int32_t> value = it == g_answers.end() ? std::optional<int32_t>(0) : it->second;
  if (!value) return false;
  if (answer) *answer = *value;
  return true;
}

void SetErrorBoxAnswer(const void* driver, std::optional<int32_t> answer) {
  std::lock_guard lock(g_lock);
  g_answers[driver] = answer;
}

void ResetErrorBoxAnswers() {
  std::lock_guard lock(g_lock);
  g_answers.clear();
}

}  // namespace kit
