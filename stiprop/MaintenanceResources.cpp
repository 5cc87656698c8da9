// Dialog 109, its strings and its icon, kept as data as a module keeps its
// resources. The layout is ours: the counts on top with Reset beside
// them, an etched line, the lengths, and the notes with the icon below.
#include "MaintenanceResources.h"

#include <cmath>
#include <map>

#include "ui/window.h"

namespace stiprop {
namespace {

// Supplies the maintenance page with its strings, its dialog layout and its icon, all built in
// code. The strings sit in one table that LoadString searches, the layout is returned as a fresh
// template on each call, and the icon is drawn pixel by pixel and registered under a name. The
// page depends on the ids here matching the ones it uses for its controls and notes.
constexpr const char* kButton = "BUTTON";
constexpr const char* kStatic = "STATIC";
constexpr const char* kEdit = "EDIT";
constexpr uint32_t kAutoRadio = 0x09;
constexpr uint32_t kShown = ui::kItemVisible;

const std::map<int, std::string>& Strings() {
  // Built on the first call and shared afterwards. The notes must stay numbered in sequence from
  // kStringFirstNote, because the page stops reading at the first missing id.
  static const std::map<int, std::string> table = {
      {kStringCaption, "Torvi VX-2200A"},
      {kStringCannotReset, "The counter cannot be reset."},
      {kStringCannotChange, "The settings cannot be changed."},
      {kStringResetQuestion, "Reset the counter?"},
      {200,
       "- Processing speed may decrease when scanning with paper size detection set to Long "
       "Document mode."},
      {201,
       "- In Long Document mode, if a document is loaded into the scanner askew, it may catch on "
       "both edges of the feeder and suffer damage. Make sure to take extra care that documents "
       "are loaded straight in this mode."},
      {202,
       "- In Long Document mode, documents may suffer damage because paper jam detection is "
       "delayed. Make sure to take extra care against paper jams in this mode."},
      {203, "- Feed long documents in Manual Feed Mode."},
  };
  return table;
}

}  // namespace

std::optional<std::string> LoadString(int id) {
  auto it = Strings().find(id);
  if (it == Strings().end()) return std::nullopt;
  return it->second;
}

ui::DialogTemplate MaintenanceTemplate() {
  ui::DialogTemplate t;
  t.name = std::to_string(kMaintenanceDialogId);
  t.caption = "Maintenance";
  t.cx = 238;
  t.cy = 206;
  t.fontName = "MS Sans Serif";
  t.fontPoints = 8;
  t.style = ui::kDialogChild | ui::kDialogSetFont;
  const uint32_t tab = ui::kItemTabStop;
  // The order matters: the page matches these items to the dialog's child windows by index when it
  // places the icon. The two "Unknown" texts remain visible until the counters have been read.
  t.items = {
      {ui::kNoControlId, kStatic, "Total Scanning :", 14, 16, 76, 8, kShown},
      {kIdTotalCount, kStatic, "Unknown", 94, 16, 70, 8, kShown},
      {ui::kNoControlId, kStatic, "Current Rollers :", 14, 32, 76, 8, kShown},
      {kIdRollerCount, kStatic, "Unknown", 94, 32, 70, 8, kShown},
      {kIdReset, kButton, "&Reset", 174, 22, 50, 14, kShown | tab | ui::kButtonPush},
      {ui::kNoControlId, kStatic, "", 7, 50, 224, 1, kShown | ui::kStaticEtchedLine},
      {kIdLengthLabel, kStatic, "&Maximum length for paper size :", 14, 58, 210, 8, kShown},
      {kIdStandard, kButton, "Standard (356 mm)", 24, 72, 200, 10, kShown | tab | ui::kItemGroup | kAutoRadio},
      {kIdLong, kButton, "Long Document mode (1,000 mm)", 24, 86, 200, 10, kShown | kAutoRadio},
      {kIdLongest, kButton, "Long Document mode (3,000 mm)", 24, 100, 200, 10, kShown | kAutoRadio},
      {ui::kNoControlId, kStatic, "", 14, 120, 21, 20, kShown | ui::kStaticIcon},
      {kIdNotes, kEdit, "", 42, 120, 189, 79,
       kShown | tab | ui::kItemBorder | ui::kItemVScroll | ui::kEditMultiLine | ui::kEditReadOnly},
  };
  return t;
}

void RegisterIcon() {
  // A feed roller seen from its end on a sheet: a grey tyre round a dark
  // hub, above a white sheet edged in blue.
  constexpr int kSize = 32;
  ui::Image image;
  image.width = kSize;
  image.height = kSize;
  image.pixels.assign(kSize * kSize, 0x00C0C0C0);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      uint32_t& p = image.pixels[y * kSize + x];
      // The centre lies between pixels, at 15.5 and 12.5, so the wheel is symmetrical. Pixel (15,
      // 12) is about 0.7 away and falls in the hub; (5, 12) is about 10.5 away, just past the
      // limit, and falls in the dark rim.
      const double d = std::hypot(x - 15.5, y - 12.5);
      // The wheel ends at row 23 and the sheet begins at row 25, so the two never compete for a
      // pixel. Whatever neither covers keeps the grey fill.
      if (y >= 25 && y <= 28 && x >= 2 && x <= 29)
        p = (y == 25 || y == 28 || x == 2 || x == 29) ? 0x00A05020 : 0x00FFFFFF;
      else if (d <= 3.5)
        p = 0x00303030;
      else if (d <= 11.5)
        p = d > 10.5 ? 0x00202020 : 0x00707070;
    }
  }
  ui::RegisterImage(kIconImageName, std::move(image));
}

}  // namespace stiprop
