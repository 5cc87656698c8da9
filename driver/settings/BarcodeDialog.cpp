// The barcode settings dialog.
#include "settings/BarcodeDialog.h"

#include <algorithm>
#include <string>
#include <vector>

#include "FilterProcess/BarcodeLibrary.h"
#include "core/DialogSetup.h"
#include "core/Maintenance.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "kit/dialog.h"
#include "settings/BarcodeRecords.h"

namespace {

// The bit of a dialog's flags that marks a page of the tabbed dialog.
constexpr uint32_t kDialogFlagTabPage = 0x80;

bool On(SDKTagBaseC& tag) { return tag.GetLongValue(0) != 0; }
int32_t Value(SDKTagBaseC& tag) { return static_cast<int32_t>(tag.GetLongValue(0)); }

// The largest value a tag offers.
int32_t Largest(SDKTagBaseC& tag) {
  // A tag without choices gives 0. For a range the maximum is read directly, with no walk through
  // its values.
  const ChoicePtr c = tag.GetChoices();
  if (!c) return 0;
  if (c->Kind() == ChoiceKind::Range) return c->Maximum().ToLong();
  // Starts at 0, so an empty list, or one with negative values only, gives 0.
  long most = 0;
  for (uint32_t i = 0; i < c->Count(); ++i) most = std::max(most, c->GetLong(i));
  return static_cast<int32_t>(most);
}

// An add-on setting from an entry's flags: automatic, or on with either
// add-on, else off.
void SetAddon(SDKTagBaseC& addon, int32_t flags) {
  // The writes go in rising priority and the last one stays. With both the automatic flag and an
  // add-on flag set, the value goes from 0 to 2 and ends at 1.
  addon.SetLongValue(0, 0);
  if (flags & barcode::kOptAddonAuto) addon.SetLongValue(0, 2);
  if (flags & (barcode::kOptAddon2 | barcode::kOptAddon5)) addon.SetLongValue(0, 1);
}

void SetFlag(SDKTagBaseC& tag, int32_t flags, int32_t bit) { tag.SetLongValue(0, (flags & bit) ? 1 : 0); }

// The dialog's settings written back into the tags.
void WriteBack(SDK_DRIVERC& d, const BarcodeDialogParams& p) {
  using namespace barcode;
  d.BarcodeEnable.SetLongValue(0, p.barcodeEnable);
  d.BarAutoReadFront.SetLongValue(0, p.autoReadFront);
  d.BarAutoReadBack.SetLongValue(0, p.autoReadBack);
  d.BarSearchCount.SetLongValue(0, p.request.maxCount);
  d.BarSearchOrientationEx.SetLongValue(0, p.request.orientation);
  d.BarSearchArea.SetLongValue(0, (p.request.flags & kRequestArea) ? 1 : 0);
  // The corners are written whether or not the area flag is set, so they are kept while the area
  // is switched off.
  d.BarSearchX.SetLongValue(0, p.request.left);
  d.BarSearchY.SetLongValue(0, p.request.top);
  d.BarSearchXEnd.SetLongValue(0, p.request.right);
  d.BarSearchYEnd.SetLongValue(0, p.request.bottom);
  // Set before the loop, which then adds one type after another. With no entries kTypeNone is what
  // stays.
  d.BarType.SetLongValue(0, kTypeNone);
  // The pointer is tested in the condition, so a null list is treated like an empty one.
  for (int32_t i = 0; p.request.types && i < p.request.typeCount; ++i) {
    const BarcodeTypeEntry& e = p.request.types[i];
    // A copy, because some options turn the type into another one before it is added, while the
    // entry itself stays as it is.
    int32_t type = e.type;
    switch (type) {
      case kTypeEan8:
      // EAN-8 and EAN-13 share one add-on setting, so with both in the list the later entry
      // decides. UPC-E and UPC-A share theirs in the same way.
      case kTypeEan13: SetAddon(d.BarAddonEan, e.flags); break;
      case kTypeCode39:
        SetFlag(d.BarChecksumCode39, e.flags, kOptVerifyCheck);
        SetFlag(d.BarOutputChecksumCode39, e.flags, kOptOutputCheck);
        SetFlag(d.BarOutputStSpCode39, e.flags, kOptOutputStartStop);
        // The tag has a type of its own for Code 39 with full ASCII, where the entry has a flag.
        // Codabar with start and stop characters is handled alike.
        if (e.flags & kOptFullAscii) type = kTypeCode39Ascii;
        break;
      case kType2of5:
        SetFlag(d.BarChecksumCode25, e.flags, kOptVerifyCheck);
        SetFlag(d.BarOutputChecksumCode25, e.flags, kOptOutputCheck);
        break;
      case kTypeCodabar:
        SetFlag(d.BarChecksumCodabar, e.flags, kOptVerifyCheck);
        SetFlag(d.BarOutputChecksumCodabar, e.flags, kOptOutputCheck);
        if (e.flags & kOptOutputStartStop) type = kTypeCodabarStartStop;
        // Any other value of extra leaves the method as it was.
        if (e.extra == kCodabarModulus16) d.BarCodabarMethod.SetLongValue(0, 0);
        if (e.extra == kCodabar7DR) d.BarCodabarMethod.SetLongValue(0, 1);
        break;
      case kTypeUpcE:
        SetAddon(d.BarAddonUpc, e.flags);
        SetFlag(d.BarOutputChecksumUpcE, e.flags, kOptOutputCheck);
        SetFlag(d.BarOutputHeaderUpcE, e.flags, kOptOutputHeader);
        break;
      case kTypeUpcA:
        SetAddon(d.BarAddonUpc, e.flags);
        SetFlag(d.BarOutputChecksumUpcA, e.flags, kOptOutputCheck);
        SetFlag(d.BarOutputHeaderUpcA, e.flags, kOptOutputHeader);
        break;
      default: break;
    }
    d.BarType.AddType(type);
  }
}

}  // namespace

// Fills the parameters from the tags, lets the library show its dialog on them, and writes them
// back if the answer is 0.
int ShowBarcodeDialog(SDK_DRIVERC& d, ui::WindowId owner) {
  CBarcodeLibrary library(nullptr);
  // If the library cannot list its types, the driver's own dialog is run instead and its result
  // returned. The tab page bit is taken out of the flags for it.
  if (!library.CanListTypes())
    return kit::RunDialogWithFlags(&d, "BARCODEDIALOG", owner, kit::RunningDialogFlags(&d) & ~kDialogFlagTabPage);

  // Handed to both callbacks through p.helpContext as an untyped pointer, so it has to live until
  // SetDialog has returned.
  const DialogTextContext text{&d, kDialogIdBarcode};
  std::string face;
  // Face and size come from one translated text, so a translation can change both. The face string
  // is declared outside because p.faceName points into it.
  const int points = SplitTrailingNumber(d.Translate("MS Sans Serif/8").c_str(), face);

  BarcodeDialogParams p{};
  // Declared outside the block below, since the request points into its storage while the dialog
  // runs.
  std::vector<BarcodeTypeEntry> entries;
  {
    // The scope ends before SetDialog is called and a new one is opened for writing back, so the
    // dialog and its callbacks run outside it.
    BypassScope internal(&d);
    p.size = sizeof p;
    p.owner = owner;
    // Captures nothing and gets the driver through c, as does the help callback.
    p.translate = [](const char* english, char* buffer, int size, const void* c) {
      return TranslateTextCallback(english, buffer, size, static_cast<const DialogTextContext*>(c));
    };
    p.help = [](ui::WindowId w, const void* c) {
      const auto* t = static_cast<const DialogTextContext*>(c);
      HelpContextPair pair{t->driver, t->dialogId};
      return ShowDriverHelp(w, &pair);
    };
    p.faceName = face.c_str();
    p.pointSize = points;
    p.helpContext = &text;
    p.barcodeEnable = Value(d.BarcodeEnable);
    p.request.size = sizeof p.request;
    p.request.flags = barcode::kRequestAlways | (On(d.BarSearchArea) ? barcode::kRequestArea : 0);
    p.request.maxCount = Value(d.BarSearchCount);
    for (const long type : d.BarType.Selected())
      if (type != barcode::kTypeNone && type != barcode::kTypeAll && d.BarType.LibrarySupports(type))
        entries.push_back(BarcodeEntry(d, static_cast<int32_t>(type), BarcodeEntryFor::Dialog));
    // Taken after the loop, because push_back may move the entries and leave an earlier pointer
    // dangling.
    p.request.types = entries.data();
    p.request.typeCount = static_cast<int32_t>(entries.size());
    p.request.left = Value(d.BarSearchX);
    p.request.top = Value(d.BarSearchY);
    p.request.right = Value(d.BarSearchXEnd);
    p.request.bottom = Value(d.BarSearchYEnd);
    p.request.orientation = Value(d.BarSearchOrientationEx);
    p.autoReadFront = Value(d.BarAutoReadFront);
    p.autoReadBack = Value(d.BarAutoReadBack);
    p.maxSearchCount = Largest(d.BarSearchCount);
    p.maxSearchXEnd = Largest(d.BarSearchXEnd);
    p.maxSearchYEnd = Largest(d.BarSearchYEnd);
    const ModelCapabilities& caps = d.Members()->m_Caps;
    // The orientation is free only if the model has both capabilities; with one or none it is
    // fixed.
    p.orientationFixed = caps.barcode0Degree && caps.barcode90Degree ? 0 : 1;
  }
  // Remembered because SetDialog may put another list in its place, and a list that is still the
  // vector's must not go to ReleaseBarType.
  BarcodeTypeEntry* const given = p.request.types;
  const int32_t answer = library.SetDialog(&p);
  if (answer == 0) {
    {
      BypassScope internal(&d);
      // Has to run before the release below, as it reads the entries of the returned list.
      WriteBack(d, p);
    }
    // What the library returned is the library's to free.
    if (p.request.types != given) library.ReleaseBarType(p.request.types);
  }
  return 0;
}

// Dialog tables name this function in the text of their barcode button. The driver passed in has
// to be an SDK_DRIVERC, since the cast does not check it.
int SDKBarcodeDlgFunc(SDKDriverBaseC* driver, ui::WindowId window) {
  WriteTrace("SDKBarcodeDlgFunc");
  try {
    // An int thrown on the way becomes the return value; exceptions of other types pass through to
    // the caller.
    return ShowBarcodeDialog(*static_cast<SDK_DRIVERC*>(driver), window);
  } catch (int code) {
    return code;
  }
}
