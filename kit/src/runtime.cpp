// The runtime's error texts and its per-instance error-box query.
#include "kit/runtime.h"

#include <map>
#include <mutex>

#include "kit/pixerr.h"
#include "kit/translate.h"

namespace kit {
namespace {

// The caption of the runtime's error boxes, kept apart from the codes.
constexpr const char* kCaptionText = "Scanner Driver";

// Guards g_answers.
std::mutex g_lock;
std::map<const void*, std::optional<int32_t>> g_answers;

}  // namespace

std::string ErrorText(int code) {
  if (code == kErrorCaptionText) return TranslateText(kCaptionText);
  if (const PixErrRow* row = FindPixErr(code); row && row->text) return TranslateText(row->text);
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
