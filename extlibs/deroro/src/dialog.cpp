// deroro's settings dialog on the ui layer: barcode reading on or off, the
// types to read with each type's options, the orientations, how many codes
// a page gives at most, the search area in millimetres and the sides read
// by themselves. It runs modally on the calling thread and writes the
// record back only on OK, with a type list of the library's own that the
// caller gives back through DerOroReleaseBarType.
#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common.h"
#include "extlibs/deroro.h"
#include "extlibs/dialog_support.h"
#include "extlibs/export.h"
#include "ui/dialog_template.h"
#include "ui/gui.h"
#include "ui/window.h"

namespace deroro {
namespace {

// Shows a barcode settings record in a modal window and turns the user's choices back into a
// record. FromRecord copies the record into Settings, Build creates the controls from it, and
// OnMessage keeps their enabled states current. On OK, ReadControls must fill Settings before the
// modal loop ends, because WriteBack then works from Settings alone. The type array written to the
// record stays owned by a mutex-guarded map until the caller releases it.
constexpr int32_t kMaxEntries = 256;
constexpr int kNoLimitMm = 10000;  // a search edge without a largest value

// The controls; the type check boxes are kFirstType + the type's place in
// the type list.
enum Control : int {
  kEnable = 100,
  // A type's id is 101 plus its index, and the option ids start at 120, so there is room for 19
  // types before the ids collide. Build, TypeChecked, ShowStates and ReadControls all compute the
  // id this way, so ReadableTypes must keep the same order while a dialog is open.
  kFirstType = 101,
  kCode39FullAscii = 120,
  kCode39Verify = 121,
  kCode39OutputCheck = 122,
  kCode39OutputStartStop = 123,
  k2of5Verify = 124,
  k2of5OutputCheck = 125,
  kCodabarVerify = 126,
  kCodabarOutputCheck = 127,
  kCodabarOutputStartStop = 128,
  kCodabarMethodLabel = 129,
  kCodabarMethod = 130,
  kUpcAOutputCheck = 131,
  kUpcAOutputHeader = 132,
  kUpcEOutputCheck = 133,
  kUpcEOutputHeader = 134,
  kEanAddonLabel = 135,
  kEanAddon = 136,
  kUpcAddonLabel = 137,
  kUpcAddon = 138,
  kOrientationLabel = 140,
  kOrientation = 141,
  kCountLabel = 142,
  kCount = 143,
  kArea = 144,
  kLeftLabel = 145,
  kLeft = 146,
  kTopLabel = 147,
  kTop = 148,
  kRightLabel = 149,
  kRight = 150,
  kBottomLabel = 151,
  kBottom = 152,
  kAutoFront = 153,
  kAutoBack = 154,
  kHelp = 9,
};

// A type's option check box: the flag it stands for and the type.
struct OptionBox {
  int id;
  int32_t type;
  int32_t flag;
  const char* text;
};
// Build, ShowStates and ReadControls all loop over this table, so its order is the order on
// screen. The 13 boxes and the three combo boxes below them take 16 of the column's 18 rows;
// further entries must fit in what is left.
constexpr std::array<OptionBox, 13> kOptionBoxes = {{
    {kCode39FullAscii, kDerOroTypeCode39, kBarOptFullAscii, "Code 39 f&ull ASCII"},
    {kCode39Verify, kDerOroTypeCode39, kBarOptVerifyCheck, "Code 39: verify check digit"},
    {kCode39OutputCheck, kDerOroTypeCode39, kBarOptOutputCheck, "Code 39: check digit in text"},
    {kCode39OutputStartStop, kDerOroTypeCode39, kBarOptOutputStartStop, "Code 39: start/stop in text"},
    {k2of5Verify, kDerOroType2of5, kBarOptVerifyCheck, "2 of 5: verify check digit"},
    {k2of5OutputCheck, kDerOroType2of5, kBarOptOutputCheck, "2 of 5: check digit in text"},
    {kCodabarVerify, kDerOroTypeCodabar, kBarOptVerifyCheck, "Codabar: verify check digit"},
    {kCodabarOutputCheck, kDerOroTypeCodabar, kBarOptOutputCheck, "Codabar: check digit in text"},
    {kCodabarOutputStartStop, kDerOroTypeCodabar, kBarOptOutputStartStop, "Codabar: start/stop in text"},
    {kUpcAOutputCheck, kDerOroTypeUpcA, kBarOptOutputCheck, "UPC-A: check digit in text"},
    {kUpcAOutputHeader, kDerOroTypeUpcA, kBarOptOutputHeader, "UPC-A: number system in text"},
    {kUpcEOutputCheck, kDerOroTypeUpcE, kBarOptOutputCheck, "UPC-E: check digit in text"},
    {kUpcEOutputHeader, kDerOroTypeUpcE, kBarOptOutputHeader, "UPC-E: number system in text"},
}};

// The names are the English texts that Build passes to T for translation. A type added to
// ReadableTypes needs a case here, or its check box appears without a text.
const char* TypeName(int32_t type) {
  switch (type) {
    case kDerOroTypeEan8: return "EAN-&8";
    case kDerOroTypeEan13: return "EAN-1&3";
    case kDerOroTypeCode39: return "Code &39";
    case kDerOroType2of5: return "&2 of 5 (interleaved)";
    case kDerOroTypeCodabar: return "Code&bar";
    case kDerOroTypeUpcE: return "UPC-&E";
    case kDerOroTypeCode128: return "Code 12&8";
    case kDerOroTypeUpcA: return "UPC-&A";
    case kDerOroTypeAddon2: return "2-digit add-on";
    case kDerOroTypeAddon5: return "5-digit add-on";
    default: return "";
  }
}

// Add-on choices: off, on (read and required), automatic (read when there).
enum Addon : int { kAddonOff = 0, kAddonOn = 1, kAddonAuto = 2 };

// Automatic wins when several add-on bits are set. Either the 2-digit or the 5-digit bit alone
// already counts as on, and AddonFlags then writes both, so a record with only kBarOptAddon2 comes
// back from OK with both bits.
int AddonOf(int32_t flags) {
  if (flags & kBarOptAddonAuto) return kAddonAuto;
  return (flags & (kBarOptAddon2 | kBarOptAddon5)) ? kAddonOn : kAddonOff;
}

int32_t AddonFlags(int addon) {
  return addon == kAddonAuto ? kBarOptAddonAuto : addon == kAddonOn ? kBarOptAddon2 | kBarOptAddon5 : 0;
}

// The entry arrays handed out by the dialog and not yet given back.
std::mutex g_mutex;
// Keyed by the pointer the caller holds, so a release is a lookup: a foreign pointer, or one given
// back already, is simply not found and nothing is freed twice. Take g_mutex for every access.
std::map<const BarcodeTypeEntry*, std::unique_ptr<BarcodeTypeEntry[]>> g_handedOut;

// What the dialog shows and edits, read from the record and written back.
struct Settings {
  bool enable = false;
  std::map<int32_t, bool> types;   // type -> selected
  // Loaded from the record, but rebuilt on OK from the option boxes alone. Add-on bits are kept
  // apart in eanAddon and upcAddon and joined in again by WriteBack.
  std::map<int32_t, int32_t> flags;  // type -> option flags
  int codabarMethod = 0;  // 0 modulus 16, 1 7DR
  // One choice serves both EAN types and one both UPC types.
  int eanAddon = kAddonOff, upcAddon = kAddonOff;
  int orientation = kBarOrientHorizontal;
  int count = 1;
  bool area = false;
  int left = 0, top = 0, right = 0, bottom = 0;
  bool autoFront = false, autoBack = false;
};

// Expects a record that RecordUsable has accepted, since it walks the type array without checking
// the pointer or the count.
Settings FromRecord(const BarcodeDialogParams& p) {
  Settings s;
  s.enable = p.barcodeEnable != 0;
  // Each readable type gets a key here, so types missing from the record show as unticked with no
  // options.
  for (int32_t type : ReadableTypes()) s.types[type] = false, s.flags[type] = 0;
  for (int32_t i = 0; i < p.request.typeCount; ++i) {
    const BarcodeTypeEntry& e = p.request.types[i];
    // Entries of other types are dropped here and do not come back on OK, as WriteBack lists
    // readable types only.
    if (!IsReadableType(e.type)) continue;
    s.types[e.type] = true;
    s.flags[e.type] = e.flags;
    if (e.type == kDerOroTypeCodabar) s.codabarMethod = e.extra == kBarCodabar7DR ? 1 : 0;
    // The last entry of the pair decides: EAN-13 with automatic followed by EAN-8 without add-on
    // flags gives off for both.
    if (e.type == kDerOroTypeEan8 || e.type == kDerOroTypeEan13) s.eanAddon = AddonOf(e.flags);
    if (e.type == kDerOroTypeUpcA || e.type == kDerOroTypeUpcE) s.upcAddon = AddonOf(e.flags);
  }
  // Values outside 1 to 3 go to the nearest end, so that orientation - 1 is a valid index into the
  // three items of the combo box.
  s.orientation = std::clamp(p.request.orientation, 1, 3);
  s.count = std::max(1, p.request.maxCount);
  s.area = (p.request.flags & kBarRequestArea) != 0;
  s.left = p.request.left, s.top = p.request.top, s.right = p.request.right, s.bottom = p.request.bottom;
  s.autoFront = p.autoReadFront != 0;
  s.autoBack = p.autoReadBack != 0;
  return s;
}

class Dialog {
 public:
  explicit Dialog(BarcodeDialogParams& p) : p_(p), s_(FromRecord(p)) {
    modal_.result = kDerOroCancelled;
    // The record's own count may exceed the caller's limit and must still be selectable: a limit
    // of 4 with a stored count of 10 gives a list up to 10.
    maxCount_ = std::max({1, p.maxSearchCount, s_.count});
    maxRight_ = p.maxSearchXEnd > 0 ? p.maxSearchXEnd : kNoLimitMm;
    maxBottom_ = p.maxSearchYEnd > 0 ? p.maxSearchYEnd : kNoLimitMm;
  }

  int Run() {
    Build();
    const int result = modal_.Run(p_.owner, kDerOroOk, kDerOroCancelled);
    // The settings are complete by now, because OnMessage calls ReadControls before it ends the
    // loop with kDerOroOk. On any other result the record stays as the caller passed it.
    if (result == kDerOroOk) WriteBack();
    return result;
  }

 private:
  std::string T(const char* english) const { return extlibs::Translated(p_.translate, p_.helpContext, english); }

  ui::WindowId Item(int id) const { return ui::GetDlgItem(modal_.window, id); }
  bool Checked(int id) const { return ui::GetCheck(Item(id)) != 0; }

  // Lays out three columns on rows 22 units apart: types, options, search. The window is created
  // hidden and filled from s_, and the message handler is attached last.
  void Build() {
    constexpr int kRow = 22, kMargin = 12, kTypesWidth = 180, kOptionsWidth = 230, kSearchWidth = 190;
    constexpr int kRows = 18;
    const int width = kMargin + kTypesWidth + kMargin + kOptionsWidth + kMargin + kSearchWidth + kMargin;
    // With 18 rows this gives 12 + 396 + 12 + 26 + 12 = 458. Row 17 starts at 386, clear of the
    // buttons at 420.
    const int height = kMargin + kRows * kRow + kMargin + 26 + kMargin;
    modal_.window = ui::CreateWindow(0, {ui::ControlKind::Window, 0, T("Barcode Settings"),
                                         {180, 120, 180 + width, 120 + height}, false});
    const ui::WindowId w = modal_.window;
    auto add = [w](ui::ControlKind kind, int id, const std::string& text, ui::Rect r,
                   uint32_t style = ui::kStyleTabStop) { return ui::CreateWindow(w, {kind, id, text, r, true, style}); };
    auto row = [](int n) { return kMargin + n * kRow; };

    // The types, with the master switch above them.
    int x = kMargin;
    add(ui::ControlKind::CheckBox, kEnable, T("&Read barcodes"), {x, row(0), x + kTypesWidth, row(0) + 18});
    const auto types = ReadableTypes();
    for (size_t i = 0; i < types.size(); ++i) {
      // Row 1 stays empty to set the master switch apart, so the 18 rows hold at most 16 types.
      const int top = row(int(i) + 2);
      add(ui::ControlKind::CheckBox, kFirstType + int(i), T(TypeName(types[i])), {x, top, x + kTypesWidth, top + 18});
    }
    ui::SetCheck(Item(kEnable), s_.enable ? 1 : 0);
    for (size_t i = 0; i < types.size(); ++i) ui::SetCheck(Item(kFirstType + int(i)), s_.types[types[i]] ? 1 : 0);

    // Each type's options.
    x += kTypesWidth + kMargin;
    int n = 0;
    for (const OptionBox& o : kOptionBoxes) {
      add(ui::ControlKind::CheckBox, o.id, T(o.text), {x, row(n), x + kOptionsWidth, row(n) + 18});
      ui::SetCheck(Item(o.id), (s_.flags[o.type] & o.flag) ? 1 : 0);
      ++n;
    }
    // Puts a label and its combo box on row n and moves n on. n is captured by reference, so
    // setting it to 0 for the next column moves the following boxes to the top as well.
    auto combo = [&](int labelId, int id, const char* label, std::initializer_list<const char*> items, int chosen,
                     int left, int labelWidth, int right) {
      add(ui::ControlKind::Static, labelId, T(label), {left, row(n) + 2, left + labelWidth, row(n) + 18}, 0);
      const ui::WindowId c = add(ui::ControlKind::ComboBox, id, "", {left + labelWidth + 4, row(n), right, row(n) + 20});
      for (const char* item : items) ui::AddItem(c, T(item));
      ui::SetCurSel(c, chosen);
      ++n;
      return c;
    };
    combo(kCodabarMethodLabel, kCodabarMethod, "Codabar check:", {"Modulus 16", "7DR"}, s_.codabarMethod, x, 110,
          x + kOptionsWidth);
    combo(kEanAddonLabel, kEanAddon, "EAN add-on:", {"Off", "On", "Auto"}, s_.eanAddon, x, 110, x + kOptionsWidth);
    combo(kUpcAddonLabel, kUpcAddon, "UPC add-on:", {"Off", "On", "Auto"}, s_.upcAddon, x, 110, x + kOptionsWidth);

    // Where and how to search.
    x += kOptionsWidth + kMargin;
    n = 0;
    combo(kOrientationLabel, kOrientation, "&Orientation:", {"0 degrees", "90 degrees", "Both orientations"},
          s_.orientation - 1, x, 80, x + kSearchWidth);
    // Created empty because the items depend on maxCount_; the selection therefore has to be set
    // again once the list is filled.
    const ui::WindowId count = combo(kCountLabel, kCount, "&Count:", {}, 0, x, 80, x + kSearchWidth);
    for (int c = 1; c <= maxCount_; ++c) ui::AddItem(count, std::to_string(c));
    // Item 0 stands for a count of 1, so a count of 5 selects index 4. ReadControls adds the 1
    // back.
    ui::SetCurSel(count, std::clamp(s_.count, 1, maxCount_) - 1);
    ++n;
    add(ui::ControlKind::CheckBox, kArea, T("Search &area (mm)"), {x, row(n), x + kSearchWidth, row(n) + 18});
    ui::SetCheck(Item(kArea), s_.area ? 1 : 0);
    ++n;
    const struct {
      int label, edit;
      const char* text;
      int value;
    } edges[] = {{kLeftLabel, kLeft, "&Left:", s_.left},
                 {kTopLabel, kTop, "&Top:", s_.top},
                 {kRightLabel, kRight, "R&ight:", s_.right},
                 {kBottomLabel, kBottom, "Botto&m:", s_.bottom}};
    for (const auto& e : edges) {
      add(ui::ControlKind::Static, e.label, T(e.text), {x, row(n) + 2, x + 80, row(n) + 18}, 0);
      // The record's value is shown as it is, even outside the limits; ReadControls checks what is
      // in the field on OK.
      add(ui::ControlKind::Edit, e.edit, std::to_string(e.value), {x + 84, row(n), x + 150, row(n) + 20});
      ++n;
    }
    ++n;
    add(ui::ControlKind::CheckBox, kAutoFront, T("Read the &front"), {x, row(n), x + kSearchWidth, row(n) + 18});
    ++n;
    add(ui::ControlKind::CheckBox, kAutoBack, T("Read the bac&k"), {x, row(n), x + kSearchWidth, row(n) + 18});
    ui::SetCheck(Item(kAutoFront), s_.autoFront ? 1 : 0);
    ui::SetCheck(Item(kAutoBack), s_.autoBack ? 1 : 0);

    // The buttons are placed from the right edge with gaps of 8: at a width of 648, OK spans 380
    // to 460, Cancel 468 to 548 and Help 556 to 636.
    const int buttonsTop = height - kMargin - 26;
    add(ui::ControlKind::Button, ui::kIdOk, T("OK"),
        {width - kMargin - 3 * 80 - 16, buttonsTop, width - kMargin - 2 * 80 - 16, buttonsTop + 26});
    add(ui::ControlKind::Button, ui::kIdCancel, T("Cancel"),
        {width - kMargin - 2 * 80 - 8, buttonsTop, width - kMargin - 80 - 8, buttonsTop + 26});
    add(ui::ControlKind::Button, kHelp, T("&Help"), {width - kMargin - 80, buttonsTop, width - kMargin, buttonsTop + 26});
    // Attached only after all controls exist and hold their values, so OnMessage never looks up a
    // control that is not there yet. The handler captures this, so the Dialog must stay in place
    // while the window can receive messages.
    ui::SetWindowProc(w, [this](ui::WindowId, uint32_t m, uintptr_t wp, intptr_t) -> intptr_t { return OnMessage(m, wp); });
    ShowStates();
  }

  intptr_t OnMessage(uint32_t message, uintptr_t wParam) {
    if (message == ui::kMsgClose) {
      modal_.End(kDerOroCancelled);
      return 0;
    }
    if (message != ui::kMsgCommand) return 0;
    // The control's id is in the low 16 bits; the rest is masked off so that it cannot disturb the
    // comparison.
    const int id = static_cast<int>(wParam & 0xFFFF);
    switch (id) {
      case ui::kIdOk:
        // The controls have to be read while the dialog is still running; WriteBack sees only s_.
        ReadControls();
        modal_.End(kDerOroOk);
        break;
      case ui::kIdCancel: modal_.End(kDerOroCancelled); break;
      case kHelp:
        if (p_.help) p_.help(modal_.window, p_.helpContext);
        break;
      // Any other control may have changed what depends on it, so all states are worked out afresh
      // instead of tracking single dependencies.
      default: ShowStates(); break;
    }
    return 0;
  }

  // Finds the type's check box through its place in ReadableTypes. A type not in that list counts
  // as unticked, which keeps its options disabled.
  bool TypeChecked(int32_t type) const {
    const auto types = ReadableTypes();
    const auto at = std::find(types.begin(), types.end(), type);
    return at != types.end() && Checked(kFirstType + int(at - types.begin()));
  }

  // Which controls take input now: everything but the master switch and
  // the buttons while reading is off; a type's options while it is
  // chosen; output of a check digit while it is verified.
  void ShowStates() {
    const bool on = Checked(kEnable);
    // Only the enabled state changes here, not the ticks. ReadControls reads a box whether it is
    // enabled or not, so the chosen types are kept when reading is switched off.
    for (size_t i = 0; i < ReadableTypes().size(); ++i) ui::EnableWindow(Item(kFirstType + int(i)), on);
    for (const OptionBox& o : kOptionBoxes) {
      bool enabled = on && TypeChecked(o.type);
      // These three types have a verify box of their own that governs the output box; the UPC
      // boxes have none and depend on their type alone.
      if (o.id == kCode39OutputCheck) enabled = enabled && Checked(kCode39Verify);
      if (o.id == k2of5OutputCheck) enabled = enabled && Checked(k2of5Verify);
      if (o.id == kCodabarOutputCheck) enabled = enabled && Checked(kCodabarVerify);
      ui::EnableWindow(Item(o.id), enabled);
    }
    const bool method = on && TypeChecked(kDerOroTypeCodabar) && Checked(kCodabarVerify);
    for (int id : {kCodabarMethodLabel, kCodabarMethod}) ui::EnableWindow(Item(id), method);
    // The add-on choice is shared, so one ticked type of the pair is enough to keep it open.
    const bool ean = on && (TypeChecked(kDerOroTypeEan8) || TypeChecked(kDerOroTypeEan13));
    for (int id : {kEanAddonLabel, kEanAddon}) ui::EnableWindow(Item(id), ean);
    const bool upc = on && (TypeChecked(kDerOroTypeUpcA) || TypeChecked(kDerOroTypeUpcE));
    for (int id : {kUpcAddonLabel, kUpcAddon}) ui::EnableWindow(Item(id), upc);
    // A caller that fixes the orientation gets it shown but not editable; ReadControls skips it
    // under the same condition.
    for (int id : {kOrientationLabel, kOrientation}) ui::EnableWindow(Item(id), on && p_.orientationFixed != 1);
    for (int id : {kCountLabel, kCount, kArea, kAutoFront, kAutoBack}) ui::EnableWindow(Item(id), on);
    const bool area = on && Checked(kArea);
    for (int id : {kLeftLabel, kLeft, kTopLabel, kTop, kRightLabel, kRight, kBottomLabel, kBottom})
      ui::EnableWindow(Item(id), area);
  }

  // What the controls hold; an edge typed out of its range, or not a
  // number, keeps its value.
  void ReadControls() {
    const ui::WindowId w = modal_.window;
    s_.enable = Checked(kEnable);
    const auto types = ReadableTypes();
    for (size_t i = 0; i < types.size(); ++i) s_.types[types[i]] = Checked(kFirstType + int(i));
    // Cleared first, because the loop below only adds bits; without this an option the user has
    // unticked would keep its flag.
    for (int32_t type : types) s_.flags[type] = 0;
    for (const OptionBox& o : kOptionBoxes)
      if (Checked(o.id)) s_.flags[o.type] |= o.flag;
    // The clamp turns a negative index, as for a list without a selection, into the first item.
    s_.codabarMethod = std::clamp(ui::GetCurSel(Item(kCodabarMethod)), 0, 1);
    s_.eanAddon = std::clamp(ui::GetCurSel(Item(kEanAddon)), 0, 2);
    s_.upcAddon = std::clamp(ui::GetCurSel(Item(kUpcAddon)), 0, 2);
    if (p_.orientationFixed != 1) s_.orientation = std::clamp(ui::GetCurSel(Item(kOrientation)) + 1, 1, 3);
    s_.count = std::clamp(ui::GetCurSel(Item(kCount)) + 1, 1, maxCount_);
    s_.area = Checked(kArea);
    int v = 0;
    // Left and top come first because they set the lower bounds of right and bottom: with 50
    // accepted for left, right is parsed with a minimum of 51. The upper bound of maxRight_ - 1
    // for left leaves room for a right edge beyond it.
    if (extlibs::ParseWhole(ui::GetDlgItemText(w, kLeft), 0, maxRight_ - 1, v)) s_.left = v;
    if (extlibs::ParseWhole(ui::GetDlgItemText(w, kTop), 0, maxBottom_ - 1, v)) s_.top = v;
    if (extlibs::ParseWhole(ui::GetDlgItemText(w, kRight), s_.left + 1, maxRight_, v)) s_.right = v;
    if (extlibs::ParseWhole(ui::GetDlgItemText(w, kBottom), s_.top + 1, maxBottom_, v)) s_.bottom = v;
    s_.autoFront = Checked(kAutoFront);
    s_.autoBack = Checked(kAutoBack);
  }

  // Lists the chosen types in the library's order, not in the order the caller's record had.
  void WriteBack() {
    std::vector<BarcodeTypeEntry> entries;
    for (int32_t type : ReadableTypes()) {
      if (!s_.types[type]) continue;
      BarcodeTypeEntry e{type, s_.flags[type], 0};
      if (type == kDerOroTypeEan8 || type == kDerOroTypeEan13) e.flags |= AddonFlags(s_.eanAddon);
      if (type == kDerOroTypeUpcA || type == kDerOroTypeUpcE) e.flags |= AddonFlags(s_.upcAddon);
      // Codabar is the one type that uses extra; for the others it stays 0.
      if (type == kDerOroTypeCodabar) e.extra = s_.codabarMethod == 1 ? kBarCodabar7DR : kBarCodabarModulus16;
      entries.push_back(e);
    }
    // With no type chosen the record gets a null pointer and a count of 0, a pair that
    // RecordUsable accepts when the dialog is opened again.
    BarcodeTypeEntry* array = nullptr;
    if (!entries.empty()) {
      auto owned = std::make_unique<BarcodeTypeEntry[]>(entries.size());
      std::copy(entries.begin(), entries.end(), owned.get());
      array = owned.get();
      std::lock_guard<std::mutex> lock(g_mutex);
      // Moving the owner into the map does not move the array, so the pointer taken above stays
      // valid for the caller until it is released.
      g_handedOut.emplace(array, std::move(owned));
    }
    BarcodeRequestBlock& r = p_.request;
    r.size = sizeof(BarcodeRequestBlock);
    r.typeCount = static_cast<int32_t>(entries.size());
    // The caller's previous array is neither changed nor freed; its pointer is merely replaced, so
    // a caller that has to release it must keep a copy.
    r.types = array;
    // The area bit follows the check box and kBarRequestAlways is set on every OK; the caller's
    // other request flags pass through unchanged.
    r.flags = (r.flags & ~kBarRequestArea) | kBarRequestAlways | (s_.area ? kBarRequestArea : 0);
    r.maxCount = s_.count;
    r.orientation = s_.orientation;
    r.left = s_.left, r.top = s_.top, r.right = s_.right, r.bottom = s_.bottom;
    p_.barcodeEnable = s_.enable ? 1 : 0;
    p_.autoReadFront = s_.autoFront ? 1 : 0;
    p_.autoReadBack = s_.autoBack ? 1 : 0;
  }

  BarcodeDialogParams& p_;
  Settings s_;
  extlibs::ModalDialog modal_;
  int maxCount_ = 1, maxRight_ = kNoLimitMm, maxBottom_ = kNoLimitMm;
};

// Guards everything FromRecord relies on: the outer size word is compared before any other field
// is read, and a positive count needs an array.
bool RecordUsable(const BarcodeDialogParams* p) {
  if (!p || p->size != sizeof(BarcodeDialogParams)) return false;
  const BarcodeRequestBlock& r = p->request;
  // The caller may leave the inner block's size word 0.
  if (r.size != 0 && r.size != sizeof(BarcodeRequestBlock)) return false;
  // The cap of 256 entries bounds the loop in FromRecord, and a negative count is refused. A null
  // array is fine only with a count of 0.
  return r.typeCount >= 0 && r.typeCount <= kMaxEntries && (r.typeCount == 0 || r.types);
}

}  // namespace
}  // namespace deroro

VX_EXTLIB_EXPORT int32_t DerOroSetDialogA(BarcodeDialogParams* params) {
  if (!deroro::RecordUsable(params)) return kDerOroBadRecord;
  deroro::Dialog dialog(*params);
  return dialog.Run();
}

VX_EXTLIB_EXPORT int32_t DerOroReleaseBarType(BarcodeTypeEntry* types) {
  // Null is what WriteBack hands out when no type was chosen, so giving it back succeeds.
  if (!types) return kDerOroOk;
  // Declared before the lock so that it is destroyed after it: the array is freed once g_mutex has
  // been let go.
  std::unique_ptr<BarcodeTypeEntry[]> owned;
  std::lock_guard<std::mutex> lock(deroro::g_mutex);
  const auto it = deroro::g_handedOut.find(types);
  if (it == deroro::g_handedOut.end()) return kDerOroBadRecord;
  owned = std::move(it->second);
  deroro::g_handedOut.erase(it);
  return kDerOroOk;
}
