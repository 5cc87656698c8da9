// The factory dialog's and the imprinter check's templates, in dialog
// units, and their lamp pictures.
#include "ui/PanelResources.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/BitmapControls.h"
#include "ui/Resources.h"
#include "ui/paint.h"

namespace panel_resources {

constexpr uint32_t kPopup = ui::kDialogPopup | ui::kDialogCaption | ui::kDialogSysMenu | ui::kDialogModalFrame |
                            ui::kDialogSetFont;
constexpr uint32_t kTab = ui::kItemVisible | ui::kItemTabStop;
constexpr uint32_t kText = ui::kItemVisible;
constexpr uint32_t kReadOnly = ui::kItemVisible | ui::kItemBorder | ui::kEditReadOnly | ui::kEditAutoScroll;
// A static whose picture the dialog hands it (the panel keys), and one that
// shows a picture by its name (cover, feed, the imprinter's lamps).
constexpr uint32_t kHeldPicture = ui::kItemVisible;
constexpr uint32_t kNamedPicture = ui::kItemVisible | ui::kStaticBitmap;

// Colours, 0x00BBGGRR.
constexpr uint32_t kKeyBackground = kStaticKeyColour;  // left out when a key lamp is painted
constexpr uint32_t kPlate = 0x00EFEFEF;                // the dialog's face behind named pictures
constexpr uint32_t kKeyFace = 0x00D0D0D0, kKeyEdge = 0x00707070;
constexpr uint32_t kGrey = 0x00989898;
constexpr uint32_t kGreen = 0x0030B830, kRed = 0x002020D8, kAmber = 0x000090F0;

// The pictures' sizes in pixels, inside their controls at the template's
// font (about 11 x 23 pixels a 4 x 8 units).
constexpr int kKeyWidth = 104, kKeyHeight = 44;
constexpr int kWordWidth = 104, kWordHeight = 68;

struct Canvas {
  ui::Image image;
  Canvas(int width, int height, uint32_t background)
      : image{width, height, std::vector<uint32_t>(size_t(width) * size_t(height), background)} {}
  void Set(int x, int y, uint32_t colour) {
    if (x >= 0 && y >= 0 && x < image.width && y < image.height)
      image.pixels[size_t(y) * size_t(image.width) + size_t(x)] = colour;
  }
  void Fill(int x0, int y0, int x1, int y1, uint32_t colour) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Set(x, y, colour);
  }
  // Every pixel whose centre `inside` accepts, relative to (cx, cy).
  template <class F>
  void Shape(double cx, double cy, uint32_t colour, F inside) {
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        if (inside(x + 0.5 - cx, y + 0.5 - cy)) Set(x, y, colour);
  }
};

// A key of the operation panel: a grey key with its sign in the middle.
enum class Sign { Diamond, Circle, Down, Up };
ui::Image Key(Sign sign, uint32_t colour) {
  Canvas c(kKeyWidth, kKeyHeight, kKeyBackground);
  c.Fill(6, 2, kKeyWidth - 6, kKeyHeight - 2, kKeyEdge);
  c.Fill(8, 4, kKeyWidth - 8, kKeyHeight - 4, kKeyFace);
  const double cx = kKeyWidth / 2.0, cy = kKeyHeight / 2.0, r = 14;
  switch (sign) {
    case Sign::Diamond: c.Shape(cx, cy, colour, [&](double x, double y) { return std::abs(x) + std::abs(y) <= r; }); break;
    case Sign::Circle: c.Shape(cx, cy, colour, [&](double x, double y) { return x * x + y * y <= r * r; }); break;
    case Sign::Down:
      c.Shape(cx, cy, colour, [&](double x, double y) { return y >= -r * 0.7 && y <= r * 0.7 && std::abs(x) <= (r * 0.7 - y) * 1.1; });
      break;
    case Sign::Up:
      c.Shape(cx, cy, colour, [&](double x, double y) { return y >= -r * 0.7 && y <= r * 0.7 && std::abs(x) <= (r * 0.7 + y) * 1.1; });
      break;
  }
  return c.image;
}

// Letters of five by seven dots, enough for the two words.
const char* Glyph(char letter) {
  switch (letter) {
    case 'D': return "11110" "10001" "10001" "10001" "10001" "10001" "11110";
    case 'o': return "00000" "00000" "01110" "10001" "10001" "10001" "01110";
    case 'r': return "00000" "00000" "10110" "11001" "10000" "10000" "10000";
    case 'F': return "11111" "10000" "10000" "11110" "10000" "10000" "10000";
    case 'e': return "00000" "00000" "01110" "10001" "11111" "10000" "01110";
    case 'd': return "00001" "00001" "01101" "10011" "10001" "10011" "01101";
    default: return "00000" "00000" "00000" "00000" "00000" "00000" "00000";
  }
}

// A word in large dots, centred.
ui::Image Word(const std::string& word, uint32_t colour) {
  constexpr int kDot = 4, kGap = 4;
  Canvas c(kWordWidth, kWordHeight, kPlate);
  const int width = int(word.size()) * 5 * kDot + (int(word.size()) - 1) * kGap;
  int x0 = (kWordWidth - width) / 2;
  const int y0 = (kWordHeight - 7 * kDot) / 2;
  for (char letter : word) {
    const char* dots = Glyph(letter);
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col)
        if (dots[row * 5 + col] == '1') c.Fill(x0 + col * kDot, y0 + row * kDot, x0 + (col + 1) * kDot, y0 + (row + 1) * kDot, colour);
    x0 += 5 * kDot + kGap;
  }
  return c.image;
}

constexpr int kPanelBitmaps[] = {kIdbStartUnlit, kIdbStartLit, kIdbStopUnlit, kIdbStopLit, kIdbDownUnlit,
                                 kIdbDownLit,    kIdbUpUnlit,  kIdbUpLit,     kIdbDoorUnlit, kIdbDoorLit,
                                 kIdbFeedUnlit,  kIdbFeedLit};

}  // namespace panel_resources

ui::Image PanelBitmap(int id) {
  using namespace panel_resources;
  switch (id) {
    case kIdbStartLit: return Key(Sign::Diamond, kGreen);
    case kIdbStartUnlit: return Key(Sign::Diamond, kGrey);
    case kIdbStopLit: return Key(Sign::Circle, kRed);
    case kIdbStopUnlit: return Key(Sign::Circle, kGrey);
    case kIdbDownLit: return Key(Sign::Down, kAmber);
    case kIdbDownUnlit: return Key(Sign::Down, kGrey);
    case kIdbUpLit: return Key(Sign::Up, kAmber);
    case kIdbUpUnlit: return Key(Sign::Up, kGrey);
    case kIdbDoorLit: return Word("Door", kRed);
    case kIdbDoorUnlit: return Word("Door", kGrey);
    case kIdbFeedLit: return Word("Feed", kRed);
    case kIdbFeedUnlit: return Word("Feed", kGrey);
    default: return {};
  }
}

void RegisterPanelBitmaps() {
  using panel_resources::kPanelBitmaps;
  RegisterToolBitmaps();     // the check mark
  RegisterCheckerBitmaps();  // the imprinter's lamps
  for (int id : kPanelBitmaps)
    if (ui::FindImage(ui::ResourceName(id)).width == 0) ui::RegisterImage(ui::ResourceName(id), PanelBitmap(id));
}

// Worked with the numeric keypad: the digits stand in the captions. The
// lamps in rows by what they show (keys, then cover and feed), the jobs
// below with their marks beside them.
ui::DialogTemplate FactoryTemplate() {
  using namespace panel_resources;
  ui::DialogTemplate t;
  t.name = std::to_string(kIddFactory);
  t.caption = "RuvaTool";
  t.cx = 142;
  t.cy = 195;
  t.fontName = "MS Sans Serif";
  t.fontPoints = 14;
  t.style = kPopup;
  const std::string mark = ui::ResourceName(kIdbCheckMark);
  t.items = {
      {kIdcFactoryInfo, "EDIT", "", 7, 7, 128, 12, kReadOnly | ui::kItemTabStop},
      {ui::kNoControlId, "STATIC", "I", 7, 36, 12, 10, kText},
      {kIdcLampDown, "STATIC", "", 24, 24, 40, 17, kHeldPicture},
      {kIdcLampUp, "STATIC", "", 70, 24, 40, 17, kHeldPicture},
      {kIdcLampStop, "STATIC", "", 24, 44, 40, 17, kHeldPicture},
      {kIdcLampStart, "STATIC", "", 70, 44, 40, 17, kHeldPicture},
      {ui::kNoControlId, "STATIC", "II", 7, 74, 12, 10, kText},
      {kIdcLampDoor, "STATIC", ui::ResourceName(kIdbDoorUnlit), 24, 66, 40, 26, kNamedPicture},
      {kIdcLampFeed, "STATIC", ui::ResourceName(kIdbFeedUnlit), 70, 66, 40, 26, kNamedPicture},
      {ui::kNoControlId, "STATIC", "III", 7, 104, 14, 10, kText},
      {kIdcFactoryAllAdjustment, "BUTTON", "1: All Adjustment", 24, 100, 87, 19, kTab},
      {kIdcAllAdjustmentMark, "STATIC", mark, 115, 100, 19, 19, kNamedPicture},
      {kIdcFactoryMotor, "BUTTON", "2: Motor", 24, 123, 87, 18, kTab},
      {kIdcMotorMark, "STATIC", mark, 115, 122, 19, 19, kNamedPicture},
      {ui::kNoControlId, "STATIC", "IV", 7, 150, 14, 10, kText},
      {kIdcGoToApplication, "BUTTON", "3: Go toApplication", 24, 146, 88, 19, kTab},
      {kIdcSelectApp, "BUTTON", "7: Select App", 24, 170, 56, 16, kTab},
      {ui::kIdCancel, "BUTTON", "9: Close", 84, 170, 51, 16, kTab},
  };
  return t;
}

// The version line stays as the device leaves it: nothing fills it.
ui::DialogTemplate CheckImprinterTemplate() {
  using namespace panel_resources;
  ui::DialogTemplate t;
  t.name = std::to_string(kIddCheckImprinter);
  t.caption = "Check Imprinter";
  t.cx = 180;
  t.cy = 88;
  t.fontName = "MS Sans Serif";
  t.fontPoints = 8;
  t.style = kPopup;
  t.items = {
      {ui::kNoControlId, "STATIC", "Version :", 7, 9, 50, 8, 0},
      {kIdcImprinterVersion, "EDIT", "", 60, 7, 80, 12, kReadOnly | ui::kItemTabStop},
      {ui::kNoControlId, "STATIC", "Detect Head :", 7, 27, 50, 8, kText},
      {kIdcImprinterHead, "EDIT", "", 60, 25, 80, 12, kReadOnly | ui::kItemTabStop},
      {kIdcImprinterHeadLamp, "STATIC", ui::ResourceName(kIdbLampDark), 148, 24, 14, 14, kNamedPicture},
      {ui::kNoControlId, "STATIC", "16V :", 7, 45, 50, 8, kText},
      {kIdcImprinterSupply, "EDIT", "", 60, 43, 80, 12, kReadOnly | ui::kItemTabStop},
      {kIdcImprinterSupplyLamp, "STATIC", ui::ResourceName(kIdbLampDark), 148, 42, 14, 14, kNamedPicture},
      {kIdcImprinterDischarge, "BUTTON", "&Discharge", 7, 67, 60, 14, kTab},
      {kIdcImprinterCartridge, "BUTTON", "&Cartridge", 70, 67, 50, 14, ui::kItemTabStop},
      {kIdcImprinterClose, "BUTTON", "&Close", 123, 67, 50, 14, kTab},
  };
  return t;
}
