// What isisscan refuses before it scans: a request it cannot carry out as
// given ends with the usage status, the reason and what the driver offers,
// and no sheet is fed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_paths.h"
#include "test_support.h"

namespace isisscan_requests_test {

namespace fs = std::filesystem;

const std::string kIsisscan = std::string(VX_STAGE_DIR) + "/bin/isisscan";

struct Outcome {
  int status = -1;
  std::string out;  // standard output and error
};

// Runs isisscan in the home `home` (the test's own when empty).
Outcome Isisscan(const std::string& arguments, const fs::path& home = {}) {
  Outcome r;
  const std::string environment = home.empty() ? "" : "VX_HOME='" + home.string() + "' ";
  r.status = vxtest::RunCommand(environment + "'" + kIsisscan + "' " + arguments + " 2>&1", &r.out);
  return r;
}

// Sheets the emulated scanner has fed in this home, by its own counter
// (which starts at the count the scanner left the factory with).
std::string FedCount(const fs::path& home) {
  const Outcome r = Isisscan("-d 'STI - 0000' --get ScannerTotalCounter", home);
  EXPECT_EQ(r.status, 0) << r.out;
  return r.out;
}

struct Refusal {
  const char* options;
  const char* says;  // a part of the reason
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.options; }

class RefusedScan : public ::testing::TestWithParam<Refusal> {};

// Each request is refused with its reason and the choices; no page is
// written, the output folder is not made and the scanner feeds nothing.
TEST_P(RefusedScan, EndsWithTheUsageStatusAndFeedsNothing) {
  vxtest::ScratchDir home, out;
  const std::string fed = FedCount(home.path());
  const fs::path pages = out.path() / "pages";
  const Outcome r = Isisscan("--scan --mode gray --format png --out '" + pages.string() + "' " +
                                 GetParam().options,
                             home.path());
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find(GetParam().says), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Page 1"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(pages));
  EXPECT_EQ(FedCount(home.path()), fed);
}

constexpr const char* kResolutions =
    "it offers {\"100 dpi\", \"150 dpi\", \"200 dpi\", \"240 dpi\", \"300 dpi\", \"400 dpi\", "
    "\"600 dpi\"}";

INSTANTIATE_TEST_SUITE_P(
    Resolutions, RefusedScan,
    ::testing::Values(Refusal{"--dpi 1200", kResolutions}, Refusal{"--dpi 50", kResolutions},
                      Refusal{"--dpi 75", kResolutions}, Refusal{"--dpi 199", kResolutions},
                      Refusal{"--dpi 250", kResolutions}, Refusal{"--dpi 99999", kResolutions}));

INSTANTIATE_TEST_SUITE_P(
    TagValues, RefusedScan,
    ::testing::Values(
        Refusal{"--set NopageTimeout=abc",
                "--set NopageTimeout=abc: not a whole number; the tag takes 100..32000 step 1"},
        Refusal{"--set NopageTimeout=12abc",
                "--set NopageTimeout=12abc: not a whole number; the tag takes 100..32000 step 1"},
        Refusal{"--set NopageTimeout=40000",
                "--set NopageTimeout=40000: out of range; the tag takes 100..32000 step 1"},
        Refusal{"--set NopageTimeout=0", "out of range; the tag takes 100..32000 step 1"},
        Refusal{"--set 5361=", "--set 5361=: not a whole number"},
        Refusal{"--set PageSize=A3",
                "--set PageSize=A3: not one of the choices; the tag takes {\"Legal - 8.5 x 14 in\", "
                "\"Letter - 8.5 x 11 in\", \"A4 - 210 x 297 mm\""},
        Refusal{"--set ScanAhead=2", "--set ScanAhead=2: not one of the choices; the tag takes {\"0\", \"1\"}"},
        Refusal{"--set ScanType=Sideways", "--set ScanType=Sideways: not a whole number; the tag takes "
                                           "{\"Automatic\", \"Feeder\", \"Duplex\"}"},
        Refusal{"--set XResolution=250", "--set XResolution=250: not one of the choices"},
        Refusal{"--set XResolution=300/0", "not a number or a fraction n/d"},
        // The bridge's brightness is a black-and-white page's; a grey page
        // has only its default.
        Refusal{"--mode bw --set TwainBrightness=256", "out of range; the tag takes 0..255 step 1"},
        Refusal{"--set TwainBrightness=200", "not one of the choices; the tag takes one {\"128\"}"},
        Refusal{"--set TwainBrightness=x/2", "not a number or a fraction n/d"},
        // The model sends uncompressed data only: no JPEG pages.
        Refusal{"--set Compression=6", "--set Compression=6: not one of the choices"}));

INSTANTIATE_TEST_SUITE_P(
    Options, RefusedScan,
    ::testing::Values(Refusal{"--mode sepia", "--mode takes color, gray, bw or auto, not 'sepia'"},
                      Refusal{"--page-size A3", "no page size 'A3'; the driver offers:"},
                      // An empty value is no request for the default.
                      Refusal{"--mode ''", "--mode needs a value, not an empty one"},
                      Refusal{"--page-size ''", "--page-size needs a value, not an empty one"},
                      Refusal{"--double-feed ''", "--double-feed needs a value, not an empty one"},
                      // The driver takes a drop-out colour in any mode but
                      // leaves it out of grey and black-and-white pages only.
                      Refusal{"--mode color --dropout red",
                              "--dropout red: a colour scan keeps every colour; the scanner leaves a "
                              "colour out of gray and bw pages only"},
                      Refusal{"--mode color --dropout custom:10,20,30",
                              "--dropout custom:10,20,30: a colour scan keeps every colour"}));

// The driver keeps 0, -1 and -2 as its preset brightness levels; the user
// is told the level each stands for, and nothing for a level of its own.
TEST(Brightness, APresetIsNamedWithTheLevelItStandsFor) {
  const struct {
    const char* options;
    const char* reads;
    const char* says;  // empty: nothing said
  } cases[] = {
      {"--mode gray --brightness 0", "Brightness (1282) = 96\n",
       "--brightness 0: the driver took it as 96 (0, -1 and -2 are its preset levels)"},
      {"--mode color --brightness -1", "Brightness (1282) = 128\n",
       "--brightness -1: the driver took it as 128 (0, -1 and -2 are its preset levels)"},
      {"--mode gray --brightness -2", "Brightness (1282) = 160\n",
       "--brightness -2: the driver took it as 160 (0, -1 and -2 are its preset levels)"},
      {"--mode gray --set Brightness=0", "Brightness (1282) = 96\n",
       "--set Brightness=0: the driver took it as 96"},
      {"--mode gray --brightness 97", "Brightness (1282) = 97\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const Outcome r = Isisscan(c.options);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(c.reads), std::string::npos) << r.out;
    if (*c.says)
      EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    else
      EXPECT_EQ(r.out.find("the driver took it as"), std::string::npos) << r.out;
  }
}

// What the tag's choices hold is taken as given: by number, by a choice's
// text (any case), and a fraction for a rational tag. Text enhancement's
// brightness offers its range only while text enhancement is on.
TEST(TagValue, ChoicesAreTakenByNumberByTextAndAsFractions) {
  const Outcome r = Isisscan(
      "--set ScanType=duplex --set 'pagesize=a4 - 210 x 297 MM' --set XResolution=400/2 "
      "--set FilterTextEnhancedEx=1 --set TextEnhanceBrightness=0x10");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("ScanType (1300) = 4\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("PageSize (1294) = \"A4 - 210 x 297 mm\"\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("XResolution (282) = 200\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("TextEnhanceBrightness (1850) = 16\n"), std::string::npos) << r.out;
}

// Without --format the pattern's extension chooses the format.
TEST(OutputNames, ThePatternsExtensionChoosesTheFormat) {
  struct Case {
    const char* pattern;
    const char* file;
    const char* magic;
  } cases[] = {{"p%d.png", "p1.png", "\x89PNG"},
               {"p%d.PNG", "p1.PNG", "\x89PNG"},
               {"p%d.tif", "p1.tif", "II*"},
               {"p%d.tiff", "p1.tiff", "II*"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    vxtest::ScratchDir out;
    const Outcome r = Isisscan("--scan --mode gray --dpi 100 --pages 1 --out '" +
                               out.path().string() + "' --batch=" + c.pattern);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(vxtest::ReadFile(out.path() / c.file).substr(0, std::string(c.magic).size()), c.magic);
  }
}

// A pattern that names two pages alike, or a format the name does not
// say, is refused before a sheet is fed.
TEST(OutputNames, APatternThatWouldOverwriteOrMisnamePagesIsRefused) {
  struct Case {
    const char* options;
    const char* says;
  } cases[] = {
      {"--batch=scan.png", "'scan.png' gives every page the same name"},
      {"--batch=sheet%S.png --duplex", "'sheet%S.png' gives every page the same name"},
      {"--batch=%s.png --duplex", "gives every page the same name"},
      {"--batch=scan.jpg --pages 1", "isisscan writes no .jpg files"},
      {"--batch=p%d.tif --format png", "a .tif name for PNG pages"},
      {"--batch=p%d.png --format tiff", "a .png name for TIFF pages"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    vxtest::ScratchDir home, out;
    const std::string fed = FedCount(home.path());
    const Outcome r = Isisscan("--scan --mode gray --dpi 100 --out '" + out.path().string() +
                                   "' " + c.options,
                               home.path());
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_empty(out.path()));
    EXPECT_EQ(FedCount(home.path()), fed);
  }
}

// One name does for a single page, and sheet and side numbers tell a
// duplex batch's pages apart.
TEST(OutputNames, PatternsThatTellThePagesApartAreTaken) {
  vxtest::ScratchDir out;
  Outcome r = Isisscan("--scan --mode gray --dpi 100 --pages 1 --out '" + out.path().string() +
                       "' --batch=scan.png");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(fs::is_regular_file(out.path() / "scan.png"));
  r = Isisscan("--scan --mode gray --dpi 100 --duplex --pages 4 --out '" + out.path().string() +
               "' --batch=s%S%s.png");
  ASSERT_EQ(r.status, 0) << r.out;
  for (const char* name : {"s1front.png", "s1back.png", "s2front.png", "s2back.png"})
    EXPECT_TRUE(fs::is_regular_file(out.path() / name)) << name;
}

// A section the settings file lacks is not restored as an empty one.
TEST(SettingsFile, RestoringASectionTheFileLacksFails) {
  vxtest::ScratchDir dir;
  const fs::path file = dir.path() / "my.ini";
  ASSERT_EQ(Isisscan("--set FilterTextEnhancedEx=1 --set TextEnhanceBrightness=20 "
                     "--settings-section Mine --save-settings '" + file.string() + "'")
                .status,
            0);
  Outcome r = Isisscan("--settings-section Other --restore-settings '" + file.string() + "' -A");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("the settings file " + file.string() + " has no section [Other]"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find(" tags\n"), std::string::npos) << "listed after the failure";
  // The driver's own section, named after the driver and the scanner.
  r = Isisscan("--restore-settings '" + file.string() + "' --get TextEnhanceBrightness");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("has no section [VX2200A-]"), std::string::npos) << r.out;
  r = Isisscan("--settings-section Mine --restore-settings '" + file.string() +
               "' --get TextEnhanceBrightness");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("TextEnhanceBrightness (1850) = 20\n"), std::string::npos) << r.out;
}

// The driver restores a value its tag does not offer as the tag's default
// without a word: each such value is named with what the scan uses
// instead; a file as the driver saved it restores without a word.
TEST(SettingsFile, AValueTheDriverDoesNotTakeIsNamedWithTheOneUsed) {
  vxtest::ScratchDir dir;
  const fs::path file = dir.path() / "my.ini";
  ASSERT_EQ(Isisscan("--set XResolution=200 --set 'PageSize=A4 - 210 x 297 mm' --settings-section Mine --save-settings '" +
                     file.string() + "'")
                .status,
            0);
  Outcome r = Isisscan("--settings-section Mine --restore-settings '" + file.string() + "'");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "Settings restored from " + file.string() + "\n");

  ASSERT_EQ(vxtest::RunCommand("sed -i -e 's/^XResolution(1)=200$/XResolution(1)=333/' -e "
                               "'s/^PageSize=.*/PageSize=Bogus/' '" + file.string() + "'"),
            0);
  r = Isisscan("--settings-section Mine --restore-settings '" + file.string() + "' --get PageSize");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Settings restored from " + file.string() +
                       ", but for 2 values the driver did not take\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(file.string() + ": the driver does not take XResolution(1)=333 (it offers {\"100 dpi\""),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"600 dpi\"}); the scan uses 300\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(file.string() + ": the driver does not take PageSize=Bogus (it offers {"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("); the scan uses Letter - 8.5 x 11 in\n"), std::string::npos) << r.out;
}

// The scan settings are set also without a scan: --get, --save-settings
// and the dialogs see them.
TEST(ScanSettings, AreSetWithoutAScan) {
  Outcome r = Isisscan("--mode gray --dpi 200 --page-size A4 --get XResolution --get BitsPerSample --get PageSize");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "XResolution (282) = 200\nBitsPerSample (258) = 8\nPageSize (1294) = \"A4 - 210 x 297 mm\"\n");
  vxtest::ScratchDir dir;
  const fs::path file = dir.path() / "my.ini";
  r = Isisscan("--mode color --dpi 150 --save-settings '" + file.string() + "'");
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string saved = vxtest::ReadFile(file);
  EXPECT_NE(saved.find("\nXResolution(1)=150\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\nSamplesPerPixel(1)=3\n"), std::string::npos) << saved;
}

// The scan area is the page size's from the start, and a settings file
// saved while the area still held the scanner's whole extent beside the
// page size comes back with the page's area: the area the dialogs show is
// the one scanned.
TEST(ScanArea, StartsAndIsRestoredAsThePageSizes) {
  Outcome r = Isisscan("--get PageSize --get ImageWidth --get ImageLength");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "PageSize (1294) = \"Letter - 8.5 x 11 in\"\nImageWidth (256) = 2550\nImageLength (257) = 3300\n");

  vxtest::ScratchDir dir;
  const fs::path file = dir.path() / "my.ini";
  ASSERT_EQ(Isisscan("--settings-section Mine --save-settings '" + file.string() + "'").status, 0);
  const std::string saved = vxtest::ReadFile(file);
  EXPECT_NE(saved.find("\nImageLengthInch=11\n"), std::string::npos) << saved;
  ASSERT_EQ(vxtest::RunCommand("sed -i -e 's/^ImageLengthInch=.*/ImageLengthInch=14/' -e "
                               "'s/^ImageWidthInch=.*/ImageWidthInch=851\\/100/' '" + file.string() + "'"),
            0);
  r = Isisscan("--settings-section Mine --restore-settings '" + file.string() + "' --get ImageWidth --get ImageLength");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("ImageWidth (256) = 2550\nImageLength (257) = 3300\n"), std::string::npos) << r.out;
  // An area inside the page is the user's and stays.
  ASSERT_EQ(vxtest::RunCommand("sed -i -e 's/^ImageLengthInch=.*/ImageLengthInch=5/' -e "
                               "'s/^ImageWidthInch=.*/ImageWidthInch=4/' '" + file.string() + "'"),
            0);
  r = Isisscan("--settings-section Mine --restore-settings '" + file.string() + "' --get ImageWidth --get ImageLength");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("ImageWidth (256) = 1200\nImageLength (257) = 1500\n"), std::string::npos) << r.out;
}

// Something that is not a regular file is not taken for a settings file,
// even where the permissions would let the program try.
TEST(SettingsFile, SavingToWhatIsNotARegularFileFailsWithTheReason) {
  const struct {
    const char* target;
    const char* says;
  } cases[] = {{"/proc/version", ": its folder /proc takes no new file ("},
               {"/dev/null", ": it is not a regular file"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const Outcome r = Isisscan(std::string("--save-settings ") + c.target);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(std::string("cannot write the settings file ") + c.target + c.says),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Settings saved"), std::string::npos) << r.out;
  }
}

}  // namespace isisscan_requests_test
