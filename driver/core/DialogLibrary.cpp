// The maker's dialog library as the driver calls it: the frame of its
// dialogs, its answers, and its colour dialog for the custom drop-out
// colour of a side.
#include "core/DialogLibrary.h"

#include <atomic>
#include <memory>
#include <string>

#include "core/DialogSetup.h"
#include "core/DllLoader.h"
#include "core/Maintenance.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "kit/translate.h"
#include "platform/clock.h"
#include "ui/window.h"

namespace {

constexpr const char* kColorDialogExport = "ShowColorDialogA";
using ShowColorDialogFn = int (*)(ui::WindowId, ColorDialogParams*, const char*, int);
constexpr int32_t kColorDialogContext = 25;
constexpr uint32_t kColorDialogFlags = 1;
// What the record's fields between the colour and the tolerance carry.
constexpr int32_t kColorDialogFields[4] = {3, 36, 3, 0};
// A second colour dialog within this time of the last is taken for a
// repeated press and refused.
constexpr uint32_t kColorDialogPauseMs = 1000;
// Shared by the whole process, so a dialog for one side also holds back one for the other side or
// for another driver object.
std::atomic<uint32_t> g_lastColorDialogTick{0};

}  // namespace

// The frame only borrows its data: it keeps the address of `context` and the character pointer of
// `title`. Both must stay alive and unchanged while the frame is in use, so don't pass a temporary
// string as the title.
DialogFrameParams MakeDialogFrame(const DialogTextContext& context, uint32_t flags,
                                  const std::string& title) {
  DialogFrameParams frame{};
  frame.size = sizeof frame;
  frame.initHook = &TranslateDialogCallback;
  // The lambdas capture nothing, which is what lets them convert to the plain function pointers of
  // the record; the driver reaches them through the context argument instead.
  frame.translate = [](const char* english, char* buffer, int size, const void* c) {
    return TranslateTextCallback(english, buffer, size, static_cast<const DialogTextContext*>(c));
  };
  frame.help = [](ui::WindowId w, const void* c) {
    const auto* text = static_cast<const DialogTextContext*>(c);
    HelpContextPair pair{text->driver, text->dialogId};
    return ShowDriverHelp(w, &pair);
  };
  frame.context = &context;
  frame.flags = flags;
  // Keeps the low 16 bits only: 0x12345 would become 0x2345.
  frame.language = static_cast<uint32_t>(kit::CurrentLanguage()) & 0xFFFF;
  frame.title = title.c_str();
  return frame;
}

// An answer outside the three known codes, negative ones included, ends as PIX_ERR_SOFTWARE.
int DialogLibraryResult(int answer) {
  switch (answer) {
    case kDialogLibraryOk: return 0;
    case kDialogLibraryCancelled: return PIX_ERR_CANCEL;
    case kDialogLibraryInvalidParameter: return PIX_ERR_NOTSUPPORTED;
    default: return PIX_ERR_SOFTWARE;
  }
}

int ShowColorDialog(SDK_DRIVERC& d, ui::WindowId owner, const char* title, long& colour,
                    long& range) {
  const uint32_t now = platform::TickCount();
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to 0x00000100
  // it gives 512, which is under 1000 and refused.
  if (now - g_lastColorDialogTick.load() < kColorDialogPauseMs) return PIX_ERR_CANCEL;
  // Stamped before the library loads, so an attempt that fails to load it starts the pause too.
  g_lastColorDialogTick = now;
  // Held until the function returns, because `show` points into this library.
  const std::unique_ptr<platform::Module> library = LoadSharedLibrary(kDialogLibrary);
  if (!library) return PIX_ERR_DIALOG_LIBRARY;
  const auto show = library->Function<ShowColorDialogFn>(kColorDialogExport);
  if (!show) return PIX_ERR_DIALOG_LIBRARY;

  // `p` points to `frame`, which points to `context` and `caption`, so all of them are locals that
  // last past the call of `show`.
  const DialogTextContext context{&d, kColorDialogContext};
  const std::string caption = title ? std::string(title) : d.Translate("Color Settings");
  const DialogFrameParams frame = MakeDialogFrame(context, kColorDialogFlags, caption);
  ColorDialogParams p{};
  p.size = sizeof p;
  p.frame = &frame;
  p.colour = static_cast<uint32_t>(colour);
  for (int i = 0; i < 4; ++i) p.reserved1[i] = kColorDialogFields[i];
  p.range = static_cast<int32_t>(range);
  // The limits are the first and last choice, which relies on the choices being in ascending
  // order; with no choices both limits stay 0.
  const ChoicePtr ranges = d.DropOutRange.GetChoices();
  if (ranges && ranges->Count() > 0) {
    p.minRange = static_cast<int32_t>(ranges->GetLong(0));
    p.maxRange = static_cast<int32_t>(ranges->GetLong(ranges->Count() - 1));
  }
  std::string face;
  const int points = SplitTrailingNumber(d.Translate("MS Sans Serif/8").c_str(), face);
  const int answer = show(owner, &p, face.c_str(), points);
  // Stamped again on closing, so the pause counts from the end of the dialog however long it was
  // open.
  g_lastColorDialogTick = platform::TickCount();
  if (answer == kDialogLibraryOk) {
    colour = static_cast<long>(p.colour);
    range = p.range;
  }
  return DialogLibraryResult(answer);
}

// Values are read and written by selecting the side's window for a moment. The previous selection
// is back before the dialog opens, and the handlers restore it as well, since a thrown code skips
// the normal restore. Only thrown int codes are turned into return values.
int OpenCustomDropoutDialog(SDK_DRIVERC& d, long side) {
  const long previous = d.CurrentWindow();
  long colour = 0, range = 0;
  try {
    d.SelectWindow(side);
    colour = d.DropOutRGB.GetLongValue(0);
    range = d.DropOutRange.GetLongValue(0);
    d.SelectWindow(previous);
  } catch (int code) {
    d.SelectWindow(previous);
    return code;
  }
  const int result = ShowColorDialog(d, ui::GetForegroundWindow(), nullptr, colour, range);
  // A cancel or an error leaves the driver's colour and tolerance as they were.
  if (result != 0) return result;
  try {
    d.SelectWindow(side);
    d.DropOutRGB.SetLongValue(0, colour);
    d.DropOutRange.SetLongValue(0, range);
    d.SelectWindow(previous);
  } catch (int code) {
    d.SelectWindow(previous);
    return code;
  }
  return 0;
}

// `driver` must be a non-null SDK_DRIVERC, as the cast checks nothing. The button's window is
// ignored; the dialog is owned by the foreground window.
int SDKCustomDropoutFrontFunc(SDKDriverBaseC* driver, ui::WindowId) {
  WriteTrace("SDKCustomDropoutFrontFunc");
  return OpenCustomDropoutDialog(*static_cast<SDK_DRIVERC*>(driver), 1);
}

int SDKCustomDropoutBackFunc(SDKDriverBaseC* driver, ui::WindowId) {
  WriteTrace("SDKCustomDropoutBackFunc");
  return OpenCustomDropoutDialog(*static_cast<SDK_DRIVERC*>(driver), -1);
}
