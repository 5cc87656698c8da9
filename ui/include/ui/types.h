// What the ui layer's boxes and dialogs share: window ids and where an
// answer came from.
#pragma once

#include <cstdint>

namespace ui {

// An opaque window id; 0 is no window (a box without owner).
using WindowId = std::uintptr_t;

// Where a box or dialog without a screen got its answer.
enum class AnswerSource : uint8_t {
  Script,       // the in-process script of the tests
  Environment,  // the list of an environment variable (end-to-end tests)
  Unattended,   // nobody to ask: the default
  Person,       // shown as a window and answered there (by a person or the script player)
};

}  // namespace ui
