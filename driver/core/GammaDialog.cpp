// The gamma curves as the driver's dialogs edit them: the dialog library's
// gamma dialog over every curve of GammaColor, a curve file into the
// chosen curve, and the curve preview of the driver's dialog windows.
#include "core/GammaDialog.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/DialogSetup.h"
#include "core/DllLoader.h"
#include "core/GammaFile.h"
#include "core/Maintenance.h"
#include "core/PixProfile.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "kit/translate.h"
#include "ui/filedialog.h"
#include "ui/paint.h"
#include "ui/window.h"

namespace {

constexpr const char* kGammaDialogExport = "ShowGammaDialogA";
using ShowGammaDialogFn = int (*)(ui::WindowId, GammaDialogParams*, const char*, int);
// The gamma dialog's help context, and its frame flags: this model offers
// the dialog's whole set of pages.
constexpr int32_t kGammaDialogContext = 15;
constexpr uint32_t kGammaDialogFlags = 15;
// Entries per curve as the dialog gets them; a shorter curve is padded with zeros to this size.
constexpr int32_t kLevels = 256;
constexpr int32_t kMaxLevel = 255;
constexpr uint32_t kMessageBoxWarning = 0x30;
// The window property that holds the window's former procedure; its presence also marks a window
// as already subclassed.
constexpr const char* kPrevProcProperty = "TovPrevWndProc";
constexpr uintptr_t kPreviewTimer = 0;
constexpr uint32_t kPreviewTimerMs = 50;
constexpr int kGammaDialogIdOk = 1;
constexpr int kGammaDialogIdCancel = 2;
// The colours the preview is drawn in (window, its text, the dialog face).
constexpr uint32_t kWindowColour = 0x00FFFFFF;
constexpr uint32_t kTextColour = 0x00000000;

// The cast is unchecked, so the driver given to the button functions must really be an
// SDK_DRIVERC.
SDK_DRIVERC* GammaDialogDriver(SDKDriverBaseC* driver) { return static_cast<SDK_DRIVERC*>(driver); }

// The colour a channel's curve is shown in (0x00BBGGRR).
uint32_t ChannelColour(long code) {
  // Codes 128 apart share a colour: 2 and 130 both give red, which sits in the lowest byte.
  switch (code) {
    case 0: case 128: case 1: case 129: return 0x00FFFFFF;
    case 2: case 130: return 0x000000FF;
    case 3: case 131: return 0x0000FF00;
    case 4: case 132: return 0x00FF0000;
    default: return 0;
  }
}

// Rounds to the nearest tenth and keeps it as a fraction: 1.84 becomes floor(18.9) = 18, so 18/10.
SDKRatC Tenths(double f) { return SDKRatC(static_cast<int32_t>(std::floor(f * 10 + 0.5)), 10); }

// One channel as the dialog gets it.
struct Channel {
  std::string name;
  std::vector<int32_t> table;
  float factor = 1;
  // 1 for a curve of stored entries, 0 for one computed from `factor`; the reverse of GammaMode,
  // where 0 means stored entries.
  int32_t useTable = 1;
  uint32_t colour = 0;
  bool hasCurve = false;
};

// ------------------------------------------------------------- preview

// The curve GammaColor selects into the preview control: a white square
// with a grid of quarters, framed, and the curve (the diagonal while
// custom curves are off).
void DrawPreview(SDK_DRIVERC& d, ui::WindowId control) {
  const std::optional<ui::Rect> r = ui::GetWindowRect(control);
  if (!r) return;
  const int W = r->Width(), H = r->Height();
  if (W < 2 || H < 2) return;
  // The pen grows with the control: up to a height of 148 it is 1 pixel wide, from 149 on it is 2.
  const int pen = std::max(1, (H + 1) / 75);
  const ui::PaintContext dc = ui::GetDC(control);
  if (!dc) return;
  const ui::GdiObject face = ui::CreateBrush({ui::kBrushSolid, ui::kButtonFaceColour, 0});
  const ui::GdiObject window = ui::CreateBrush({ui::kBrushSolid, kWindowColour, 0});
  const ui::GdiObject text = ui::CreatePen(ui::kPenSolid, pen, kTextColour);
  const ui::GdiObject gridPen = ui::CreatePen(ui::kPenSolid, pen, ui::kButtonFaceColour);
  const ui::GdiObject textBrush = ui::CreateBrush({ui::kBrushSolid, kTextColour, 0});
  ui::FillRect(dc, {0, 0, W, H}, face);
  // The objects selected before are kept, since they must be back in the context before the ones
  // made here are deleted.
  const ui::GdiObject oldPen = ui::SelectObject(dc, text);
  const ui::GdiObject oldBrush = ui::SelectObject(dc, window);
  ui::Rectangle(dc, 0, 0, W, H);
  ui::SelectObject(dc, gridPen);
  for (int j = 1; j <= 3; ++j) {
    ui::MoveTo(dc, 0, (H + 1) * j / 4);
    ui::LineTo(dc, W, (H + 1) * j / 4);
    ui::MoveTo(dc, (W + 1) * j / 4, 0);
    ui::LineTo(dc, (W + 1) * j / 4, H);
  }
  // The frame is drawn again because the grid lines run to the edges and have crossed it.
  ui::SelectObject(dc, text);
  ui::MoveTo(dc, 0, 0);
  ui::LineTo(dc, W - 1, 0);
  ui::LineTo(dc, W - 1, H - 1);
  ui::LineTo(dc, 0, H - 1);
  ui::LineTo(dc, 0, 0);
  try {
    SDKTagBaseC* table = nullptr;
    SDKTagBaseC* length = nullptr;
    if (d.Gamma.GetLongValue(0) == 0) {
      ui::MoveTo(dc, 0, H - 1);
      ui::LineTo(dc, W - 1, 0);
      ui::LineTo(dc, W, -1);  // its end pixel
    } else if (GetGammaTable(d, table, length)) {
      const long m = length->GetLongValue(0);
      // With this brush the dots of a thick curve come out solid instead of white inside.
      ui::SelectObject(dc, textBrush);
      for (long i = 0; i < m; ++i) {
        // Scales entry i to the width: with W = 101 and 256 entries, entry 128 lands at 128 * 100
        // / 256 = 50. An empty curve never gets here, so m is not 0 in the division.
        const int x = static_cast<int>(i * (W - 1) / m);
        // Level 0 gives y = H, one below the control; the drawing takes 1 off again. With H = 101,
        // level 0 is drawn in row 100 and level 255 in row 1.
        const int y = static_cast<int>(H - table->GetLongValue(static_cast<int>(i)) * (H - 1) / 256);
        if (pen > 1) {
          ui::Ellipse(dc, x - pen / 4, y - pen / 4 - 1, x + pen / 4 + 1, y + pen / 4);
        } else {
          // A line leaves out its end pixel, so this one sets the single pixel at x.
          ui::MoveTo(dc, x, y - 1);
          ui::LineTo(dc, x + 1, y - 1);
        }
      }
    }
  } catch (int) {
    // A curve that cannot be read leaves the empty square.
  }
  ui::SelectObject(dc, oldPen);
  ui::SelectObject(dc, oldBrush);
  ui::ReleaseDC(control, dc);
  for (ui::GdiObject o : {face, window, text, gridPen, textBrush}) ui::DeleteObject(o);
}

void DrawPreviewOf(SDK_DRIVERC& d, ui::WindowId dialog) {
  if (const ui::WindowId control = ui::GetDlgItem(dialog, kCtrlSquarePreview)) DrawPreview(d, control);
}

// A press or a drag over the preview: the dragging state is the process's,
// as there is one mouse.
struct PreviewDrag {
  bool dragging = false;
  // Relative to the preview control, not the dialog; it has a meaning only while `dragging` is
  // set.
  ui::Point last;
};
PreviewDrag g_drag;

// The press or move with the button down at `p` (the dialog's client
// coordinates): in a curve computed from its factor the factor whose curve
// runs through the point; in an edited curve the entries under the pixel
// (and, dragging, those back to the last point) on a straight line.
void EditCurveAt(SDK_DRIVERC& d, ui::WindowId dialog, ui::Point p) {
  const ui::WindowId control = ui::GetDlgItem(dialog, kCtrlSquarePreview);
  const std::optional<ui::Rect> r = control ? ui::GetWindowRect(control) : std::nullopt;
  if (!r) return;
  const int x = p.x - r->left, y = p.y - r->top;
  const ui::Rect k{0, 0, r->Width(), r->Height()};
  // A drag whose last point was inside still counts, so a quick move out of the preview fills the
  // curve up to its edge.
  const bool inside = (x >= k.left && x <= k.right && y >= k.top && y <= k.bottom) ||
                      (g_drag.dragging && g_drag.last.x >= k.left && g_drag.last.x <= k.right &&
                       g_drag.last.y >= k.top && g_drag.last.y <= k.bottom);
  const long mode = d.GammaMode.GetLongValue(0);
  if (inside) {
    const int wd = k.right + 1 - k.left, hd = k.bottom - k.top + 1;
    // Scales the pixel to an entry and a level, with y turned round because it grows downwards:
    // for wd = hd = 100, x = 50 gives entry 128 and y = 0 gives level 255.
    const int a = x * 256 / wd, level = 255 - y * 256 / hd;
    SDKTagBaseC* table = nullptr;
    SDKTagBaseC* length = nullptr;
    if (mode == 1) {
      d.GammaFactor.SetFromPoint(0, a, level);
    } else if (mode == 0 && GetGammaTable(d, table, length)) {
      // One pixel can cover several entries: with wd = 128, x = 10 covers 20 to 21. In a preview
      // wider than 256 some pixels cover none; then e is below s and the loop does nothing.
      int s = a, e = ((x + 1) * 256) / wd - 1;
      int y0 = level, y1 = level;
      if (g_drag.dragging) {
        // Moving right, the line starts at the last point: with wd = 128, going from x = 10 to 13
        // sets entries 20 to 27. Otherwise it ends at the last point, so y0 stays the new level
        // and y1 takes the old one.
        if (g_drag.last.x < x) {
          s = g_drag.last.x * 256 / wd;
          y0 = 255 - g_drag.last.y * 256 / hd;
        } else {
          e = (g_drag.last.x * 256 + 256) / wd - 1;
          y1 = 255 - g_drag.last.y * 256 / hd;
        }
      }
      // A single entry has no slope, and the test avoids dividing by zero. From level 100 at entry
      // 20 to 114 at entry 27 the slope is 2, so entry 22 gets 104.
      const float slope = e == s ? 0.0f : static_cast<float>(y1 - y0) / static_cast<float>(e - s);
      for (int i = s; i <= e; ++i) {
        // A point outside the preview gives entries or levels beyond 0 to 255; these are skipped,
        // not clamped, so the curve keeps its value there.
        if (i < 0 || i > 255) continue;
        const int v = static_cast<int>(static_cast<float>(i - s) * slope + static_cast<float>(y0));
        if (v >= 0 && v <= 255) table->SetLongValue(i, v);
      }
      RedrawGammaPreviews(d);
    }
  }
  // Only a curve of stored entries needs the last point; a factor is set from each point by
  // itself.
  if (mode != 0) {
    g_drag.dragging = false;
  } else {
    // A press outside the preview is remembered too, so a drag that then enters it draws its line
    // from there.
    g_drag.dragging = true;
    g_drag.last = {x, y};
  }
}

intptr_t PassOn(ui::WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // The property holds the address of a heap copy made by SubclassDialogWindow; without one the
  // message is answered with 0.
  const auto* previous = reinterpret_cast<const ui::WindowProc*>(ui::GetProp(window, kPrevProcProperty));
  return previous && *previous ? (*previous)(window, message, wParam, lParam) : 0;
}

intptr_t DialogWindowProc(SDK_DRIVERC& d, ui::WindowId window, uint32_t message, uintptr_t wParam,
                          intptr_t lParam) {
  // Cases that break go on to the former procedure at the end; those that return have either
  // answered the message themselves or, for the destroy, already passed it on.
  switch (message) {
    case ui::kMsgPaint:
      if (ui::GetDlgItem(window, kCtrlSquarePreview)) {
        DrawPreviewOf(d, window);
        // The former procedure handles the paint only after this drawing, so the preview is drawn
        // once more 50 ms later.
        ui::SetTimer(window, kPreviewTimer, kPreviewTimerMs);
      }
      break;
    case ui::kMsgTimer:
      // The dialog's own timers go on to it.
      if (wParam != kPreviewTimer) break;
      // Stopped at its first tick, so each paint leads to one redraw and not to a steady stream of
      // them.
      ui::KillTimer(window, wParam);
      DrawPreviewOf(d, window);
      return 0;
    case ui::kMsgClose:
      // While m_nNoClose is set the close is swallowed. With a maintenance process running it goes
      // to the former procedure; in every other case it turns into a click on Cancel.
      if (d.Members()->m_nNoClose != 0) return 0;
      if (d.Members()->m_MaintenanceProcess.Running()) break;
      ui::SendMessage(window, ui::kMsgCommand,
                      (uintptr_t{ui::kNotifyClicked} << 16) | kGammaDialogIdCancel, 0);
      return 0;
    case ui::kMsgCommand:
      // The low word is the button's id. The values are copied to all windows before the dialog's
      // own procedure sees the OK.
      if ((wParam & 0xFFFF) == kGammaDialogIdOk &&
          d.Members()->m_DialogWindows.GetDialogId(window) == kDialogIdExtended)
        d.PutBrightnessContrastToAllWindows();
      break;
    case ui::kMsgMouseMove:
      // A move without the button ends the drag, also when the release went to another window and
      // no button-up arrived here.
      if (!(wParam & ui::kMouseLeftDown)) {
        g_drag.dragging = false;
        break;
      }
      [[fallthrough]];
    case ui::kMsgLButtonDown:
      // The curves cannot be edited with the mouse while a scan runs.
      if (!d.m_bScanning && ui::GetDlgItem(window, kCtrlSquarePreview)) {
        try {
          EditCurveAt(d, window, ui::MousePointOf(lParam));
        } catch (int) {
          // A curve that refuses the edit keeps its entries.
        }
      }
      break;
    case ui::kMsgLButtonUp:
      g_drag.dragging = false;
      break;
    case ui::kMsgDestroy: {
      // Passed on first, because PassOn still needs the property and runs the very copy that is
      // deleted below.
      const intptr_t answer = PassOn(window, message, wParam, lParam);
      ui::KillTimer(window, kPreviewTimer);
      delete reinterpret_cast<ui::WindowProc*>(ui::RemoveProp(window, kPrevProcProperty));
      return answer;
    }
    default: break;
  }
  return PassOn(window, message, wParam, lParam);
}

// The library's gamma dialog over the prepared channels; its answer.
int RunLibraryDialog(SDK_DRIVERC& d, ShowGammaDialogFn show, ui::WindowId owner,
                     std::vector<Channel>& channels, int32_t& gammaOn) {
  const DialogTextContext context{&d, kGammaDialogContext};
  const std::string title = d.Translate("Gamma Settings");
  const DialogFrameParams frame = MakeDialogFrame(context, kGammaDialogFlags, title);

  // One entry per channel in each list, all in the same order; their addresses are taken only
  // after the loop, as growing a vector can move its contents.
  std::vector<const char*> names;
  std::vector<int32_t*> tables;
  std::vector<float> factors;
  std::vector<int32_t> useTable;
  std::vector<uint32_t> colours;
  for (Channel& c : channels) {
    // The dialog is told of 256 levels for every channel, so each table must have that many before
    // its address is taken.
    c.table.resize(std::max<size_t>(c.table.size(), kLevels));
    names.push_back(c.name.c_str());
    tables.push_back(c.table.data());
    factors.push_back(c.factor);
    useTable.push_back(c.useTable);
    colours.push_back(c.colour);
  }
  GammaDialogParams p{};
  p.size = sizeof p;
  p.frame = &frame;
  p.channels = static_cast<int32_t>(channels.size());
  p.names = names.data();
  p.levels = kLevels;
  p.tables = tables.data();
  p.maxLevel = kMaxLevel;
  p.factors = factors.data();
  // A fraction with denominator 0 counts as 0 instead of being divided.
  auto asFloat = [](const SDKRatC& r) {
    return r.Denominator() == 0 ? 0.0f : static_cast<float>(r.Numerator()) / r.Denominator();
  };
  p.maxFactor = asFloat(GammaFactorTagC::GetMaxFactor());
  p.minFactor = asFloat(GammaFactorTagC::GetMinFactor());
  p.gammaOn = gammaOn;
  p.useTable = useTable.data();
  p.colours = colours.data();
  // Without the document tag the record is declared to end just before documentFlag, so its size
  // tells the library that the field is not there.
  if (d.E_DocumentTag.IsEnabled()) p.documentFlag = d.E_DocumentTag.GetLongValue(0) == 1 ? 1 : 0;
  else p.size = offsetof(GammaDialogParams, documentFlag);

  std::string face;
  // One translated text holds both the face and the point size, so a translation can change
  // either.
  const int points = SplitTrailingNumber(d.Translate("MS Sans Serif/8").c_str(), face);
  const int answer = show(owner, &p, face.c_str(), points);
  if (answer == 0) {
    // Factors and switches went out as copies and come back only on answer 0. The tables were
    // handed over by address, so changes to them are already in the channels.
    for (size_t k = 0; k < channels.size(); ++k) {
      channels[k].factor = factors[k];
      channels[k].useTable = useTable[k];
    }
    gammaOn = p.gammaOn;
  }
  return answer;
}

}  // namespace

bool GetGammaTable(SDK_DRIVERC& d, SDKTagBaseC*& table, SDKTagBaseC*& length) {
  // Works on the curve GammaColor has selected at the moment. On false one or both pointers may be
  // null, so callers test the result before using them.
  const GammaCurveTags curve = GammaCurveOf(d.GammaColor, d.GammaColor.GetLongValue(0));
  table = curve.table;
  length = curve.length;
  return table && length;
}

int ShowGammaDialog(SDK_DRIVERC& d, ui::WindowId owner) {
  if (GetWriteLog() != 0) SetLoadErrorCallback(&WriteTrace);
  // Held until the function returns: `show` points into this library and must not be called after
  // it is unloaded.
  const std::unique_ptr<platform::Module> library = LoadSharedLibrary(kDialogLibrary);
  if (!library) return PIX_ERR_DIALOG_LIBRARY;
  const auto show = library->Function<ShowGammaDialogFn>(kGammaDialogExport);
  if (!show) return PIX_ERR_DIALOG_LIBRARY;

  // Every curve as it stands, read with custom curves on (their controls
  // answer only then); the switch and the chosen curve as they were after.
  d.Gamma.SaveValue();
  d.GammaColor.SaveValue();
  std::vector<Channel> channels;
  try {
    d.Gamma.SetLongValue(0, 1);
    const ChoicePtr codes = d.GammaColor.GetChoices();
    for (uint32_t k = 0; codes && k < codes->Count(); ++k) {
      Channel c;
      const long code = codes->GetLong(k);
      // Selecting the colour decides which curve the table, mode and factor below belong to.
      d.GammaColor.SetLongValue(0, code);
      c.name = d.GammaColor.ChoiceToText(static_cast<int>(k), 0);
      c.colour = ChannelColour(code);
      SDKTagBaseC* table = nullptr;
      SDKTagBaseC* length = nullptr;
      if (GetGammaTable(d, table, length)) {
        // The stored entries, also of a curve computed from its factor.
        const long mode = d.GammaMode.GetLongValue(0);
        d.GammaMode.SetLongValue(0, 0);
        // At most 256 entries are read, whatever the length tag says: 1024 gives 256, and a
        // negative length gives none.
        const long m = std::clamp<long>(length->GetLongValue(0), 0, kLevels);
        for (long i = 0; i < m; ++i) c.table.push_back(static_cast<int32_t>(table->GetLongValue(static_cast<int>(i))));
        // The mode must be back before useTable is worked out from it below.
        d.GammaMode.SetLongValue(0, mode);
        c.hasCurve = true;
      }
      const SDKRatC f = d.GammaFactor.GetRatValue(0);
      c.factor = f.Denominator() == 0 ? 0.0f : static_cast<float>(f.Numerator()) / f.Denominator();
      c.useTable = d.GammaMode.GetLongValue(0) == 0 ? 1 : 0;
      channels.push_back(std::move(c));
    }
  } catch (int code) {
    d.GammaColor.RestoreValue();
    d.Gamma.RestoreValue();
    return code;
  }
  // The colour goes back first, while custom curves are still on and its control still answers.
  d.GammaColor.RestoreValue();
  d.Gamma.RestoreValue();
  // Read after the restore, so the dialog shows the user's own switch and not the 1 set for
  // reading.
  int32_t gammaOn = d.Gamma.GetLongValue(0) != 0 ? 1 : 0;

  const int answer = DialogLibraryResult(RunLibraryDialog(d, show, owner, channels, gammaOn));
  // Up to here no edit has reached the tags, so a cancelled or failed dialog changes nothing.
  if (answer != 0) return answer;

  // Custom curves must be on for the writing too; the switch chosen in the dialog follows as the
  // last step.
  d.Gamma.SetLongValue(0, 1);
  d.GammaColor.SaveValue();
  try {
    const ChoicePtr codes = d.GammaColor.GetChoices();
    // Channel k belongs to choice k, because the channels were filled from the same choices in the
    // same order.
    for (uint32_t k = 0; codes && k < codes->Count() && k < channels.size(); ++k) {
      const Channel& c = channels[k];
      d.GammaColor.SetLongValue(0, codes->GetLong(k));
      SDKTagBaseC* table = nullptr;
      SDKTagBaseC* length = nullptr;
      if (GetGammaTable(d, table, length)) {
        // The entries are written in mode 0 and the factor in mode 1, so both are stored whichever
        // of them the curve ends up using.
        d.GammaMode.SetLongValue(0, 0);
        const long m = std::min<long>(length->GetLongValue(0), static_cast<long>(c.table.size()));
        for (long i = 0; i < m; ++i) table->SetLongValue(static_cast<int>(i), c.table[static_cast<size_t>(i)]);
      }
      d.GammaMode.SetLongValue(0, 1);
      d.GammaFactor.SetRatValue(0, Tenths(c.factor));
      // Only now the mode the user chose: useTable 1 becomes mode 0, useTable 0 becomes mode 1.
      d.GammaMode.SetLongValue(0, c.useTable ? 0 : 1);
    }
  } catch (int) {
    // A failed write is thrown on, while a failed read returns its code; SDKGammaDlgFunc turns
    // both into its result.
    d.GammaColor.RestoreValue();
    throw;
  }
  d.GammaColor.RestoreValue();
  d.Gamma.SetLongValue(0, gammaOn ? 1 : 0);
  return 0;
}

int ReadGammaTableFile(SDKTagBaseC& table, SDKTagBaseC* length, ui::WindowId owner) {
  // The driver is taken from the tag without a test, so the table must belong to one.
  SDKDriverBaseC& d = *table.Driver();
  ui::FileDialogRequest request;
  request.kind = ui::FileDialogKind::Open;
  request.owner = owner;
  request.filters = {{d.Translate("Gamma Table (*.PXG)"), "*.pxg"},
                     {d.Translate("All Files (*.*)"), "*.*"}};
  const std::optional<std::string> path = ui::ShowFileDialog(request);
  if (!path) return PIX_ERR_CANCEL;
  ReadGammaFile(path->c_str(), table, length);
  return 0;
}

int SDK_DRIVERC::ReadGammaTableFile(SDKTagBaseC& table, SDKTagBaseC* size, ui::WindowId owner) {
  // The leading :: picks the free function; without it the method would call itself.
  return ::ReadGammaTableFile(table, size, owner);
}

int SDK_DRIVERC::ReadDitherPatternFile(SDKTagBaseC& pattern, SDKTagBaseC* height, SDKTagBaseC* width,
                                       ui::WindowId owner) {
  ui::FileDialogRequest request;
  request.kind = ui::FileDialogKind::Open;
  request.owner = owner;
  request.filters = {{Translate("Dither Pattern (*.PXH)"), "*.pxh"},
                     {Translate("All Files (*.*)"), "*.*"}};
  const std::optional<std::string> path = ui::ShowFileDialog(request);
  // Cancel is thrown here but returned by ReadGammaTableFile, so a caller of this method has to
  // catch int.
  if (!path) throw int{PIX_ERR_CANCEL};
  ReadDitherFile(path->c_str(), pattern, height, width);
  return 0;
}

int RedrawGammaPreviews(SDK_DRIVERC& d) {
  if (!d.Members()) return 0;  // not yet made: no dialog either
  for (ui::WindowId w : d.Members()->m_DialogWindows.Windows())
    if (ui::IsWindow(w)) DrawPreviewOf(d, w);
  // The answer is the size of the window table, not the number of previews drawn.
  return static_cast<int>(CDialogWindowTable::kEntries);
}

void SubclassDialogWindow(SDK_DRIVERC& d, ui::WindowId window) {
  // A window is taken over only once. A second time would store DialogWindowProc as its own
  // predecessor, and PassOn would call it without end.
  if (!window || !ui::IsWindow(window) || ui::GetProp(window, kPrevProcProperty)) return;
  auto* previous = new ui::WindowProc(ui::GetWindowProc(window));
  // Set before the new procedure is installed, since the first message that arrives there already
  // needs it.
  ui::SetProp(window, kPrevProcProperty, reinterpret_cast<uintptr_t>(previous));
  ui::NotifyDestroy(window);
  // The new procedure keeps this pointer, so the driver must outlive the window; EndDriver cancels
  // the dialogs that are still open.
  SDK_DRIVERC* driver = &d;
  ui::SetWindowProc(window, [driver](ui::WindowId w, uint32_t m, uintptr_t wp, intptr_t lp) {
    return DialogWindowProc(*driver, w, m, wp, lp);
  });
  TraceFormat("hwnd=0x%08x, PrevWndProc=0x%08x", static_cast<unsigned>(window),
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(previous)));
  // What the window's first paint does.
  if (ui::GetDlgItem(window, kCtrlSquarePreview)) DrawPreviewOf(d, window);
}

int SDKGammaDlgFunc(SDKDriverBaseC* driver, ui::WindowId button) {
  WriteTrace("SDKGammaDlgFunc");
  SDK_DRIVERC* d = GammaDialogDriver(driver);
  int result = 0;
  try {
    result = ShowGammaDialog(*d, button);
  } catch (int code) {
    result = code;
  }
  // A cancel is the user's own choice and gets no message box; the caller still receives its code.
  if (result != 0 && result != PIX_ERR_CANCEL) d->ShowErrorBox(button, result, nullptr, kMessageBoxWarning);
  return result;
}

int SDKOpenGammaFunc(SDKDriverBaseC* driver, ui::WindowId button) {
  WriteTrace("SDKOpenGammaFunc");
  SDK_DRIVERC* d = GammaDialogDriver(driver);
  SDKTagBaseC* table = nullptr;
  SDKTagBaseC* length = nullptr;
  try {
    if (!GetGammaTable(*d, table, length)) return PIX_ERR_NOTSUPPORTED;
    // The saved value is settled in one of two ways: RestoreValue after a failed read, FlushValue
    // once the read is through.
    table->SaveValue();
    try {
      ReadGammaTableFile(*table, length, button);
    } catch (int code) {
      // A file that cannot be read leaves the curve as it was.
      table->RestoreValue();
      return code;
    }
    table->FlushValue();
    RedrawGammaPreviews(*d);
  } catch (int code) {
    // Errors are only returned from here, without the box that SDKGammaDlgFunc shows.
    return code;
  }
  return 0;
}
