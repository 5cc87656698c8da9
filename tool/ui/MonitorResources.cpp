// The templates of the drive-controller check and the monitors, in dialog
// units with the font they were drawn for, and their lamp pictures.
#include "ui/MonitorResources.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "ui/CheckerResources.h"
#include "ui/paint.h"

namespace mon {

// The font flag belongs to the font name and size that Popup fills in; a template that uses this
// style has to set both.
constexpr uint32_t kPopup = ui::kDialogPopup | ui::kDialogCaption | ui::kDialogSysMenu |
                            ui::kDialogModalFrame | ui::kDialogSetFont;
constexpr uint32_t kShown = ui::kItemVisible;
// For controls the user operates: visible, and reached with the Tab key.
constexpr uint32_t kTab = ui::kItemVisible | ui::kItemTabStop;
// Without the visible bit the control is not drawn, and being disabled it takes no input either.
constexpr uint32_t kNeverShown = ui::kItemDisabled;
// A check box that looks like a button staying down while checked.
constexpr uint32_t kButtonPushLike = 0x1000;
// The check box style keeps the on or off state, and the push-like bit changes only the look. Used
// for switches that stay down, unlike the plain push buttons with kTab.
constexpr uint32_t kPushCheck = kTab | ui::kButtonCheckBox | kButtonPushLike;
constexpr uint32_t kList = kTab | ui::kComboDropDownList | ui::kItemVScroll;
// There is no tab stop, so the Tab key passes over fields that only display a value.
constexpr uint32_t kReadOnly =
    ui::kItemVisible | ui::kItemBorder | ui::kEditReadOnly | ui::kEditAutoScroll;
// With this style the item's text is the name of a picture and not a caption, which is why such
// items are filled through Picture.
constexpr uint32_t kBitmap = ui::kItemVisible | ui::kStaticBitmap;

// Makes the common part of a pop-up dialog; the caller adds the items. The template is named by
// its number in decimal. Sizes are in dialog units, which scale with the font, so changing the
// font here changes the real size of each dialog built on it.
ui::DialogTemplate Popup(int id, const char* caption, int cx, int cy) {
  ui::DialogTemplate t;
  t.name = std::to_string(id);
  t.caption = caption;
  t.cx = cx;
  t.cy = cy;
  t.fontName = "MS Sans Serif";
  t.fontPoints = 8;
  t.style = kPopup;
  return t;
}

std::string Picture(int id) { return ui::ResourceName(id); }

}  // namespace mon

// The lamps at the left, the USS button under them; the two motors and the
// LEDs at the right, each in its frame; Close at the bottom right.
ui::DialogTemplate DconTemplate() {
  ui::DialogTemplate t = mon::Popup(kIddDcon, "Dcon Check", 340, 210);
  // Each item gives id, class, text, x, y, width, height and style. Both columns keep a margin of
  // 7 units: the left frames start at 7, and the right ones end at 137 + 196 = 333, which is 340 -
  // 7. Lamps stand 30 units apart. The letters after "&" differ among the visible captions, which
  // is why the second motor has "S&tart" beside the first one's "&Start"; a new caption needs a
  // letter that is still free.
  t.items = {
      {ui::kNoControlId, "BUTTON", "Panel", 7, 4, 122, 40, mon::kShown | ui::kButtonGroupBox},
      {kIdcDconStartLamp, "STATIC", mon::Picture(kIdbDconStartDark), 14, 16, 22, 20, mon::kBitmap},
      {kIdcDconStopLamp, "STATIC", mon::Picture(kIdbDconStopDark), 44, 16, 22, 20, mon::kBitmap},
      {kIdcDconDownLamp, "STATIC", mon::Picture(kIdbDconDownDark), 74, 16, 22, 20, mon::kBitmap},
      {kIdcDconUpLamp, "STATIC", mon::Picture(kIdbDconUpDark), 104, 16, 22, 20, mon::kBitmap},
      {ui::kNoControlId, "BUTTON", "Sensor", 7, 48, 122, 40, mon::kShown | ui::kButtonGroupBox},
      {kIdcDconDoorLamp, "STATIC", mon::Picture(kIdbDconDoorDark), 14, 60, 22, 20, mon::kBitmap},
      {kIdcDconRegistLamp, "STATIC", mon::Picture(kIdbDconRegistDark), 44, 60, 22, 20,
       mon::kBitmap},
      {kIdcDconFeedLamp, "STATIC", mon::Picture(kIdbDconFeedDark), 74, 60, 22, 20, mon::kBitmap},
      {kIdcDconUssLabel, "STATIC", "Double Feed Detection", 7, 94, 122, 8, mon::kShown},
      {kIdcDconUss, "BUTTON", "&USS...", 7, 106, 58, 14, mon::kTab},
      {kIdcDconFeedSensor, "BUTTON", "&Feed Sensor", 71, 106, 58, 14,
       ui::kItemTabStop | mon::kNeverShown},
      {ui::kNoControlId, "BUTTON", "Feed Motor", 137, 4, 196, 36,
       mon::kShown | ui::kButtonGroupBox},
      {kIdcDconFeedMotor, "BUTTON", "&Start", 144, 18, 36, 14, mon::kTab},
      {kIdcDconFeedSpeed, "COMBOBOX", "", 184, 18, 36, 14, mon::kList},
      {kIdcDconFeedColour, "COMBOBOX", "", 224, 18, 48, 14, mon::kList},
      {kIdcDconFeedDirection, "COMBOBOX", "", 276, 18, 52, 14, mon::kList},
      {ui::kNoControlId, "BUTTON", "Separation Motor", 137, 44, 196, 36,
       mon::kShown | ui::kButtonGroupBox},
      {kIdcDconPickMotor, "BUTTON", "S&tart", 144, 58, 36, 14, mon::kTab},
      {kIdcDconPickSpeed, "COMBOBOX", "", 184, 58, 36, 14, mon::kList},
      {kIdcDconPickColour, "COMBOBOX", "", 224, 58, 48, 14, mon::kList},
      {kIdcDconPickDirection, "COMBOBOX", "", 276, 58, 52, 14, mon::kList},
      {ui::kNoControlId, "BUTTON", "&LED", 137, 84, 196, 36, mon::kShown | ui::kButtonGroupBox},
      {kIdcDconRed, "BUTTON", "&R", 144, 98, 24, 14, mon::kPushCheck},
      {kIdcDconGreen, "BUTTON", "&G", 172, 98, 24, 14, mon::kPushCheck},
      {kIdcDconBlue, "BUTTON", "&B", 200, 98, 24, 14, mon::kPushCheck},
      {kIdcDconFront, "BUTTON", "Fr&ont", 228, 98, 48, 14, mon::kPushCheck},
      {kIdcDconBack, "BUTTON", "Bac&k", 280, 98, 48, 14, mon::kPushCheck},
      {kIdcDconClose, "BUTTON", "&Close", 283, 189, 50, 14, mon::kTab | ui::kButtonDefault},
      // Left in the template by its makers; never shown.
      {1270, "STATIC", "Double Feed Detection", 7, 130, 122, 8, mon::kNeverShown},
      {1900, "BUTTON", "&DFD Setting", 7, 142, 58, 14, mon::kNeverShown},
      {ui::kNoControlId, "STATIC", "Feed Sensor Adjustment", 7, 162, 90, 8, mon::kNeverShown},
      {1232, "EDIT", "", 100, 160, 30, 14, ui::kItemBorder | mon::kNeverShown},
      {1034, "BUTTON", "Gray(&Z)", 144, 130, 40, 14, mon::kNeverShown},
      {1116, "BUTTON", "Reverse(&V)", 190, 130, 40, 14, mon::kNeverShown},
      {1031, "BUTTON", "Gr&ay", 144, 148, 40, 14, mon::kNeverShown},
      {1117, "BUTTON", "Reverse(&Y)", 190, 148, 40, 14, mon::kNeverShown},
  };
  return t;
}

// A page list and Close on top, with the rest left to a placeholder. That item lacks the visible
// bit, so it draws nothing and only marks a rectangle, which leaves 7 units on the right (7 + 284
// = 291 of 298) and at the bottom (27 + 233 = 260 of 267).
ui::DialogTemplate AnalogTemplate() {
  ui::DialogTemplate t = mon::Popup(kIddAnalog, "Analog", 298, 267);
  t.items = {
      {kIdcAnalogPages, "COMBOBOX", "", 7, 7, 94, 14, mon::kList},
      {kIdcAnalogClose, "BUTTON", "&Close", 241, 7, 50, 14, mon::kTab | ui::kButtonDefault},
      {kIdcAnalogPlaceholder, "STATIC", "", 7, 27, 284, 233, ui::kItemDisabled},
  };
  return t;
}

// The level detector's frame above the paper detector's; the phase row
// stays hidden.
ui::DialogTemplate UssPageTemplate() {
  // Filled in by hand because Popup would give it a caption, a frame and a system menu. This one
  // is a child that lies inside another window, so it has neither caption text nor pop-up style,
  // but it uses the same font so that its units match.
  ui::DialogTemplate t;
  t.name = std::to_string(kIddUssPage);
  t.cx = 255;
  t.cy = 142;
  t.fontName = "MS Sans Serif";
  t.fontPoints = 8;
  t.style = ui::kDialogChild | ui::kDialogSetFont;
  // Visible but greyed. The level detector's labels, bars and fields start this way, while the
  // paper detector's row below is enabled from the start.
  constexpr uint32_t kOff = mon::kShown | ui::kItemDisabled;  // enabled at start
  constexpr uint32_t kBar = kOff | ui::kItemBorder;
  // Each bar ends at 48 + 150 = 198 and its number field starts at 206 on the same row. The phase
  // items have no visible bit in their style, which alone keeps them hidden. The eight segments
  // use consecutive ids from kIdcUssPageFirstSegment and stand 10 units apart: segment n is at x =
  // 48 + 10 * n, so the last is at 118.
  t.items = {
      {ui::kNoControlId, "BUTTON", "Level Detector", 7, 4, 241, 76,
       mon::kShown | ui::kButtonGroupBox},
      {kIdcUssPageDetect, "STATIC", mon::Picture(kIdbUssLampOff), 14, 16, 11, 10, mon::kBitmap},
      {ui::kNoControlId, "STATIC", "Detect", 27, 17, 40, 8, mon::kShown},
      {kIdcUssPageByLevel, "STATIC", mon::Picture(kIdbUssLampOff), 80, 16, 11, 10, mon::kBitmap},
      {kIdcUssPageByLevelText, "STATIC", "By Level", 93, 17, 40, 8, kOff},
      {kIdcUssPageSonicLabel, "STATIC", "Sonic :", 14, 37, 30, 8, kOff},
      {kIdcUssPageSonicBar, "msctls_progress32", "", 48, 35, 150, 12, kBar},
      {kIdcUssPageSonic, "EDIT", "", 206, 34, 30, 14, mon::kReadOnly | ui::kItemDisabled},
      {kIdcUssPageNoiseLabel, "STATIC", "Noise :", 14, 57, 30, 8, kOff},
      {kIdcUssPageNoiseBar, "msctls_progress32", "", 48, 55, 150, 12, kBar},
      {kIdcUssPageNoise, "EDIT", "", 206, 54, 30, 14, mon::kReadOnly | ui::kItemDisabled},
      {ui::kNoControlId, "BUTTON", "Paper Detector", 7, 84, 241, 52,
       mon::kShown | ui::kButtonGroupBox},
      {kIdcUssPagePaper, "STATIC", mon::Picture(kIdbUssLampOff), 14, 96, 11, 10, mon::kBitmap},
      {ui::kNoControlId, "STATIC", "Detect Paper", 27, 97, 60, 8, mon::kShown},
      {ui::kNoControlId, "STATIC", "Sonic :", 14, 117, 30, 8, mon::kShown},
      {kIdcUssPagePaperBar, "msctls_progress32", "", 48, 115, 150, 12,
       mon::kShown | ui::kItemBorder},
      {kIdcUssPagePaperSonic, "EDIT", "", 206, 114, 30, 14, mon::kReadOnly},
      // The phase detector's row: this model has none to show.
      {kIdcUssPageByPhase, "STATIC", mon::Picture(kIdbUssLampOff), 146, 16, 11, 10,
       ui::kStaticBitmap},
      {kIdcUssPageByPhaseText, "STATIC", "By Phase", 159, 17, 40, 8, 0},
      {kIdcUssPagePhaseText, "STATIC", "Phase :", 14, 70, 30, 8, 0},
      {kIdcUssPageFirstSegment + 0, "STATIC", "", 48, 70, 8, 6, ui::kStaticBitmap},
      {kIdcUssPageFirstSegment + 1, "STATIC", "", 58, 70, 8, 6, ui::kStaticBitmap},
      {kIdcUssPageFirstSegment + 2, "STATIC", "", 68, 70, 8, 6, ui::kStaticBitmap},
      {kIdcUssPageFirstSegment + 3, "STATIC", "", 78, 70, 8, 6, ui::kStaticBitmap},
      {kIdcUssPageFirstSegment + 4, "STATIC", "", 88, 70, 8, 6, ui::kStaticBitmap},
      {kIdcUssPageFirstSegment + 5, "STATIC", "", 98, 70, 8, 6, ui::kStaticBitmap},
      {kIdcUssPageFirstSegment + 6, "STATIC", "", 108, 70, 8, 6, ui::kStaticBitmap},
      {kIdcUssPageFirstSegment + 7, "STATIC", "", 118, 70, 8, 6, ui::kStaticBitmap},
  };
  return t;
}

ui::DialogTemplate FeedSensorTemplate() {
  ui::DialogTemplate t = mon::Popup(kIddFeedSensor, "Feed Sensor Adjustment", 169, 102);
  // The value field and both buttons end at x = 159 (94 + 65 and 109 + 50), ten units from the
  // right edge. The items kept at the end are hidden by the missing visible bit alone; most of
  // them are not disabled, so making one visible would also make it usable.
  t.items = {
      {ui::kNoControlId, "STATIC", "Current Initial Value", 10, 12, 80, 8, mon::kShown},
      {kIdcFeedSensorValue, "EDIT", "", 94, 10, 65, 14,
       mon::kTab | ui::kItemBorder | ui::kEditAutoScroll},
      {kIdcFeedSensorSet, "BUTTON", "&Set", 109, 30, 50, 14, mon::kTab},
      {ui::kNoControlId, "STATIC", "", 7, 54, 155, 2, mon::kShown | ui::kStaticEtchedLine},
      {kIdcFeedSensorClose, "BUTTON", "&Close", 109, 80, 50, 14, mon::kTab | ui::kButtonDefault},
      // Kept from the makers' template; never shown.
      {ui::kNoControlId, "STATIC", "Feed Sensor Ref Data", 10, 62, 80, 8, 0},
      {1167, "EDIT", "", 94, 60, 40, 14, ui::kItemBorder},
      {ui::kNoControlId, "STATIC", "Chata", 10, 82, 40, 8, 0},
      {1168, "EDIT", "", 54, 80, 30, 14, ui::kItemBorder | ui::kItemDisabled},
      {1224, "msctls_updown32", "Spin2", 84, 80, 10, 14, 0},
  };
  return t;
}

// Sixteen rows of channels, then the depth with its spin, a line, and the
// switch beside Close.
ui::DialogTemplate AdConTemplate() {
  ui::DialogTemplate t = mon::Popup(kIddAdCon, "AD Converter Moniter", 202, 224);
  for (int n = 0; n < 16; ++n) {
    // Rows are 10 units apart and 8 high: channel 0 is at y = 7 and channel 15 at 157, ending at
    // 165, just above the average row at 170. More rows would need the items below moved down and
    // the dialog made taller.
    const int y = 7 + n * 10;
    t.items.push_back({ui::kNoControlId, "STATIC", "Channel" + std::to_string(n) + " :", 14, y, 50,
                       8, mon::kShown});
    // The value fields take sixteen consecutive ids, so the 15 numbers after kIdcAdConFirstChannel
    // must not be given to other controls of this dialog.
    t.items.push_back({kIdcAdConFirstChannel + n, "STATIC", "", 70, y, 40, 8, mon::kShown});
  }
  // The label has to come directly before the edit field: in a Windows dialog the letter of a
  // static text moves the focus to the next control that can take it.
  t.items.push_back({ui::kNoControlId, "STATIC", "&Average :", 14, 172, 40, 8, mon::kShown});
  t.items.push_back({kIdcAdConDepth, "EDIT", "", 70, 170, 30, 12,
                     mon::kTab | ui::kItemBorder | ui::kEditAutoScroll});
  // Placed at x = 100, where the edit field ends (70 + 30), so that the two look like one control.
  // It has no tab stop; the Tab key goes to the field instead.
  t.items.push_back(
      {kIdcAdConDepthSpin, "msctls_updown32", "Spin1", 100, 170, 10, 12, mon::kShown});
  t.items.push_back(
      {ui::kNoControlId, "STATIC", "", 7, 190, 188, 2, mon::kShown | ui::kStaticEtchedLine});
  // Stays down while checked, so the button itself shows whether the switch is on.
  t.items.push_back({kIdcAdConSwitch, "BUTTON", "DFD Adj", 14, 201, 50, 14, mon::kPushCheck});
  t.items.push_back(
      {kIdcAdConClose, "BUTTON", "&Close", 145, 201, 50, 14, mon::kTab | ui::kButtonDefault});
  return t;
}

// The templates hold only picture names, so the bitmaps behind them must be registered separately.
// The lamps share the checker's set, and this call passes the work on to its registration.
void RegisterLampBitmaps() { RegisterCheckerBitmaps(); }
