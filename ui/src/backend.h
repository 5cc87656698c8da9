// What the window model tells the toolkit back end: which window changed
// and how. The back end reads the window's state through the public model
// calls; the model itself knows nothing of any toolkit.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/types.h"

namespace ui::detail {

enum class Change : uint8_t {
  Created,    // a new window (its parent's widget exists already)
  Destroyed,  // the window and its children are gone
  State,      // text, state, items, range, geometry, style or image changed
  Order,      // the order of the window's children (0: of the top-level windows)
  Surface,    // the window's painted surface changed
};

using BackendListener = void (*)(WindowId window, Change change);

// Installs the listener (null: none); it is called with no lock of the
// model held, on the thread that made the change.
void SetBackendListener(BackendListener listener);
void NotifyBackend(WindowId window, Change change);

// On the calling thread (the back end's), SendMessage to a window of
// another thread queues the message and answers 0 at once.
void SendWithoutWaiting(bool on);

// Starts the back end when the environment asks for it; defined by the
// back end, called on the first top-level window.
void StartBackendIfWanted();

}  // namespace ui::detail

namespace ui {
struct TextRun;
}

namespace ui::detail {

// Where the glyphs of a run of text lie in its rectangle (width x height,
// row by row, nonzero for ink); empty when no toolkit runs to give fonts.
// The back end installs the maker while it runs; called with no lock of
// the layer held.
using TextMaskMaker = std::vector<uint8_t> (*)(const TextRun& run, int width, int height);
void SetTextMaskMaker(TextMaskMaker maker);
std::vector<uint8_t> TextMask(const TextRun& run, int width, int height);

}  // namespace ui::detail
