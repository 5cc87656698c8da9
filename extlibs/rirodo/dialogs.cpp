// rirodo's dialogs on the ui layer: the gamma dialog (one tone curve per
// channel, each a table or a gamma factor, with a picture of the curve)
// and the colour dialog (a colour and the tolerance around it). Each runs
// modally on the calling thread and writes its record back only on OK.
#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "extlibs/dialog_support.h"
#include "extlibs/export.h"
#include "extlibs/rirodo.h"
#include "ui/dialog_template.h"
#include "ui/gui.h"
#include "ui/paint.h"
#include "ui/window.h"

namespace {

// Checks a caller's parameter record, copies its values into a dialog object, builds the window
// with its controls, runs it modally and returns the result code. Control messages change only the
// object's copies and repaint the curve or the swatch; the record is written in one go after OK,
// so a cancel leaves it as it was. Both dialogs take title, translation, help and a start hook
// from the same kind of frame. The exported functions must check the record first, because the
// constructors clamp and index without testing.
constexpr uint32_t kMsgInitDialog = 0x0110;
constexpr int kHelpId = 9;

// The texts of a dialog in the caller's language.
class Texts {
 public:
  explicit Texts(const DialogFrameParams* frame) : frame_(frame) {}
  std::string operator()(const char* english) const {
    return frame_ ? extlibs::Translated(frame_->translate, frame_->context, english) : english;
  }

 private:
  const DialogFrameParams* frame_;
};

// A frame whose callbacks the library may call: its own size at least.
bool FrameUsable(const DialogFrameParams* frame) {
  // No frame at all is fine. A smaller size means the record may end before its callbacks, so it
  // is refused rather than read.
  return !frame || frame->size >= sizeof(DialogFrameParams);
}

// One modal run of a dialog with its frame's hook called first.
struct Modal : extlibs::ModalDialog {
  // The result stands at cancelled from the start, so it reads as OK only after something has set
  // it so.
  Modal() { result = kRirodoCancelled; }
  int Run(ui::WindowId owner, const DialogFrameParams* frame) {
    // The hook runs after Build has created the controls and before the modal loop starts, so it
    // can look up and change them.
    if (frame && frame->initHook) frame->initHook(window, kMsgInitDialog, 0, 0);
    return ModalDialog::Run(owner, kRirodoOk, kRirodoCancelled);
  }
};

void ShowHelp(const DialogFrameParams* frame, ui::WindowId window) {
  if (frame && frame->help) frame->help(window, frame->context);
}

// "%.1f" with the decimal point the text shows.
std::string FactorText(float f) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(f));
  return buffer;
}

// A factor typed with a point or a comma; false for anything else.
bool ParseFactor(std::string text, float& out) {
  // Both spellings are brought to a point here; the loop below then turns the point into the
  // locale's own sign, the one strtod reads.
  std::replace(text.begin(), text.end(), ',', '.');
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  text = text.substr(first);
  // The first character must be a digit or a point. This keeps out signs and the words strtod
  // would accept, such as "inf" and "nan".
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.'))
    return false;
  double value = 0;
  for (char& c : text)
    if (c == '.') c = *std::localeconv()->decimal_point;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  // A lone point passes the test above but gives strtod nothing to convert.
  if (end == text.c_str()) return false;
  while (*end == ' ') ++end;
  // Blanks after the number are allowed, other text is not: "2,2 " gives 2.2 and "2.2x" fails. The
  // finite test catches numbers too large for a double.
  if (*end != '\0' || !std::isfinite(value)) return false;
  out = static_cast<float>(value);
  return true;
}

// ------------------------------------------------------------ gamma dialog

enum GammaControl : int {
  kChannelLabel = 100,
  kChannel = 101,
  kGammaOn = 102,
  kUseTable = 103,
  kUseFactor = 104,
  kFactorLabel = 105,
  kFactor = 106,
  kCurve = 107,
};

constexpr int kCurveSide = 258;  // the 256 levels inside a one-pixel frame
constexpr uint32_t kCurveBackground = 0x00202020;
constexpr uint32_t kCurveGrid = 0x00505050;

// Keeps the table and the factor of every channel side by side, so switching between the two loses
// neither. Names, colours and limits are still read from the caller's record while the dialog
// runs, so that record must outlive the object.
class GammaDialog {
 public:
  explicit GammaDialog(GammaDialogParams& p) : p_(p), texts_(p.frame) {
    // Relies on GammaParamsUsable: each table is read for p.levels entries, and clamp needs a
    // minimum that is not above the maximum.
    const size_t n = static_cast<size_t>(p.channels);
    for (size_t k = 0; k < n; ++k) {
      tables_.emplace_back(p.tables[k], p.tables[k] + p.levels);
      factors_.push_back(std::clamp(p.factors[k], p.minFactor, p.maxFactor));
      useTable_.push_back(p.useTable[k] != 0);
    }
    gammaOn_ = p.gammaOn != 0;
  }

  int Run(ui::WindowId owner) {
    Build();
    const int result = modal_.Run(owner, p_.frame);
    if (result == kRirodoOk) WriteBack();
    return result;
  }

  // The level the curve of channel k gives input level i.
  int Level(size_t k, int i) const {
    // Table entries come from the caller unchecked, so they are held to the output range here,
    // while the stored copy stays as it was.
    if (useTable_[k]) return std::clamp(tables_[k][static_cast<size_t>(i)], 0, p_.maxLevel);
    const double f = factors_[k];
    // With 256 levels, maxLevel 255 and factor 2, input 64 gives 256 * sqrt(64 / 256) = 128.
    // Factor 1 gives each input back, and larger factors lift the middle levels.
    const double level = (p_.maxLevel + 1) * std::pow(i / double(p_.levels), 1.0 / f);
    // The cast drops the fraction. A very large factor can bring the power to exactly 1, and the
    // clamp then turns 256 into 255.
    return std::clamp(static_cast<int>(level), 0, p_.maxLevel);
  }

 private:
  void Build() {
    const std::string title = p_.frame && p_.frame->title ? p_.frame->title : texts_("Gamma Settings");
    // Controls left, the curve right, the buttons at the bottom right.
    const int width = 12 + 200 + 12 + kCurveSide + 12;
    // The sums come to 494 wide and 320 high; a change to the curve's side moves the window size
    // and the buttons with it.
    const int height = 12 + kCurveSide + 12 + 26 + 12;
    modal_.window = ui::CreateWindow(0, {ui::ControlKind::Window, 0, title, {200, 150, 200 + width, 150 + height}, false});
    const ui::WindowId w = modal_.window;
    auto add = [w](ui::ControlKind kind, int id, const std::string& text, ui::Rect r,
                   uint32_t style = ui::kStyleTabStop) {
      return ui::CreateWindow(w, {kind, id, text, r, true, style});
    };
    add(ui::ControlKind::Static, kChannelLabel, texts_("&Channel:"), {12, 14, 80, 30}, 0);
    const ui::WindowId channel = add(ui::ControlKind::ComboBox, kChannel, "", {84, 12, 212, 34});
    // Items are added in channel order, and a missing name still gets an empty item, so that the
    // selected index is the channel index Current() needs.
    for (int k = 0; k < p_.channels; ++k) ui::AddItem(channel, p_.names[k] ? p_.names[k] : "");
    ui::SetCurSel(channel, 0);
    add(ui::ControlKind::CheckBox, kGammaOn, texts_("&Use custom gamma"), {12, 44, 212, 62});
    // The two radio buttons are one choice: the first carries the tab stop and the group mark, the
    // second neither.
    add(ui::ControlKind::RadioButton, kUseTable, texts_("&Edited curve"), {12, 72, 212, 90},
        ui::kStyleTabStop | ui::kStyleGroup);
    add(ui::ControlKind::RadioButton, kUseFactor, texts_("Gamma &factor"), {12, 96, 212, 114}, 0);
    add(ui::ControlKind::Static, kFactorLabel, texts_("F&actor:"), {30, 124, 80, 140}, 0);
    add(ui::ControlKind::Edit, kFactor, "", {84, 122, 140, 142});
    const ui::WindowId curve = add(ui::ControlKind::Custom, kCurve, "",
                                   {224, 12, 224 + kCurveSide, 12 + kCurveSide}, 0);
    // The buttons are laid out from the right edge: with a width of 494, OK spans 226 to 306,
    // Cancel 314 to 394 and Help 402 to 482.
    const int buttonsTop = height - 12 - 26;
    add(ui::ControlKind::Button, ui::kIdOk, texts_("OK"),
        {width - 12 - 3 * 80 - 2 * 8, buttonsTop, width - 12 - 2 * 80 - 2 * 8, buttonsTop + 26});
    add(ui::ControlKind::Button, ui::kIdCancel, texts_("Cancel"),
        {width - 12 - 2 * 80 - 8, buttonsTop, width - 12 - 80 - 8, buttonsTop + 26});
    add(ui::ControlKind::Button, kHelpId, texts_("&Help"),
        {width - 12 - 80, buttonsTop, width - 12, buttonsTop + 26});

    // Both handlers capture this, so the object must stay in place while the windows can still
    // send messages; the exported function keeps it on its stack for the whole run.
    ui::SetWindowProc(w, [this](ui::WindowId, uint32_t m, uintptr_t wp, intptr_t) -> intptr_t {
      return OnMessage(m, wp);
    });
    ui::SetWindowProc(curve, [this](ui::WindowId c, uint32_t m, uintptr_t, intptr_t) -> intptr_t {
      if (m == ui::kMsgPaint) PaintCurve(c);
      return 0;
    });
    // Comes last because it finds the controls by id and fills in their state.
    ShowChannel();
  }

  intptr_t OnMessage(uint32_t message, uintptr_t wParam) {
    if (message == ui::kMsgClose) {
      modal_.End(kRirodoCancelled);
      return 0;
    }
    if (message != ui::kMsgCommand) return 0;
    // The low 16 bits of wParam name the control, the next 16 say what happened to it.
    const int id = static_cast<int>(wParam & 0xFFFF);
    const auto notify = static_cast<uint16_t>(wParam >> 16);
    const ui::WindowId w = modal_.window;
    switch (id) {
      case ui::kIdOk:
        // An unreadable text does not hold OK back; the last good factor is written instead.
        ReadFactor();
        modal_.End(kRirodoOk);
        break;
      case ui::kIdCancel: modal_.End(kRirodoCancelled); break;
      case kHelpId: ShowHelp(p_.frame, w); break;
      case kChannel:
        if (notify == ui::kNotifySelChange) {
          ReadFactor();
          ShowChannel();
        }
        break;
      case kGammaOn:
        gammaOn_ = ui::GetCheck(ui::GetDlgItem(w, kGammaOn)) != 0;
        ShowChannel();
        break;
      case kUseTable:
      case kUseFactor:
        // The typed factor is taken first, because ShowChannel overwrites the field with the
        // stored one.
        ReadFactor();
        useTable_[Current()] = id == kUseTable;
        ShowChannel();
        break;
      case kFactor:
        // Repaints only the curve: ShowChannel would set the field's text again while the user is
        // still typing in it.
        if (notify == ui::kNotifyChanged && ReadFactor()) ui::InvalidateWindow(ui::GetDlgItem(w, kCurve));
        break;
      default: break;
    }
    return 0;
  }

  size_t Current() const {
    const int n = ui::GetCurSel(ui::GetDlgItem(modal_.window, kChannel));
    // A selection outside the list, such as a negative one, becomes a valid index. There is at
    // least one channel, so the upper bound is never below 0.
    return static_cast<size_t>(std::clamp(n, 0, p_.channels - 1));
  }

  // The typed factor into the current channel, held to the range; false
  // when the text is no number (the factor stays).
  bool ReadFactor() {
    float f = 0;
    if (!ParseFactor(ui::GetDlgItemText(modal_.window, kFactor), f)) return false;
    // With a maximum of 5, a typed 7.5 is stored as 5; the field goes on showing 7.5 until
    // ShowChannel rewrites it.
    factors_[Current()] = std::clamp(f, p_.minFactor, p_.maxFactor);
    return true;
  }

  void ShowChannel() {
    const ui::WindowId w = modal_.window;
    const size_t k = Current();
    ui::SetCheck(ui::GetDlgItem(w, kGammaOn), gammaOn_ ? 1 : 0);
    ui::SetCheck(ui::GetDlgItem(w, kUseTable), useTable_[k] ? 1 : 0);
    ui::SetCheck(ui::GetDlgItem(w, kUseFactor), useTable_[k] ? 0 : 1);
    ui::SetDlgItemText(w, kFactor, FactorText(factors_[k]));
    // Switching custom curves off greys out the channel and both choices, but not the check box,
    // which is needed to switch them on again.
    for (int id : {kChannel, kUseTable, kUseFactor}) ui::EnableWindow(ui::GetDlgItem(w, id), gammaOn_);
    // The factor can be edited only when it shapes the curve: custom curves are on and the channel
    // does not use its table.
    const bool factor = gammaOn_ && !useTable_[k];
    for (int id : {kFactorLabel, kFactor}) ui::EnableWindow(ui::GetDlgItem(w, id), factor);
    ui::InvalidateWindow(ui::GetDlgItem(w, kCurve));
  }

  // The curve of the current channel in its colour over a dark square with
  // a grid of quarters; the identity while custom curves are off.
  void PaintCurve(ui::WindowId control) {
    ui::PaintRecord record;
    const ui::PaintContext dc = ui::BeginPaint(control, record);
    // Nothing has been created yet at this point, so there is nothing to delete.
    if (!dc) return;
    const int side = kCurveSide;
    const ui::GdiObject back = ui::CreateBrush({ui::kBrushSolid, kCurveBackground, 0});
    ui::FillRect(dc, {0, 0, side, side}, back);
    const ui::GdiObject grid = ui::CreatePen(ui::kPenSolid, 1, kCurveGrid);
    ui::GdiObject oldPen = ui::SelectObject(dc, grid);
    // Integer division puts the lines at 64, 129 and 193 in the 258-pixel square.
    for (int j = 1; j < 4; ++j) {
      ui::MoveTo(dc, side * j / 4, 0);
      ui::LineTo(dc, side * j / 4, side);
      ui::MoveTo(dc, 0, side * j / 4);
      ui::LineTo(dc, side, side * j / 4);
    }
    const size_t k = Current();
    const uint32_t colour = p_.colours ? p_.colours[k] : 0x00FFFFFF;
    // Black would be lost on the dark ground, so a colour of 0 is drawn white, as is a channel
    // when there is no colour list.
    const ui::GdiObject pen = ui::CreatePen(ui::kPenSolid, 1, colour ? colour : 0x00FFFFFF);
    ui::SelectObject(dc, pen);
    for (int i = 0; i < p_.levels; ++i) {
      // The identity is stretched over the output range: with 16 levels and maxLevel 255, input 5
      // gives 5 * 255 / 15 = 85. The max avoids a division by zero when there is a single level.
      const int level = gammaOn_ ? Level(k, i) : i * p_.maxLevel / std::max(1, p_.levels - 1);
      const int x = CurveX(i), y = CurveY(level);
      if (i == 0) ui::MoveTo(dc, x, y);
      else ui::LineTo(dc, x, y);
    }
    // The old pen goes back first, since a pen should not be deleted while it is selected; the
    // grid pen was already swapped out above.
    ui::SelectObject(dc, oldPen);
    ui::DeleteObject(grid);
    ui::DeleteObject(pen);
    ui::DeleteObject(back);
    ui::EndPaint(control, record);
  }

 public:
  // Where input level i and output level v lie in the curve's square.
  static int CurveX(int i) { return 1 + i; }
  // Rows count downwards, so higher levels get smaller y: level 0 lies at 256 and level 255 at 1,
  // both just inside the frame.
  static int CurveY(int v) { return kCurveSide - 2 - v; }

 private:
  // Writes table and factor of each channel whichever is in use. The table copies still have the
  // length they were read with, so they fit the caller's arrays.
  void WriteBack() {
    for (size_t k = 0; k < tables_.size(); ++k) {
      std::copy(tables_[k].begin(), tables_[k].end(), p_.tables[k]);
      p_.factors[k] = factors_[k];
      p_.useTable[k] = useTable_[k] ? 1 : 0;
    }
    p_.gammaOn = gammaOn_ ? 1 : 0;
  }

  GammaDialogParams& p_;
  Texts texts_;
  Modal modal_;
  // This and the next two vectors have one entry per channel, filled together in the constructor
  // and indexed by channel number.
  std::vector<std::vector<int32_t>> tables_;
  std::vector<float> factors_;
  std::vector<bool> useTable_;
  bool gammaOn_ = false;
};

bool GammaParamsUsable(const GammaDialogParams* p) {
  // A record that ends just before documentFlag is accepted, so that field must not be read
  // without a further size test.
  if (!p || p->size < offsetof(GammaDialogParams, documentFlag) || !FrameUsable(p->frame)) return false;
  if (p->channels <= 0 || p->levels <= 0 || p->levels > 65536 || p->maxLevel <= 0) return false;
  if (!p->names || !p->tables || !p->factors || !p->useTable) return false;
  // Written as negations so that a NaN limit fails too. A minimum above zero also keeps Level from
  // dividing by zero.
  if (!(p->minFactor > 0) || !(p->maxFactor >= p->minFactor)) return false;
  // Null entries in names and a null colours pointer are not refused, since Build and PaintCurve
  // have substitutes for them.
  for (int k = 0; k < p->channels; ++k)
    if (!p->tables[k]) return false;
  return true;
}

// ----------------------------------------------------------- colour dialog

enum ColourControl : int {
  kRedLabel = 200,
  kRed = 201,
  kGreenLabel = 202,
  kGreen = 203,
  kBlueLabel = 204,
  kBlue = 205,
  kRangeLabel = 206,
  kRange = 207,
  kSwatch = 208,
};

using extlibs::ParseWhole;

// Edits one packed colour and its tolerance on copies. The constructor drops the top byte of the
// colour and needs minRange not above maxRange, which ShowColorDialogA tests beforehand.
class ColourDialog {
 public:
  explicit ColourDialog(ColorDialogParams& p)
      : p_(p), texts_(p.frame), colour_(p.colour & 0x00FFFFFF),
        range_(std::clamp(p.range, p.minRange, p.maxRange)) {}

  int Run(ui::WindowId owner) {
    Build();
    const int result = modal_.Run(owner, p_.frame);
    if (result == kRirodoOk) {
      p_.colour = colour_;
      p_.range = range_;
    }
    return result;
  }

 private:
  void Build() {
    const std::string title = p_.frame && p_.frame->title ? p_.frame->title : texts_("Color Settings");
    const int width = 12 + 90 + 8 + 70 + 12 + 80 + 12;
    const int height = 12 + 4 * 30 + 12 + 26 + 12;
    modal_.window = ui::CreateWindow(0, {ui::ControlKind::Window, 0, title, {220, 170, 220 + width, 170 + height}, false});
    const ui::WindowId w = modal_.window;
    auto add = [w](ui::ControlKind kind, int id, const std::string& text, ui::Rect r,
                   uint32_t style = ui::kStyleTabStop) {
      return ui::CreateWindow(w, {kind, id, text, r, true, style});
    };
    // Red is the lowest byte: 0x00336699 fills the fields with 153, 102 and 51.
    const struct {
      int label, edit;
      const char* text;
      int value;
    } rows[] = {{kRedLabel, kRed, "&Red:", static_cast<int>(colour_ & 0xFF)},
                {kGreenLabel, kGreen, "&Green:", static_cast<int>((colour_ >> 8) & 0xFF)},
                {kBlueLabel, kBlue, "&Blue:", static_cast<int>((colour_ >> 16) & 0xFF)},
                {kRangeLabel, kRange, "&Tolerance:", range_}};
    int top = 12;
    for (const auto& row : rows) {
      add(ui::ControlKind::Static, row.label, texts_(row.text), {12, top + 2, 102, top + 18}, 0);
      add(ui::ControlKind::Edit, row.edit, std::to_string(row.value), {110, top, 180, top + 22});
      top += 30;
    }
    const ui::WindowId swatch = add(ui::ControlKind::Custom, kSwatch, "", {192, 12, 192 + 80, 12 + 80}, 0);
    const int buttonsTop = height - 12 - 26;
    add(ui::ControlKind::Button, ui::kIdOk, texts_("OK"), {width - 12 - 3 * 70 - 16, buttonsTop, width - 12 - 2 * 70 - 16, buttonsTop + 26});
    add(ui::ControlKind::Button, ui::kIdCancel, texts_("Cancel"), {width - 12 - 2 * 70 - 8, buttonsTop, width - 12 - 70 - 8, buttonsTop + 26});
    add(ui::ControlKind::Button, kHelpId, texts_("&Help"), {width - 12 - 70, buttonsTop, width - 12, buttonsTop + 26});
    ui::SetWindowProc(w, [this](ui::WindowId, uint32_t m, uintptr_t wp, intptr_t) -> intptr_t {
      return OnMessage(m, wp);
    });
    ui::SetWindowProc(swatch, [this](ui::WindowId c, uint32_t m, uintptr_t, intptr_t) -> intptr_t {
      if (m == ui::kMsgPaint) PaintSwatch(c);
      return 0;
    });
    ui::InvalidateWindow(swatch);
  }

  intptr_t OnMessage(uint32_t message, uintptr_t wParam) {
    if (message == ui::kMsgClose) {
      modal_.End(kRirodoCancelled);
      return 0;
    }
    if (message != ui::kMsgCommand) return 0;
    const int id = static_cast<int>(wParam & 0xFFFF);
    switch (id) {
      case ui::kIdOk:
        ReadFields();
        modal_.End(kRirodoOk);
        break;
      case ui::kIdCancel: modal_.End(kRirodoCancelled); break;
      case kHelpId: ShowHelp(p_.frame, modal_.window); break;
      case kRed: case kGreen: case kBlue: case kRange:
        if (static_cast<uint16_t>(wParam >> 16) == ui::kNotifyChanged) ReadFields();
        break;
      default: break;
    }
    return 0;
  }

  // What is typed and valid; a field that is not keeps its value.
  void ReadFields() {
    const ui::WindowId w = modal_.window;
    int shift = 0;
    for (int id : {kRed, kGreen, kBlue}) {
      int v = 0;
      // Only the field's own byte is replaced: 128 typed for green turns 0x00336699 into
      // 0x00338099.
      if (ParseWhole(ui::GetDlgItemText(w, id), 0, 255, v))
        colour_ = (colour_ & ~(0xFFu << shift)) | (static_cast<uint32_t>(v) << shift);
      // Moves on even when the field was invalid, so that the next one still lands in its own
      // byte.
      shift += 8;
    }
    int range = 0;
    if (ParseWhole(ui::GetDlgItemText(w, kRange), p_.minRange, p_.maxRange, range)) range_ = range;
    ui::InvalidateWindow(ui::GetDlgItem(w, kSwatch));
  }

  void PaintSwatch(ui::WindowId control) {
    ui::PaintRecord record;
    const ui::PaintContext dc = ui::BeginPaint(control, record);
    if (!dc) return;
    const ui::GdiObject brush = ui::CreateBrush({ui::kBrushSolid, colour_, 0});
    const ui::GdiObject old = ui::SelectObject(dc, brush);
    ui::Rectangle(dc, record.paint.left, record.paint.top, record.paint.right, record.paint.bottom);
    ui::SelectObject(dc, old);
    ui::DeleteObject(brush);
    ui::EndPaint(control, record);
  }

  ColorDialogParams& p_;
  Texts texts_;
  Modal modal_;
  uint32_t colour_;
  int32_t range_;
};

}  // namespace

VX_EXTLIB_EXPORT int ShowColorDialogA(ui::WindowId owner, ColorDialogParams* params,
                                      const char* /*faceName*/, int /*points*/) {
  // The size is tested before the other fields are read, as a shorter record may not contain them.
  if (!params || params->size < sizeof(ColorDialogParams) || !FrameUsable(params->frame) ||
      params->minRange > params->maxRange)
    return kRirodoInvalidParameter;
  ColourDialog dialog(*params);
  return dialog.Run(owner);
}

VX_EXTLIB_EXPORT int ShowGammaDialogA(ui::WindowId owner, GammaDialogParams* params,
                                      const char* /*faceName*/, int /*points*/) {
  if (!GammaParamsUsable(params)) return kRirodoInvalidParameter;
  GammaDialog dialog(*params);
  return dialog.Run(owner);
}
