// The toolkit back end of the window model: one GUI thread, owned by the ui
// layer, shows every window of the model as a real one and turns what a
// person does to it (clicks, typing, slider moves, tab changes, closing)
// into the model's messages. It starts by itself with the first top-level
// window when there is a display (DISPLAY or WAYLAND_DISPLAY) or when
// QT_QPA_PLATFORM asks for a platform, unless VX_UI=headless; otherwise the
// model stays headless. StartGui starts it on request.
#pragma once

#include <string>
#include <vector>

#include "ui/window.h"

namespace ui {

// Starts the GUI thread when it does not run; without a display it uses
// the offscreen platform, where windows render but nobody sees them. It
// shows the windows the model has already. False when the toolkit could
// not start, and after StopGui: the toolkit runs once per process.
bool StartGui();
bool GuiRunning();
// Ends the GUI thread and the toolkit for good; the windows stay in the
// model. A program that started it calls this before it returns from main:
// the toolkit's own process-wide objects are destroyed at exit, and must
// not go while it still runs. (It is also registered to run at exit, as a
// last resort and before the leak check.)
void StopGui();

// What the window and its children look like now, as shown by the back
// end (which is started when needed); empty (0 x 0) when there is no such
// window or no toolkit.
Image GrabWindow(WindowId window);
// The same as a PNG file; false when there is no picture or it could not
// be written.
bool SaveWindowImage(WindowId window, const std::string& path);
// A static's style bit (WindowSpec::style) that only the toolkit's drawing
// reads: a sunken horizontal line across the control, in place of text.
inline constexpr uint32_t kStyleEtchedLine = 0x80;

// The width in pixels of a caption ("&" marks dropped) in the layer's
// font: measured by the toolkit while it runs, else 6 pixels a character
// (the font's average, all a headless layer can say).
int TextWidth(const std::string& caption);

// The controls of a window in the order the Tab key moves through them as
// the toolkit shows the window: the visible, enabled controls whose style
// has kStyleTabStop, after one another as they stand among their siblings.
// Empty when there is no such window or no toolkit.
std::vector<WindowId> TabChain(WindowId window);

}  // namespace ui
