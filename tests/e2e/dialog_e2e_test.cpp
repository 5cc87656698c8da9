// isisscan opens the driver's dialogs as an application does: a picture
// of the settings dialog or of a named one on the offscreen platform, in
// which each control of the dialog's resource shows where the resource
// puts it; the settings dialog taken as it opens when nobody can answer
// it; and the refusals of what cannot be shown.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e_paths.h"
#include "page_compare.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "test_support.h"
#include "ui/dialog_template.h"

namespace dialog_e2e_test {

namespace fs = std::filesystem;

const std::string kIsisscan = std::string(VX_STAGE_DIR) + "/bin/isisscan";
const std::string kDriver =
    std::string(VX_STAGE_DIR) + "/ProgramFiles/Torvi Electronics/VX2200A/VX2200A.pxn";
// The test frame keeps its own windows headless; a picture needs the
// toolkit, on its offscreen platform.
const std::string kWithWindows = "env -u VX_UI QT_QPA_PLATFORM=offscreen ";

struct Outcome {
  int status = -1;
  std::string out;  // standard output and error
};

Outcome Isisscan(const std::string& environment, const std::string& arguments) {
  Outcome r;
  r.status = vxtest::RunCommand(environment + "'" + kIsisscan + "' " + arguments + " 2>&1", &r.out);
  return r;
}

// The driver module's own resources, read through its export as a
// resource viewer reads a library's: the truth a picture is held to.
class DriverResources {
 public:
  DriverResources() {
    module_ = dlopen(kDriver.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module_) find_ = reinterpret_cast<FindProc>(dlsym(module_, "VxFindDialogResource"));
  }
  // The module stays loaded to the end of the process: its unload would
  // run the driver's own ends in a program that never started it.
  DriverResources(const DriverResources&) = delete;
  DriverResources& operator=(const DriverResources&) = delete;
  const ui::DialogTemplate* Find(const std::string& name) const {
    return find_ ? find_(name.c_str()) : nullptr;
  }

 private:
  using FindProc = const ui::DialogTemplate* (*)(const char*);
  void* module_ = nullptr;
  FindProc find_ = nullptr;
};

// A picture as marks on the dialog's face: a pixel is ink when it stands
// apart from the face, the colour most of the picture has.
class Ink {
 public:
  explicit Ink(const e2e::Image& picture) : width_(picture.width), height_(picture.height) {
    std::map<uint32_t, size_t> counts;
    for (uint32_t y = 0; y < height_; ++y)
      for (uint32_t x = 0; x < width_; ++x) ++counts[Colour(picture, x, y)];
    const uint32_t face =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
          return a.second < b.second;
        })->first;
    // Counts of ink pixels above and left of each point, so that any
    // rectangle's count is four look-ups.
    sums_.assign(static_cast<size_t>(width_ + 1) * (height_ + 1), 0);
    for (uint32_t y = 0; y < height_; ++y)
      for (uint32_t x = 0; x < width_; ++x) {
        const uint32_t c = Colour(picture, x, y);
        int apart = 0;
        for (int shift = 0; shift < 24; shift += 8)
          apart = std::max(apart, std::abs(static_cast<int>((c >> shift) & 0xFF) -
                                           static_cast<int>((face >> shift) & 0xFF)));
        Sum(x + 1, y + 1) = (apart > kApart ? 1 : 0) + Sum(x, y + 1) + Sum(x + 1, y) - Sum(x, y);
      }
  }
  // Ink pixels inside [left, right) x [top, bottom), clipped to the picture.
  uint32_t In(int left, int top, int right, int bottom) const {
    const auto cx = [this](int v) { return static_cast<uint32_t>(std::clamp(v, 0, int(width_))); };
    const auto cy = [this](int v) { return static_cast<uint32_t>(std::clamp(v, 0, int(height_))); };
    const uint32_t l = cx(left), r = cx(right), t = cy(top), b = cy(bottom);
    if (l >= r || t >= b) return 0;
    return Sum(r, b) - Sum(l, b) - Sum(r, t) + Sum(l, t);
  }
  uint32_t Total() const { return Sum(width_, height_); }

 private:
  static constexpr int kApart = 40;
  static uint32_t Colour(const e2e::Image& p, uint32_t x, uint32_t y) {
    if (p.channels == 1) return p.At(x, y, 0) * 0x010101u;
    return uint32_t{p.At(x, y, 0)} << 16 | uint32_t{p.At(x, y, 1)} << 8 | p.At(x, y, 2);
  }
  uint32_t& Sum(uint32_t x, uint32_t y) { return sums_[static_cast<size_t>(y) * (width_ + 1) + x]; }
  uint32_t Sum(uint32_t x, uint32_t y) const {
    return sums_[static_cast<size_t>(y) * (width_ + 1) + x];
  }
  uint32_t width_, height_;
  std::vector<uint32_t> sums_;
};

// Controls whose start may leave them hidden or empty: the About box's
// version line (without its file) and its free texts, the Area button
// (unless the request asks for it), a tag's value shown as text.
const std::set<int> kMayBeHidden = {1243};

// Whether a control of the resource draws something a person sees: a
// text, a frame, a field or a button. Free texts with nothing in them,
// timers and a tag's bare value (which may be empty) draw nothing sure.
bool DrawsInk(const ui::DialogItem& item) {
  if (!(item.style & ui::kItemVisible) || item.className == "SDKTimer") return false;
  if (kMayBeHidden.count(item.id)) return false;
  if (item.className == "STATIC") {
    const uint32_t type = item.style & ui::kStaticTypeMask;
    if (type == ui::kStaticBitmap || type == ui::kStaticIcon) return true;
    return type == ui::kStaticEtchedLine || !item.text.empty();
  }
  // An SDK static draws a caption only in its "tag?caption" form.
  if (item.className == "SDKStatic") return item.text.find('?') != std::string::npos;
  return true;
}

// The controls of `dialog` that draw ink, each found inked in the picture
// at (dx, dy) plus its place in the resource; answers how many were.
size_t InkedAt(const Ink& ink, const ui::DialogTemplate& dialog, int dx, int dy,
               std::vector<std::string>* missing = nullptr) {
  size_t found = 0;
  for (const ui::DialogItem& item : dialog.items) {
    if (!DrawsInk(item)) continue;
    const ui::Rect r = ui::DialogUnitsToPixels({item.x, item.y, item.x + item.cx, item.y + item.cy});
    if (ink.In(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy) >= 3) {
      ++found;
    } else if (missing) {
      missing->push_back(std::to_string(item.id) + " " + item.className + " \"" + item.text + "\"");
    }
  }
  return found;
}

size_t InkingControls(const ui::DialogTemplate& dialog) {
  return static_cast<size_t>(std::count_if(dialog.items.begin(), dialog.items.end(), DrawsInk));
}

e2e::Image LoadPicture(const fs::path& file) {
  e2e::Image picture;
  std::string error;
  EXPECT_TRUE(e2e::LoadPng(file, &picture, &error)) << error;
  return picture;
}

// The module's resources, loaded once for the program.
const DriverResources& Resources() {
  static const DriverResources* const resources = new DriverResources;
  return *resources;
}

class DialogE2e : public ::testing::Test {
 protected:
  const DriverResources& resources = Resources();
};

// A named dialog alone: the picture is the dialog's own size, and every
// control that draws shows ink where the resource puts it.
class NamedDialogPicture : public DialogE2e, public ::testing::WithParamInterface<const char*> {};

TEST_P(NamedDialogPicture, ShowsEachControlWhereItsResourcePutsIt) {
  const std::string name = GetParam();
  const ui::DialogTemplate* dialog = resources.Find(name);
  ASSERT_NE(dialog, nullptr) << name;
  const fs::path file = platform::VxHome() / (name + ".png");
  const Outcome r = Isisscan(kWithWindows, "--dialog " + name + " --screenshot '" + file.string() + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Dialog saved to " + file.string()), std::string::npos) << r.out;

  const e2e::Image picture = LoadPicture(file);
  EXPECT_EQ(picture.width, static_cast<uint32_t>(ui::DialogUnitsToPixelsX(dialog->cx)));
  EXPECT_EQ(picture.height, static_cast<uint32_t>(ui::DialogUnitsToPixelsY(dialog->cy)));
  const Ink ink(picture);
  std::vector<std::string> missing;
  EXPECT_EQ(InkedAt(ink, *dialog, 0, 0, &missing), InkingControls(*dialog));
  for (const std::string& m : missing) ADD_FAILURE() << name << ": nothing drawn for control " << m;
}

INSTANTIATE_TEST_SUITE_P(Driver, NamedDialogPicture,
                         ::testing::Values("ABOUTDIALOG", "PAGESIZEDIALOG", "FILTERDIALOGEX"),
                         [](const auto& info) { return std::string(info.param); });

// The settings dialog as an application asks for it: the tabbed sheet,
// larger than its first page, with the first page's controls shown in
// their resource's arrangement inside it.
TEST_F(DialogE2e, TheSettingsDialogIsPicturedWithItsFirstPageAndCancelled) {
  const ui::DialogTemplate* page = resources.Find("TAB_BASIC_SETTING");
  ASSERT_NE(page, nullptr);
  const fs::path file = platform::VxHome() / "settings.png";
  const Outcome r = Isisscan(kWithWindows, "--dialog --screenshot '" + file.string() + "' --get XResolution");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Dialog saved to " + file.string()), std::string::npos) << r.out;
  // Cancelled after the picture: the settings are the driver's defaults.
  EXPECT_NE(r.out.find("XResolution (282) = 300"), std::string::npos) << r.out;

  const e2e::Image picture = LoadPicture(file);
  const int pageWidth = ui::DialogUnitsToPixelsX(page->cx), pageHeight = ui::DialogUnitsToPixelsY(page->cy);
  ASSERT_GT(picture.width, static_cast<uint32_t>(pageWidth));
  ASSERT_GT(picture.height, static_cast<uint32_t>(pageHeight));
  // The page sits inside the tab control: find where its controls line up.
  const Ink ink(picture);
  size_t best = 0;
  int bestX = 0, bestY = 0;
  for (int dy = 0; dy + pageHeight <= static_cast<int>(picture.height); ++dy)
    for (int dx = 0; dx + pageWidth <= static_cast<int>(picture.width); ++dx)
      if (const size_t n = InkedAt(ink, *page, dx, dy); n > best) {
        best = n;
        bestX = dx;
        bestY = dy;
      }
  std::vector<std::string> missing;
  EXPECT_EQ(InkedAt(ink, *page, bestX, bestY, &missing), InkingControls(*page))
      << "the page at " << bestX << "," << bestY;
  for (const std::string& m : missing) ADD_FAILURE() << "nothing drawn for control " << m;
  // Below the page: the sheet's own buttons (OK, Cancel, Help, Default).
  EXPECT_GT(ink.In(0, bestY + pageHeight, static_cast<int>(picture.width), static_cast<int>(picture.height)),
            200u);
}

// A script acts as the person in the settings dialog: it waits for it,
// takes a shot and presses Escape; every window is pictured once as it
// shows, the shot after it, and the run passes though the dialog was
// cancelled.
TEST_F(DialogE2e, AScriptTakesAShotOfTheSettingsDialogAndPressesEscape) {
  const fs::path script = platform::VxHome() / "settings.script";
  const fs::path shots = platform::VxHome() / "shots";
  vxtest::WriteFile(script,
                    "# the settings dialog as it opens\n"
                    "wait Properties for VX2200A\n"
                    "expect 1 OK\n"
                    "shot settings\n"
                    "key Escape\n");
  const Outcome r = Isisscan(kWithWindows, "--dialog --script '" + script.string() + "' --screenshots '" +
                                               shots.string() + "' --get XResolution");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Dialog cancelled"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("XResolution (282) = 300"), std::string::npos) << r.out;
  const e2e::Image window = LoadPicture(shots / "01-Properties_for_VX2200A.png");
  const e2e::Image shot = LoadPicture(shots / "02-settings.png");
  EXPECT_GT(shot.width, 200u);
  EXPECT_EQ(shot.width, window.width);
  EXPECT_EQ(shot.height, window.height);
}

// The two "Setting..." buttons open the automatic-colour and the
// blank-page settings: each is enabled while its setting applies (the mode
// finds colour pages, the scanning side skips blank pages), and greyed
// otherwise. The scan options given without --scan reach the dialog.
TEST_F(DialogE2e, TheSettingButtonsAreEnabledWhileTheirSettingsApply) {
  const fs::path script = platform::VxHome() / "buttons.script";
  const struct {
    const char* options;
    const char* state;
  } cases[] = {{"", "disabled"}, {"--mode auto --skip-blank", "enabled"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    vxtest::WriteFile(script, std::string("wait Properties for VX2200A\n") + c.state + " 1251\n" + c.state +
                                  " 1245\nkey Escape\n");
    const Outcome r = Isisscan(kWithWindows, std::string(c.options) + " --dialog --script '" + script.string() +
                                                 "' --get BitsPerSample");
    EXPECT_EQ(r.status, 0) << r.out;
  }
}

// With the standard dialog asked for in the settings file, the settings
// request shows the kit's dialog over the standard tags: a script sees it
// by its caption and accepts it.
TEST_F(DialogE2e, TheStandardDialogIsTheKitsWhenTheSettingsFileAsksForIt) {
  platform::profile::WriteString("setscan.ini", "Scanner", "UseStandardISISUI", "1");
  const fs::path script = platform::VxHome() / "standard.script";
  vxtest::WriteFile(script,
                    "wait Scanner Settings\n"
                    "expect 1 OK\n"
                    "expect 1109 &Default\n"
                    "key Enter\n");
  const Outcome r = Isisscan(kWithWindows, "--dialog --script '" + script.string() + "' --get XResolution");
  platform::profile::WriteString("setscan.ini", "Scanner", "UseStandardISISUI", std::nullopt);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Dialog accepted"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("XResolution (282) = 300"), std::string::npos) << r.out;
}

// A line naming a control the dialog lacks fails the run with its
// number; the dialog is cancelled, so that the program ends.
TEST_F(DialogE2e, AScriptLineNamingAMissingControlFailsWithItsNumber) {
  const fs::path script = platform::VxHome() / "missing.script";
  vxtest::WriteFile(script, "wait Properties for VX2200A\n\nclick 4242\nkey Enter\n");
  const Outcome r = Isisscan(kWithWindows, "--dialog --script '" + script.string() + "'");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("isisscan: script " + script.string() +
                       ", line 3: the window \"Properties for VX2200A\" has no control 4242"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Dialog cancelled"), std::string::npos) << r.out;
}

TEST_F(DialogE2e, WithoutADisplayTheDialogIsAcceptedAsItOpens) {
  const Outcome r = Isisscan("VX_UI=headless ", "--dialog --get XResolution");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Dialog accepted"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("XResolution (282) = 300"), std::string::npos) << r.out;
}

// What cannot be shown ends with its status and reason, and leaves no
// picture behind.
TEST_F(DialogE2e, WhatCannotBeShownIsRefused) {
  const fs::path file = platform::VxHome() / "x.png";
  const std::string picture = " --screenshot '" + file.string() + "'";
  struct Case {
    std::string environment, arguments;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {"VX_UI=headless ", "--dialog NOSUCHDIALOG", 1, "the dialog was not shown"},
      {kWithWindows, "--dialog NOSUCHDIALOG" + picture, 1, "the dialog was not shown"},
      {"", picture, 2, "--screenshot needs --dialog"},
      {"VX_UI=headless ", "--dialog" + picture, 1, "VX_UI=headless asks for none"},
      {"", "--script x.script", 2, "--script needs --dialog"},
      {"", "--dialog --screenshots x", 2, "--screenshots needs --script"},
      {"", "--dialog --script x.script" + picture, 2, "--screenshot and --script do not go together"},
      {kWithWindows, "--dialog --script '" + file.string() + "'", 1, "cannot be read"},
      // Shown on the offscreen platform for a person, the dialog would wait
      // for a click nobody can make (the time-out only ends a program that
      // waits all the same).
      {"timeout 120 " + kWithWindows, "--dialog", 2,
       "isisscan: --dialog on the offscreen platform (QT_QPA_PLATFORM=offscreen) shows the dialog "
       "to nobody, so nobody can answer it; add --screenshot FILE for its picture or --script "
       "FILE to answer it, or run it with a display"},
      {"timeout 120 " + kWithWindows, "--dialog ABOUTDIALOG", 2, "shows the dialog to nobody"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment + c.arguments);
    const Outcome r = Isisscan(c.environment, c.arguments);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(file));
  }
}

}  // namespace dialog_e2e_test
