// The runtime's services to a driver beside translation: the text of an
// ISIS error code and the per-instance query whether the driver may show
// error boxes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kit {

// The text of the kit's caption for error boxes.
constexpr int kErrorCaptionText = -129;

// The kit's text for a code, in the current language; "Error <code>" for a
// code the kit has no text for.
std::string ErrorText(int code);

// Asks the runtime for the instance of `driver`: false when the query
// fails, else true with the answer (0 lets boxes be shown; 0x7FFF and
// 0x7FFE say that nobody is there to see them).
bool QueryErrorBoxes(const void* driver, int32_t* answer);

// What the query answers for one driver (null: for every driver without
// an answer of its own); std::nullopt makes the query fail. The default
// answer is 0.
void SetErrorBoxAnswer(const void* driver, std::optional<int32_t> answer);
// Forgets every answer set.
void ResetErrorBoxAnswers();

}  // namespace kit
