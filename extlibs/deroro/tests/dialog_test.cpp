// deroro's settings dialog as a person sees it, shown by the window
// toolkit on its offscreen platform: it shows the record it is given,
// takes clicks and typing, writes the record back with a type list of its
// own on OK and leaves it alone on Cancel; its pictures go to PNG files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "page.h"
#include "platform/folders.h"
#include "ui/gui.h"
#include "ui/input.h"
#include "ui/window.h"

namespace derorotest {
namespace {

namespace fs = std::filesystem;
constexpr auto kWait = std::chrono::seconds(30);

// The dialog's controls.
enum : int {
  kEnable = 100,
  kEan8 = 101, kEan13 = 102, kCode39 = 103, k2of5 = 104, kCodabar = 105, kUpcE = 106, kCode128 = 107,
  kUpcA = 108, kAddon2 = 109, kAddon5 = 110,
  kCode39FullAscii = 120, kCode39Verify = 121, kCode39OutputCheck = 122, kCode39StartStop = 123,
  kCodabarVerify = 126, kCodabarOutputCheck = 127, kCodabarStartStop = 128, kCodabarMethod = 130,
  kUpcEOutputCheck = 133, kUpcEOutputHeader = 134, kEanAddon = 136, kUpcAddon = 138,
  kOrientation = 141, kCount = 143, kArea = 144, kLeft = 146, kTop = 148, kRight = 150, kBottom = 152,
  kAutoFront = 153, kAutoBack = 154, kHelp = 9, kOk = 1, kCancel = 2,
};

class Toolkit : public testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(ui::StartGui()); }
  void TearDown() override { ui::StopGui(); }
};
[[maybe_unused]] testing::Environment* const kToolkit = testing::AddGlobalTestEnvironment(new Toolkit);

// The caller's language: "Barcode Settings" has a translation.
int Translate(const char* english, char* buffer, int size, const void*) {
  const std::string text = std::strcmp(english, "Barcode Settings") == 0 ? "Strichcodes" : english;
  if (!buffer) return int(text.size()) + 1;
  const size_t n = std::min(text.size(), size_t(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return int(text.size());
}

std::vector<std::pair<ui::WindowId, const void*>> g_helped;
int Help(ui::WindowId window, const void* context) {
  g_helped.emplace_back(window, context);
  return 0;
}

const int kContext = 17;

// Code 39 verified with its check digit shown and full ASCII; Codabar
// verified by 7DR with start and stop; UPC-E with its number system and
// the add-on automatic. At most 2 codes, an area of 10, 20 to 100, 150 mm
// not used, the front read by itself.
struct Record {
  std::vector<BarcodeTypeEntry> entries = {
      {kDerOroTypeCode39, kBarOptVerifyCheck | kBarOptOutputCheck | kBarOptFullAscii, 0},
      {kDerOroTypeCodabar, kBarOptVerifyCheck | kBarOptOutputStartStop, kBarCodabar7DR},
      {kDerOroTypeUpcE, kBarOptAddonAuto | kBarOptOutputHeader, 0}};
  BarcodeDialogParams p{};

  explicit Record(int orientationFixed = 1) {
    p.size = sizeof(BarcodeDialogParams);
    p.translate = &Translate;
    p.help = &Help;
    p.faceName = "MS Sans Serif";
    p.pointSize = 8;
    p.helpContext = &kContext;
    p.barcodeEnable = 1;
    BarcodeRequestBlock& r = p.request;
    r.size = sizeof(BarcodeRequestBlock);
    r.flags = kBarRequestAlways;
    r.maxCount = 2;
    r.typeCount = int32_t(entries.size());
    r.types = entries.data();
    r.left = 10, r.top = 20, r.right = 100, r.bottom = 150;
    r.orientation = kBarOrientHorizontal;
    p.autoReadFront = 1;
    p.autoReadBack = 0;
    p.maxSearchCount = 4;
    p.maxSearchXEnd = 215;
    p.maxSearchYEnd = 297;
    p.orientationFixed = orientationFixed;
  }
};

std::set<ui::WindowId> ShownNow() {
  std::set<ui::WindowId> shown;
  for (ui::WindowId w : ui::TopLevelWindows())
    if (ui::IsShown(w)) shown.insert(w);
  return shown;
}

ui::WindowId Shown(const std::set<ui::WindowId>& besides) {
  const auto end = std::chrono::steady_clock::now() + kWait;
  while (std::chrono::steady_clock::now() < end) {
    for (ui::WindowId w : ui::WindowOrder())
      if (ui::IsShown(w) && !besides.count(w)) return w;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return 0;
}

struct CloseWhenDone {
  ui::WindowId window;
  ~CloseWhenDone() {
    if (ui::IsWindow(window)) ui::CloseByUser(window);
  }
};

class Dialog : public testing::Test {
 protected:
  // Opens the dialog on a thread of its own, as the driver's settings do.
  ui::WindowId Open(Record& record) {
    const std::set<ui::WindowId> before = ShownNow();
    answer_ = std::async(std::launch::async, [&record] { return Lib().dialog(&record.p); });
    return Shown(before);
  }
  int Answer() { return answer_.wait_for(kWait) == std::future_status::ready ? answer_.get() : -99999; }
  static int Check(ui::WindowId w, int id) { return ui::GetCheck(ui::GetDlgItem(w, id)); }
  static bool Enabled(ui::WindowId w, int id) { return ui::IsWindowEnabled(ui::GetDlgItem(w, id)); }
  static void Picture(ui::WindowId w, const std::string& name) {
    const fs::path file = platform::VxHome() / (name + ".png");
    ASSERT_TRUE(ui::SaveWindowImage(w, file.string()));
    std::ifstream in(file, std::ios::binary);
    char signature[8] = {};
    in.read(signature, sizeof signature);
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    const ui::Image image = ui::GrabWindow(w);
    EXPECT_EQ(image.width, ui::GetWindowRect(w)->Width());
  }

  std::future<int> answer_;
};

// It shows what the record says, and Cancel leaves the record as it was.
TEST_F(Dialog, ShowsTheRecordAndCancelLeavesIt) {
  Record record;
  const BarcodeDialogParams before = record.p;
  const ui::WindowId w = Open(record);
  ASSERT_NE(w, 0u);
  const CloseWhenDone closing{w};
  EXPECT_EQ(ui::GetWindowText(w), "Strichcodes");
  EXPECT_EQ(Check(w, kEnable), 1);
  for (int id : {kEan8, kEan13, k2of5, kCode128, kUpcA, kAddon2, kAddon5}) EXPECT_EQ(Check(w, id), 0) << id;
  for (int id : {kCode39, kCodabar, kUpcE}) EXPECT_EQ(Check(w, id), 1) << id;
  EXPECT_EQ(Check(w, kCode39FullAscii), 1);
  EXPECT_EQ(Check(w, kCode39Verify), 1);
  EXPECT_EQ(Check(w, kCode39OutputCheck), 1);
  EXPECT_EQ(Check(w, kCode39StartStop), 0);
  EXPECT_EQ(Check(w, kCodabarVerify), 1);
  EXPECT_EQ(Check(w, kCodabarOutputCheck), 0);
  EXPECT_EQ(Check(w, kCodabarStartStop), 1);
  EXPECT_EQ(ui::GetCurSel(ui::GetDlgItem(w, kCodabarMethod)), 1) << "7DR";
  EXPECT_EQ(Check(w, kUpcEOutputCheck), 0);
  EXPECT_EQ(Check(w, kUpcEOutputHeader), 1);
  EXPECT_EQ(ui::GetCurSel(ui::GetDlgItem(w, kUpcAddon)), 2) << "automatic";
  EXPECT_FALSE(Enabled(w, kEanAddon)) << "no EAN type chosen";
  EXPECT_TRUE(Enabled(w, kUpcAddon));
  EXPECT_FALSE(Enabled(w, kOrientation)) << "the orientation is fixed";
  EXPECT_EQ(ui::GetItems(ui::GetDlgItem(w, kCount)), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(ui::GetCurSel(ui::GetDlgItem(w, kCount)), 1);
  EXPECT_EQ(Check(w, kArea), 0);
  EXPECT_FALSE(Enabled(w, kLeft));
  EXPECT_EQ(ui::GetDlgItemText(w, kLeft), "10");
  EXPECT_EQ(ui::GetDlgItemText(w, kBottom), "150");
  EXPECT_EQ(Check(w, kAutoFront), 1);
  EXPECT_EQ(Check(w, kAutoBack), 0);
  Picture(w, "DERORO-BARCODE-SETTINGS");

  // Changes made and then cancelled reach nothing.
  ASSERT_TRUE(ui::Click(ui::GetDlgItem(w, kCode128)));
  ASSERT_TRUE(ui::Click(ui::GetDlgItem(w, kEnable)));
  EXPECT_FALSE(Enabled(w, kCode128)) << "types wait while reading is off";
  ASSERT_TRUE(ui::Click(ui::GetDlgItem(w, kCancel)));
  EXPECT_EQ(Answer(), kDerOroCancelled);
  EXPECT_EQ(std::memcmp(&record.p, &before, sizeof before), 0);
}

// OK writes what the controls hold: the chosen types in the library's
// order with their options, the count, the area as typed (an edge out of
// range keeps its value); the type list is the library's until given back.
TEST_F(Dialog, OkWritesTheRecordBackWithTheLibrarysTypeList) {
  Record record;
  const ui::WindowId w = Open(record);
  ASSERT_NE(w, 0u);
  const CloseWhenDone closing{w};
  ASSERT_TRUE(ui::Click(ui::GetDlgItem(w, kCode39)));
  EXPECT_FALSE(Enabled(w, kCode39Verify)) << "Code 39's options wait while it is off";
  ASSERT_TRUE(ui::Click(ui::GetDlgItem(w, kCode128)));
  ASSERT_TRUE(ui::Click(ui::GetDlgItem(w, kEan13)));
  ASSERT_TRUE(Enabled(w, kEanAddon));
  ASSERT_TRUE(ui::SelectItem(ui::GetDlgItem(w, kEanAddon), 1));
  ASSERT_TRUE(ui::Click(ui::GetDlgItem(w, kCodabarOutputCheck)));
  ASSERT_TRUE(ui::SelectItem(ui::GetDlgItem(w, kCodabarMethod), 0));
  ASSERT_TRUE(ui::SelectItem(ui::GetDlgItem(w, kCount), 3));
  ASSERT_TRUE(ui::Click(ui::GetDlgItem(w, kArea)));
  ASSERT_TRUE(Enabled(w, kLeft));
  ASSERT_TRUE(ui::TypeText(ui::GetDlgItem(w, kLeft), "5"));
  ASSERT_TRUE(ui::TypeText(ui::GetDlgItem(w, kTop), "7"));
  ASSERT_TRUE(ui::TypeText(ui::GetDlgItem(w, kRight), "200"));
  ASSERT_TRUE(ui::TypeText(ui::GetDlgItem(w, kBottom), "999"));
  ASSERT_TRUE(ui::Click(ui::GetDlgItem(w, kAutoBack)));
  Picture(w, "DERORO-BARCODE-SETTINGS-changed");
  ASSERT_TRUE(ui::Click(ui::GetDlgItem(w, kOk)));
  ASSERT_EQ(Answer(), kDerOroOk);

  const BarcodeDialogParams& p = record.p;
  EXPECT_EQ(p.barcodeEnable, 1);
  EXPECT_EQ(p.autoReadFront, 1);
  EXPECT_EQ(p.autoReadBack, 1);
  const BarcodeRequestBlock& r = p.request;
  EXPECT_EQ(r.size, sizeof(BarcodeRequestBlock));
  EXPECT_EQ(r.flags, kBarRequestAlways | kBarRequestArea);
  EXPECT_EQ(r.maxCount, 4);
  EXPECT_EQ(r.orientation, kBarOrientHorizontal);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.top, 7);
  EXPECT_EQ(r.right, 200);
  EXPECT_EQ(r.bottom, 150);
  ASSERT_NE(r.types, record.entries.data());
  ASSERT_EQ(r.typeCount, 4);
  struct Want {
    int32_t type, flags, extra;
  };
  const Want want[] = {{kDerOroTypeEan13, kBarOptAddon2 | kBarOptAddon5, 0},
                       {kDerOroTypeCodabar, kBarOptVerifyCheck | kBarOptOutputCheck | kBarOptOutputStartStop,
                        kBarCodabarModulus16},
                       {kDerOroTypeUpcE, kBarOptAddonAuto | kBarOptOutputHeader, 0},
                       {kDerOroTypeCode128, 0, 0}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.types[i].type, want[i].type);
    EXPECT_EQ(r.types[i].flags, want[i].flags);
    EXPECT_EQ(r.types[i].extra, want[i].extra);
  }
  EXPECT_EQ(Lib().releaseTypes(record.entries.data()), kDerOroBadRecord) << "the caller's own array";
  EXPECT_EQ(Lib().releaseTypes(r.types), kDerOroOk);
  EXPECT_EQ(Lib().releaseTypes(r.types), kDerOroBadRecord) << "given back already";
  EXPECT_EQ(Lib().releaseTypes(nullptr), kDerOroOk);
}

// Help goes to the caller's help with the dialog and its context; an
// orientation that is not fixed can be chosen; closing the window cancels.
TEST_F(Dialog, HelpsChoosesTheOrientationAndClosingCancels) {
  Record record(0);
  ui::WindowId w = Open(record);
  ASSERT_NE(w, 0u);
  {
    const CloseWhenDone closing{w};
    g_helped.clear();
    ASSERT_TRUE(ui::Click(ui::GetDlgItem(w, kHelp)));
    ASSERT_EQ(g_helped.size(), 1u);
    EXPECT_EQ(g_helped[0].first, w);
    EXPECT_EQ(g_helped[0].second, &kContext);
    ASSERT_TRUE(Enabled(w, kOrientation));
    EXPECT_EQ(ui::GetItems(ui::GetDlgItem(w, kOrientation)),
              (std::vector<std::string>{"0 degrees", "90 degrees", "Both orientations"}));
    ASSERT_TRUE(ui::SelectItem(ui::GetDlgItem(w, kOrientation), 2));
    ASSERT_TRUE(ui::Click(ui::GetDlgItem(w, kOk)));
    ASSERT_EQ(Answer(), kDerOroOk);
  }
  EXPECT_EQ(record.p.request.orientation, kBarOrientHorizontal | kBarOrientVertical);
  EXPECT_EQ(Lib().releaseTypes(record.p.request.types), kDerOroOk);

  Record again;
  w = Open(again);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(ui::CloseByUser(w));
  EXPECT_EQ(Answer(), kDerOroCancelled);
  EXPECT_EQ(again.p.request.types, again.entries.data());
}

// Enter and Escape, pressed wherever the focus is, are OK and Cancel.
TEST_F(Dialog, EnterIsOkAndEscapeCancel) {
  Record record(0);
  ui::WindowId w = Open(record);
  ASSERT_NE(w, 0u);
  {
    const CloseWhenDone closing{w};
    ASSERT_TRUE(ui::SelectItem(ui::GetDlgItem(w, kOrientation), 2));
    ASSERT_TRUE(ui::PressKey(w, {ui::kKeyReturn, 0}));
    ASSERT_EQ(Answer(), kDerOroOk);
  }
  EXPECT_EQ(record.p.request.orientation, kBarOrientHorizontal | kBarOrientVertical);
  EXPECT_EQ(Lib().releaseTypes(record.p.request.types), kDerOroOk);

  Record again;
  w = Open(again);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(ui::SetFocus(ui::GetDlgItem(w, kLeft)));
  ASSERT_TRUE(ui::PressKey(w, {ui::kKeyEscape, 0}));
  EXPECT_EQ(Answer(), kDerOroCancelled);
  EXPECT_EQ(again.p.request.types, again.entries.data());
}

// Records that do not add up are refused before any window opens.
TEST_F(Dialog, RefusesBadRecords) {
  EXPECT_EQ(Lib().dialog(nullptr), kDerOroBadRecord);
  struct Case {
    const char* name;
    void (*spoil)(BarcodeDialogParams&);
  };
  const Case cases[] = {
      {"record size", [](BarcodeDialogParams& p) { p.size = 108; }},
      {"request size", [](BarcodeDialogParams& p) { p.request.size = 48; }},
      {"negative type count", [](BarcodeDialogParams& p) { p.request.typeCount = -1; }},
      {"huge type count", [](BarcodeDialogParams& p) { p.request.typeCount = 1 << 20; }},
      {"no type array", [](BarcodeDialogParams& p) { p.request.types = nullptr; }},
  };
  const std::set<ui::WindowId> before = ShownNow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record record;
    c.spoil(record.p);
    EXPECT_EQ(Lib().dialog(&record.p), kDerOroBadRecord);
  }
  EXPECT_EQ(ShownNow(), before);
  // A record whose inner block leaves its size word 0 is taken.
  Record zero;
  zero.p.request.size = 0;
  const ui::WindowId w = Open(zero);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(ui::Click(ui::GetDlgItem(w, kCancel)));
  EXPECT_EQ(Answer(), kDerOroCancelled);
}

}  // namespace
}  // namespace derorotest
