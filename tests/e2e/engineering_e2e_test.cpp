// The service tool's configuration and engineering dialogs run as an
// engineer runs them, a script in the engineer's place: a configuration
// item written in one run and read back in the next; from "Hollen Setting"
// the sensor adjustments, the raw test scan to a TIFF file, the
// shading-sheet test scans of white sheets and the connection check of a
// sensor with a dead channel.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "e2e_paths.h"
#include "platform/folders.h"
#include "service_tool_run.h"
#include "test_support.h"

namespace engineering_e2e_test {

namespace fs = std::filesystem;
using e2etool::Rot13;
using e2etool::Outcome;
using e2etool::ShotTaken;

const std::string kTool = std::string(VX_STAGE_DIR) + "/bin/2200Tool";
const std::string kEnvironment = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u VX_UI VX_DELAY_SCALE=0.05 ";

const std::string kAdministrator = Rot13("QNAHS");

std::string Login() { return "wait Password\ntype 1019 " + kAdministrator + "\nclick 1\nwait 2200Tool\n"; }

// The tool in a scratch folder of its own (the scans leave their text and
// bitmap files in the current folder), with `environment` before it.
Outcome RunTool(const std::string& script, const fs::path& shots, const std::string& environment = "") {
  const fs::path file = platform::VxHome() / "engineering.script";
  vxtest::WriteFile(file, script);
  const fs::path folder = platform::VxHome() / "work";
  fs::create_directories(folder);
  Outcome r;
  r.status = vxtest::RunCommand("cd '" + folder.string() + "' && " + kEnvironment + environment + " '" + kTool +
                                    "' --script '" + file.string() + "' --screenshots '" + shots.string() + "' 2>&1",
                                &r.out);
  return r;
}

void Devices(const std::string& keys) {
  vxtest::WriteFile(platform::FolderPath(platform::Folder::Home) / "devices.conf", "Image\\0000 " + keys + "\n");
}

// The configuration item SR_SLICE (the tenth name in the sorted list)
// written as decimal 300 is read in the next run as 12C; a mistyped
// hexadecimal value is refused there with nothing written.
TEST(ConfigurationE2e, AnItemWrittenInOneRunIsReadInTheNext) {
  const fs::path shots = platform::VxHome() / "shots";
  const Outcome first = RunTool(Login() +
                                    "click 1249\nwait Scanner Configration\nchoose 1234 9\nclick 1086\n"
                                    "type 4000 300\nclick 2\ncontains 1020 SR_SLICE : 01 2C\nshot configuration\n"
                                    "click 8\nwait 2200Tool\nkey Escape\n",
                                shots);
  ASSERT_EQ(first.status, 0) << first.out;
  EXPECT_TRUE(ShotTaken(shots, "configuration"));
  const Outcome second = RunTool(Login() +
                                     "click 1249\nwait Scanner Configration\nchoose 1234 9\nexpect 4000 12C\n"
                                     "contains 1020 SR_SLICE : 01 2C\nclick 1086\nexpect 4000 300\n"
                                     "click 1085\ntype 4000 12G\nclick 2\nwait 2200ATool\ncontains 65535 Value:\n"
                                     "key Enter\nwait Scanner Configration\nclick 3\nexpect 4000 12C\n"
                                     "key Escape\nwait 2200Tool\nkey Escape\n",
                                 shots);
  EXPECT_EQ(second.status, 0) << second.out;
}

struct Bmp {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rows;  // top line first
};

uint32_t Le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

// An 8-bit BMP whose rows are a multiple of 4 wide.
Bmp ReadGreyBmp(const fs::path& path) {
  const std::string b = vxtest::ReadFile(path);
  Bmp bmp;
  if (b.size() < 54 || uint8_t(b[28]) != 8) return bmp;
  bmp.width = Le32(b, 18);
  bmp.height = Le32(b, 22);
  const size_t bits = Le32(b, 10);
  if (bmp.width % 4 != 0 || b.size() < bits + size_t{bmp.width} * bmp.height) return {};
  bmp.rows.resize(size_t{bmp.width} * bmp.height);
  for (uint32_t y = 0; y < bmp.height; ++y)
    std::copy_n(b.data() + bits + size_t{bmp.height - 1 - y} * bmp.width, bmp.width,
                bmp.rows.begin() + long(size_t{y} * bmp.width));
  return bmp;
}

// Each column's mean over the middle third of the lines.
std::vector<double> ColumnMeans(const Bmp& bmp) {
  std::vector<double> means(bmp.width, 0);
  const uint32_t from = bmp.height / 3, to = 2 * bmp.height / 3;
  for (uint32_t y = from; y < to; ++y)
    for (uint32_t x = 0; x < bmp.width; ++x) means[x] += bmp.rows[size_t{y} * bmp.width + x];
  for (double& m : means) m /= (to - from);
  return means;
}

double MeanOf(const std::vector<double>& v, size_t from, size_t to) {
  return std::accumulate(v.begin() + long(from), v.begin() + long(to), 0.0) / double(to - from);
}

// With the first-generation front end the adjustments end without a box;
// the raw test scan of one side in grey at 300 dpi is a 16-bit TIFF; the
// shading-sheet test of white sheets on both sides in grey at 300 dpi is
// flat with "Varnel" and falls towards each side's ends with "no option";
// "scan with shading" asks for the sheet to be taken out and scans on.
TEST(EngineeringE2e, AdjustmentsTestScanAndShadingSheetScansFromHollenSetting) {
  Devices("frontend=1");
  const fs::path shots = platform::VxHome() / "shots";
  const fs::path folder = platform::VxHome() / "work";
  const fs::path tiff = folder / "raw.tif", varnel = folder / "varnel.bmp", plain = folder / "plain.bmp";
  const std::string files = tiff.string() + ";" + varnel.string() + ";" + plain.string() + ";" +
                            (folder / "with-shading.bmp").string();
  const Outcome r = RunTool(Login() +
                                "click 1127\nwait Hollen Setting\nshot hollen-setting\n"
                                "click 1019\nwait Hollen Setting\n"
                                "click 1168\nchoose 1172 2\nchoose 1173 1\nclick 1020\nwait Hollen Setting\n"
                                "choose 1173 0\nclick 1288\nclick 1262\nwait Hollen Setting\n"
                                "click 1286\nclick 1262\nwait Hollen Setting\n"
                                "click 1284\nclick 1262\nwait remove shading sheet\npause 500\nkey Enter\n"
                                "wait Hollen Setting\nclick 2\nwait 2200Tool\nkey Escape\n",
                            shots, "VX_FEEDER=generate:4:5:kinds=calibration VX_UI_FILES='" + files + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(ShotTaken(shots, "hollen_setting"));
  // The capture window, pictured behind its request to take the sheet out.
  EXPECT_TRUE(ShotTaken(shots, "Scanning___"));

  TIFF* t = TIFFOpen(tiff.c_str(), "r");
  ASSERT_NE(t, nullptr);
  uint16_t bits = 0, samples = 0;
  uint32_t width = 0;
  TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
  std::vector<uint16_t> line(width);
  EXPECT_EQ(TIFFReadScanline(t, line.data(), 0, 0), 1);
  TIFFClose(t);
  EXPECT_EQ(bits, 16);
  EXPECT_EQ(samples, 1);
  EXPECT_EQ(width, 2808u);

  const Bmp flat = ReadGreyBmp(varnel);
  ASSERT_EQ(flat.width, 5616u);
  const std::vector<double> even = ColumnMeans(flat);
  const Bmp raw = ReadGreyBmp(plain);
  ASSERT_EQ(raw.width, 5616u);
  const std::vector<double> falling = ColumnMeans(raw);
  for (size_t side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    const size_t base = side * 2808;
    const size_t first = base + 2808 / 20, last = base + 2808 - 2808 / 20;
    const auto [least, most] = std::minmax_element(even.begin() + long(first), even.begin() + long(last));
    const double mean = MeanOf(even, first, last);
    EXPECT_GT(mean, 100);
    EXPECT_LE(*most - *least, 0.04 * mean) << *least << " .. " << *most;
    const double middle = MeanOf(falling, base + 1304, base + 1504);
    EXPECT_LT(MeanOf(falling, base + 12, base + 60), 0.9 * middle);
    EXPECT_LT(MeanOf(falling, base + 2748, base + 2796), 0.9 * middle);
  }
  EXPECT_TRUE(fs::exists(folder / "with-shading.bmp"));
}

// The connection check runs in the progress window; the back sensor's
// dead green channel is named in its box.
TEST(EngineeringE2e, ConnectCheckNamesTheBackSensor) {
  Devices("deadchannel=back:green");
  const fs::path shots = platform::VxHome() / "shots";
  const Outcome r = RunTool(Login() +
                                "click 1127\nwait Hollen Setting\nclick 1024\nwait 2200ATool\n"
                                "contains 65535 Back Image sensor connect check error.\npause 300\n"
                                "shot connect-check\nkey Enter\nwait Hollen Setting\nkey Escape\n"
                                "wait 2200Tool\nkey Escape\n",
                            shots);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(ShotTaken(shots, "connect_check"));
  EXPECT_TRUE(ShotTaken(shots, "Adjustment"));
}

}  // namespace engineering_e2e_test
