// The shading-sheet test's dialog on the emulated scanner, fed with
// calibration sheets (blank, as white as the reference strip, as wide as
// the path).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "Scanner/Scanner.h"
#include "devsim/operator.h"
#include "platform/folders.h"
#include "tests/scanner_fixture.h"
#include "test_support.h"
#include "ui/Resources.h"
#include "ui/ScanningDlg.h"
#include "ui/messagebox.h"
#include "ui/testing.h"

namespace scanning_dialog_test {

using ui::DialogScript;

// A connected scanner whose device feeds calibration sheets, the dialog's
// files going to a scratch current folder.
class OnTheDevice {
 public:
  explicit OnTheDevice(const std::string& name, const std::string& keys = "") {
    vxtest::WriteFile(platform::FolderPath(platform::Folder::Home) / "devices.conf",
                      std::string(sti::kDefaultInternalName) + " " + keys + "\n");
    ::setenv("VX_FEEDER", "generate:4:5:kinds=calibration", 1);
    folder_ = platform::FolderPath(platform::Folder::Temp) / name;
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
    devsim::PutInPath(devsim::PathObject::None);
    ui::ClearMessageBoxes();
    scanner_.LoadProfileOptions();
    connected_ = scanner_.AddDeviceAndConnect(tooltest::kStiName) == 1;
  }
  ~OnTheDevice() {
    scanner_.Close();
    ::unsetenv("VX_FEEDER");
    std::filesystem::current_path(previous_);
    devsim::PutInPath(devsim::PathObject::None);
    ui::ClearMessageBoxes();
  }
  bool connected_ = false;
  std::filesystem::path folder_, previous_;
  tooltest::RecordingScanner scanner_;
};

struct Bmp {
  uint32_t width = 0, height = 0, bits = 0;
  std::vector<uint8_t> rows;  // top line first
  uint8_t At(uint32_t x, uint32_t y) const { return rows[size_t{y} * width + x]; }
};

uint32_t Le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

// An 8-bit BMP of rows whose width is a multiple of 4.
Bmp ReadGreyBmp(const std::filesystem::path& path) {
  const std::string b = vxtest::ReadFile(path);
  Bmp bmp;
  if (b.size() < 54) return bmp;
  bmp.width = Le32(b, 18);
  bmp.height = Le32(b, 22);
  bmp.bits = uint32_t(uint8_t(b[28]));
  const size_t bits = Le32(b, 10);
  if (bmp.bits != 8 || bmp.width % 4 != 0 || b.size() < bits + size_t{bmp.width} * bmp.height) return bmp;
  bmp.rows.resize(size_t{bmp.width} * bmp.height);
  for (uint32_t y = 0; y < bmp.height; ++y)
    std::copy_n(b.data() + bits + size_t{bmp.height - 1 - y} * bmp.width, bmp.width,
                bmp.rows.begin() + long(size_t{y} * bmp.width));
  return bmp;
}

// Each column's mean over the middle third of the lines, where both
// sides read the sheet.
std::vector<double> ColumnMeans(const Bmp& bmp) {
  std::vector<double> means(bmp.width, 0);
  const uint32_t from = bmp.height / 3, to = 2 * bmp.height / 3;
  for (uint32_t y = from; y < to; ++y)
    for (uint32_t x = 0; x < bmp.width; ++x) means[x] += bmp.At(x, y);
  for (double& m : means) m /= (to - from);
  return means;
}

double MeanOf(const std::vector<double>& v, size_t from, size_t to) {
  return std::accumulate(v.begin() + long(from), v.begin() + long(to), 0.0) / double(to - from);
}

// Runs the dialog until its worker is done: it ends by itself, or stays
// with Close enabled after a failure, whose text (1264) the test then
// reports before closing it.
// The numbers of a text file, one a line.
std::vector<int64_t> Numbers(const std::string& name) {
  std::vector<int64_t> v;
  std::ifstream in(name);
  for (int64_t n = 0; in >> n;) v.push_back(n);
  return v;
}

intptr_t RunDialog(CScanningDlg& dialog) {
  return DialogScript::Run([&] { return static_cast<int32_t>(dialog.DoModal()); }, [](DialogScript& s) {
    const ui::WindowId w = s.WaitForWindowWith(kIdcScanningStatus, "shading-sheet test");
    const ui::WindowId close = DialogScript::Control(w, kIdcScanningClose);
    ASSERT_TRUE(vxtest::WaitUntil(
        [&] { return !ui::IsWindow(w) || ui::IsDialogEnding(w) || ui::IsWindowEnabled(close); }));
    if (!ui::IsWindow(w) || ui::IsDialogEnding(w)) return;
    ADD_FAILURE() << "the procedure failed: " << ui::GetWindowText(DialogScript::Control(w, kIdcScanningStatus));
    DialogScript::Click(close);
  });
}

// Fixed values and references, then white sheets two-sided in grey at
// 300 dpi: a BMP of both sides' full width, each side even within 4 % over
// its middle nine tenths. Without references the same scan is the light
// as the sensor sees it: a tenth and more weaker towards each side's ends.
TEST(ShadingSheet, ReferencesMakeWhiteSheetsEvenAndWithoutThemTheEndsFall) {
  OnTheDevice device("shading-44");
  ASSERT_TRUE(device.connected_);
  CScanningDlg varnel(device.scanner_);
  varnel.m_resolution = 300;
  varnel.m_gray = 1;
  varnel.m_procedure = kShadingVarnel;
  varnel.m_bmpPath = (device.folder_ / "varnel.bmp").string();
  EXPECT_EQ(RunDialog(varnel), ui::kIdOk);
  // The references as the engineer gets them.
  const std::string white = vxtest::ReadFile("whtie.txt");
  EXPECT_EQ(std::count(white.begin(), white.end(), '\n'), 2 * 2552);
  EXPECT_TRUE(std::filesystem::exists("black.txt"));

  const Bmp corrected = ReadGreyBmp(varnel.m_bmpPath);
  ASSERT_EQ(corrected.width, 5616u);
  ASSERT_GT(corrected.height, 1000u);
  const std::vector<double> even = ColumnMeans(corrected);
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    const size_t first = size_t(side) * 2808 + 2808 / 20, last = size_t(side) * 2808 + 2808 - 2808 / 20;
    const auto [least, most] = std::minmax_element(even.begin() + long(first), even.begin() + long(last));
    const double mean = MeanOf(even, first, last);
    EXPECT_GT(mean, 100);
    EXPECT_LE(*most - *least, 0.04 * mean) << *least << " .. " << *most;
  }

  CScanningDlg plain(device.scanner_);
  plain.m_resolution = 300;
  plain.m_gray = 1;
  plain.m_procedure = kShadingNoOption;
  plain.m_bmpPath = (device.folder_ / "plain.bmp").string();
  EXPECT_EQ(RunDialog(plain), ui::kIdOk);
  const Bmp raw = ReadGreyBmp(plain.m_bmpPath);
  ASSERT_EQ(raw.width, 5616u);
  const std::vector<double> falling = ColumnMeans(raw);
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    const size_t base = size_t(side) * 2808;
    const double middle = MeanOf(falling, base + 1304, base + 1504);
    EXPECT_LT(MeanOf(falling, base + 12, base + 60), 0.9 * middle);
    EXPECT_LT(MeanOf(falling, base + 2748, base + 2796), 0.9 * middle);
  }
}

// Scan with shading writes the references as "whtie.txt" and "black.txt";
// the one-sided grey save reads "white.txt" and "black.txt", so without a
// "white.txt" from elsewhere its image is as the sensor saw it, and with
// the engineer's copy of the white reference it is even.
TEST(ShadingSheet, TheOneSidedGreySaveTakesItsReferencesFromTheEngineersFiles) {
  OnTheDevice device("shading-11");
  ASSERT_TRUE(device.connected_);
  for (int tag : {23, 25, 27, 24, 26, 28}) device.scanner_.ApplyMessage(tag, 230);
  ui::ScriptMessageBoxAnswers({ui::Answer::Ok});
  CScanningDlg withShading(device.scanner_);
  withShading.m_resolution = 300;
  withShading.m_gray = 1;
  withShading.m_simplex = 1;
  withShading.m_procedure = kShadingScanWithShading;
  withShading.m_bmpPath = (device.folder_ / "uncorrected.bmp").string();
  std::vector<ui::MessageBoxRecord> boxes;
  const uint64_t watch = ui::WatchAnsweredBoxes([&boxes](const ui::MessageBoxRecord& box) { boxes.push_back(box); });
  EXPECT_EQ(RunDialog(withShading), ui::kIdOk);
  ui::StopWatchingBoxes(watch);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "remove shading sheet");
  EXPECT_EQ(boxes[0].caption, "remove shading sheet");
  ASSERT_TRUE(std::filesystem::exists("whtie.txt"));
  ASSERT_TRUE(std::filesystem::exists("black.txt"));
  EXPECT_FALSE(std::filesystem::exists("white.txt"));
  const Bmp uncorrected = ReadGreyBmp(withShading.m_bmpPath);
  ASSERT_EQ(uncorrected.width, 2808u);
  const std::vector<double> falling = ColumnMeans(uncorrected);
  EXPECT_LT(MeanOf(falling, 12, 60), 0.9 * MeanOf(falling, 1304, 1504));

  std::filesystem::copy_file("whtie.txt", "white.txt");
  CScanningDlg plain(device.scanner_);
  plain.m_resolution = 300;
  plain.m_gray = 1;
  plain.m_simplex = 1;
  plain.m_procedure = kShadingNoOption;
  plain.m_bmpPath = (device.folder_ / "corrected.bmp").string();
  EXPECT_EQ(RunDialog(plain), ui::kIdOk);
  const Bmp corrected = ReadGreyBmp(plain.m_bmpPath);
  ASSERT_EQ(corrected.width, 2808u);
  const std::vector<double> even = ColumnMeans(corrected);
  const auto [least, most] = std::minmax_element(even.begin() + 140, even.end() - 140);
  EXPECT_LE(*most - *least, 0.04 * MeanOf(even, 140, 2668)) << *least << " .. " << *most;
}

// A grey flag that is neither grey nor colour is said in 1264 and the scan
// goes on with the samples as they were, which the grey save refuses.
TEST(ShadingSheet, AnInvalidColourModeIsSaidAndTheSaveThenRefusesTheScan) {
  OnTheDevice device("shading-mode");
  ASSERT_TRUE(device.connected_);
  device.scanner_.samplesPerPixel = 3;
  CScanningDlg dialog(device.scanner_);
  dialog.m_resolution = 300;
  dialog.m_gray = 2;
  dialog.m_procedure = kShadingNoOption;
  dialog.m_bmpPath = (device.folder_ / "never.bmp").string();
  std::string status;
  DialogScript::Run([&] { return static_cast<int32_t>(dialog.DoModal()); }, [&](DialogScript& s) {
    const ui::WindowId w = s.WaitForWindowWith(kIdcScanningStatus, "shading-sheet test");
    const ui::WindowId close = DialogScript::Control(w, kIdcScanningClose);
    ASSERT_TRUE(vxtest::WaitUntil([&] { return ui::IsWindowEnabled(close); }));
    status = ui::GetWindowText(DialogScript::Control(w, kIdcScanningStatus));
    DialogScript::Click(close);
  });
  EXPECT_EQ(status, "invalid");
  EXPECT_FALSE(std::filesystem::exists(dialog.m_bmpPath));
}

// A device error shows its text in 1264 and leaves the dialog open with
// Close enabled; the dialog shows its parameters and passes the check.
TEST(ShadingSheet, ADeviceErrorStaysInTheDialogUntilClose) {
  OnTheDevice device("shading-error");
  ASSERT_TRUE(device.connected_);
  std::unique_ptr<sti::Device> peer = sti::Device::Create(sti::kDefaultInternalName);
  ASSERT_TRUE(peer);
  peer->Emulator().InjectFault(devsim::Fault::NotReady);
  CScanningDlg dialog(device.scanner_);
  dialog.m_resolution = 300;
  dialog.m_gray = 1;
  dialog.m_procedure = kShadingNoOption;
  dialog.m_bmpPath = (device.folder_ / "never.bmp").string();
  std::string caption, resolution, sides, colour, status;
  std::vector<std::string> problems;
  const int32_t result = DialogScript::Run([&] { return static_cast<int32_t>(dialog.DoModal()); },
                                           [&](DialogScript& s) {
                                             const ui::WindowId w = s.WaitForWindowWith(kIdcScanningStatus, "shading");
                                             const ui::WindowId close = DialogScript::Control(w, kIdcScanningClose);
                                             ASSERT_TRUE(vxtest::WaitUntil([&] { return ui::IsWindowEnabled(close); }));
                                             caption = ui::GetWindowText(w);
                                             resolution = ui::GetWindowText(DialogScript::Control(w, kIdcScanningResolution));
                                             sides = ui::GetWindowText(DialogScript::Control(w, kIdcScanningSides));
                                             colour = ui::GetWindowText(DialogScript::Control(w, kIdcScanningColor));
                                             status = ui::GetWindowText(DialogScript::Control(w, kIdcScanningStatus));
                                             problems = ui::CheckDialog(w);
                                             DialogScript::Click(close);
                                           });
  EXPECT_EQ(result, ui::kIdOk);
  EXPECT_EQ(caption, "Scanning...");
  EXPECT_EQ(resolution, "300");
  EXPECT_EQ(sides, "Duplex");
  EXPECT_EQ(colour, "Gray");
  EXPECT_FALSE(status.empty());
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_FALSE(std::filesystem::exists(dialog.m_bmpPath));
  peer->Emulator().ClearFault(devsim::Fault::NotReady);
}

// Only the data: the person puts the shading sheet in when asked and takes
// it out when asked; the five files, no scan after, the dialog ends by
// itself. The sheet in the path gets a little less light towards the ends
// than the strip, and the matched white is the white with the sheet.
TEST(ShadingSheet, OnlyTheDataLeavesFiveFilesMeasuredWithAndWithoutTheSheet) {
  OnTheDevice device("shading-22");
  ASSERT_TRUE(device.connected_);
  device.scanner_.xResolution = 300;
  device.scanner_.samplesPerPixel = 1;
  for (int tag : {23, 25, 27, 24, 26, 28}) device.scanner_.ApplyMessage(tag, 260);
  ui::ScriptMessageBoxAnswers({ui::Answer::Ok, ui::Answer::Ok});
  CScanningDlg dialog(device.scanner_);
  dialog.m_resolution = 300;
  dialog.m_gray = 1;
  dialog.m_procedure = kShadingOnlyGetData;
  dialog.m_bmpPath = (device.folder_ / "never.bmp").string();
  std::vector<ui::MessageBoxRecord> boxes;
  const uint64_t watch = ui::WatchAnsweredBoxes([&boxes](const ui::MessageBoxRecord& box) { boxes.push_back(box); });
  EXPECT_EQ(RunDialog(dialog), ui::kIdOk);
  ui::StopWatchingBoxes(watch);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "set front shade sheet");
  EXPECT_EQ(boxes[0].caption, "set front shade sheet");
  EXPECT_EQ(boxes[1].text, "remove shading Sheet");
  EXPECT_EQ(boxes[1].caption, "remove shading sheet");
  EXPECT_EQ(devsim::InPath(), devsim::PathObject::None);
  for (const char* name : {"temaeshiro.txt", "temaekuro.txt", "okushiro,txt", "okukuro.txt", "afterokushiro.txt"})
    EXPECT_TRUE(std::filesystem::exists(name)) << name;
  EXPECT_FALSE(std::filesystem::exists(dialog.m_bmpPath));
  EXPECT_FALSE(std::filesystem::exists("whtie.txt"));

  const CSumBuf& with = dialog.m_whiteWithSheet;
  const CSumBuf& dark = dialog.m_blackWithSheet;
  ASSERT_EQ(with.GetSize(), 2 * 2552);
  ASSERT_EQ(dialog.m_whiteAfterRemoval.GetSize(), 2 * 2552);
  // The matched white is the white with the sheet, but for the last
  // digit the truncation takes.
  const std::vector<int64_t> matched = Numbers("afterokushiro.txt"), withSheet = Numbers("temaeshiro.txt");
  ASSERT_EQ(matched.size(), withSheet.size());
  for (size_t i = 0; i < matched.size(); ++i) ASSERT_NEAR(matched[i], withSheet[i], 1) << i;
  // Light less dark, near the front's left end and in its middle, with the
  // sheet over without it (read back from the file written before the
  // matching).
  const std::vector<int64_t> without = Numbers("okushiro,txt");
  ASSERT_EQ(without.size(), size_t(2 * 2552));
  auto share = [&](int from, int to) {
    double a = 0, b = 0;
    for (int i = from; i < to; ++i) a += double(with[i]) - dark[i], b += double(without[size_t(i)]) - dark[i];
    return a / b;
  };
  EXPECT_NEAR(share(1176, 1376), 1.0, 0.012);
  EXPECT_LT(share(0, 20), share(1176, 1376) - 0.008);
}

}  // namespace scanning_dialog_test
