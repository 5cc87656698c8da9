// The staged isisscan program runs from a fresh build.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_paths.h"
#include "platform/version.h"
#include "test_support.h"

namespace isisscan_test {

const std::string kIsisscan = std::string(VX_STAGE_DIR) + "/bin/isisscan";

TEST(Isisscan, PrintsVersion) {
  std::string out;
  EXPECT_EQ(vxtest::RunCommand("'" + kIsisscan + "' --version", &out), 0);
  EXPECT_EQ(out.rfind("isisscan ", 0), 0u) << out;
}

TEST(Isisscan, RefusesUnknownOption) {
  EXPECT_EQ(vxtest::RunCommand("'" + kIsisscan + "' --bogus 2>/dev/null"), 2);
}

TEST(Isisscan, RefusesAPngLevelOutsideZeroToNine) {
  for (const char* level : {"10", "-1", "x", "", "1.5"}) {
    SCOPED_TRACE(level);
    std::string out;
    EXPECT_EQ(vxtest::RunCommand("'" + kIsisscan + "' --scan --format png --png-level '" +
                                     std::string(level) + "' 2>&1",
                                 &out),
              2);
    EXPECT_NE(out.find("--png-level takes 0 to 9"), std::string::npos) << out;
  }
}

}  // namespace isisscan_test

namespace isisscan_test {

TEST(Isisscan, ListsEveryNumberedTagOfTheDriver) {
  std::string out;
  ASSERT_EQ(vxtest::RunCommand("'" + kIsisscan + "' -A", &out), 0) << out;
  // The first line counts the tags, then one line per tag in driver order.
  ASSERT_EQ(out.rfind("219 tags\n", 0), 0u) << out.substr(0, 200);
  EXPECT_NE(out.find(" 1536  Configurations "), std::string::npos);
  EXPECT_NE(out.find(" 1690  Window "), std::string::npos);
  EXPECT_NE(out.find("  282  XResolution "), std::string::npos);
  size_t lines = 0;
  for (char c : out) lines += c == '\n';
  EXPECT_EQ(lines, 1u + 219u);
  EXPECT_EQ(out.find("  ?  "), std::string::npos) << "a tag the application cannot name";
}

TEST(Isisscan, SetsTagsByNameOrNumberAndRefusesUnknownNames) {
  std::string out;
  ASSERT_EQ(vxtest::RunCommand("'" + kIsisscan + "' --set NopageTimeout=400 --set 5361=100", &out), 0);
  EXPECT_NE(out.find("NopageTimeout (5361) = 400"), std::string::npos) << out;
  EXPECT_NE(out.find("NopageTimeout (5361) = 100"), std::string::npos) << out;
  // A value outside the tag's range is refused, not moved into it.
  EXPECT_EQ(vxtest::RunCommand("'" + kIsisscan + "' --set 5361=17 2>&1", &out), 2);
  EXPECT_NE(out.find("--set 5361=17: out of range; the tag takes 100..32000 step 1"), std::string::npos)
      << out;
  EXPECT_EQ(vxtest::RunCommand("'" + kIsisscan + "' --set NoSuchTag=1 2>&1", &out), 2);
  EXPECT_NE(out.find("unknown tag 'NoSuchTag'"), std::string::npos) << out;
  // --get reads at the end, after every --set.
  ASSERT_EQ(vxtest::RunCommand("'" + kIsisscan + "' --get 5361 --set NopageTimeout=300", &out), 0);
  EXPECT_NE(out.find("NopageTimeout (5361) = 300\nNopageTimeout (5361) = 300\n"), std::string::npos)
      << out;
  EXPECT_EQ(vxtest::RunCommand("'" + kIsisscan + "' --get NoSuchTag 2>&1", &out), 2);
  EXPECT_NE(out.find("unknown tag 'NoSuchTag'"), std::string::npos) << out;
}

}  // namespace isisscan_test

namespace isisscan_test {

std::string Listing(const std::string& environment) {
  std::string out;
  EXPECT_EQ(vxtest::RunCommand(environment + " '" + kIsisscan + "' -L", &out), 0) << out;
  return out;
}

std::filesystem::path DevicesConf() {
  const char* home = std::getenv("VX_HOME");
  return std::filesystem::path(home ? home : "") / "devices.conf";
}

TEST(Isisscan, ListsTheEmulatedScannerAsAStillImageConnection) {
  EXPECT_EQ(Listing(""), "STI - 0000\n");
  // With Shift and Ctrl held the simulated connection comes first.
  EXPECT_EQ(Listing("VX_KEYS=shift,ctrl"), "None\tSimulated Connection\nSTI - 0000\n");
  EXPECT_EQ(Listing("VX_KEYS=shift"), "STI - 0000\n");
}

TEST(Isisscan, ListsOnlyTheDriversOwnDevices) {
  vxtest::WriteFile(DevicesConf(),
                    "Image\\0003\n"
                    "Image\\0001\n"
                    "Image\\0007 description=\"OTHER SCANNER\"\n");
  EXPECT_EQ(Listing(""), "STI - 0003\nSTI - 0001\n");
  vxtest::WriteFile(DevicesConf(), "# no devices\n");
  EXPECT_EQ(Listing(""), "");
}

// Comments, blank lines, any description and unknown settings are taken
// in their stride; a bad line is named once with its line number, however
// often the driver reads the list, and -L says where the list comes from.
TEST(Isisscan, DevicesConfNeverHidesAScannerWithoutAWord) {
  vxtest::WriteFile(DevicesConf(),
                    "# the scanners on this desk\n"
                    "\n"
                    "   \t\n"
                    "Image\\0002 description=\"TORVI VX-2200A USB\" localname=\"Desk 2, left\" "
                    "speed=fast\n"
                    "Image\\0003 jam=soon\n"
                    "  # an indented comment\n"
                    "Image\\0004\n");
  std::string out;
  ASSERT_EQ(vxtest::RunCommand("'" + kIsisscan + "' -L 2>&1 >/dev/null", &out), 0) << out;
  EXPECT_EQ(out,
            "isisscan: the scanners listed in " + DevicesConf().string() + "\n"
            "sti: " + DevicesConf().string() + ":4: unknown setting \"speed\" ignored\n"
            "sti: " + DevicesConf().string() + ":5: the value of \"jam=soon\" does not fit; "
            "the line is left out\n");
  EXPECT_EQ(Listing(""), "STI - 0002\nSTI - 0004\n");
  // An empty file lists no scanner, and says which file it is.
  vxtest::WriteFile(DevicesConf(), "");
  std::string empty;
  ASSERT_EQ(vxtest::RunCommand("'" + kIsisscan + "' -L 2>&1", &empty), 0) << empty;
  EXPECT_EQ(empty, "isisscan: the scanners listed in " + DevicesConf().string() + "\n");
  std::filesystem::remove(DevicesConf());
  std::string none;
  ASSERT_EQ(vxtest::RunCommand("'" + kIsisscan + "' -L 2>&1", &none), 0) << none;
  EXPECT_EQ(none, "isisscan: the emulated scanner (there is no " + DevicesConf().string() +
                      ")\nSTI - 0000\n");
}

// The README's devices.conf example works as written: a scanner with a
// folder of pages beside the file, which jams on the third sheet.
TEST(Isisscan, TheReadmesDevicesConfExampleWorks) {
  const std::filesystem::path home = DevicesConf().parent_path();
  std::filesystem::create_directories(home / "pages-in");
  vxtest::WriteFile(home / "pages-in" / "page1.pgm", "P5 200 300 255\n" + std::string(200 * 300, '\xF0'));
  vxtest::WriteFile(home / "pages-in" / "page2.pgm", "P5 200 300 255\n" + std::string(200 * 300, '\xF0'));
  vxtest::WriteFile(DevicesConf(),
                    "# one scanner a line: its name, then its settings\n"
                    "Image\\0000 feeder=pages-in description=\"TORVI VX-2200A USB\" jam=3\n");
  EXPECT_EQ(Listing(""), "STI - 0000\n");
  vxtest::ScratchDir out;
  std::string output;
  EXPECT_EQ(vxtest::RunCommand("'" + kIsisscan + "' --scan --mode gray --dpi 100 --out '" +
                                   out.path().string() + "' 2>&1",
                               &output),
            0)
      << output;
  EXPECT_NE(output.find("2 pages written to "), std::string::npos) << output;
}

// Every page size the README adds, in its example line and in the
// example's comment, is one the scanner takes.
TEST(Isisscan, TheReadmesPageSizeExamplesAreTaken) {
  std::string readme;
  ASSERT_EQ(vxtest::RunCommand("cat '" + std::string(VX_SOURCE_DIR) + "/README.md'", &readme), 0);
  std::vector<std::string> sizes;
  for (size_t at = readme.find("--add-page-size '"); at != std::string::npos;
       at = readme.find("--add-page-size '", at + 1)) {
    const size_t end = readme.find('\n', at);
    const std::string line = readme.substr(at, end - at);
    // The line's own size, and one a comment offers beside it ("or 'X'").
    for (size_t q = line.find('\''); q != std::string::npos; q = line.find('\'', line.find('\'', q + 1) + 1)) {
      const size_t close = line.find('\'', q + 1);
      if (close == std::string::npos) break;
      sizes.push_back(line.substr(q + 1, close - q - 1));
    }
  }
  ASSERT_GE(sizes.size(), 2u) << "the README's examples were not found";
  for (const std::string& size : sizes) {
    SCOPED_TRACE(size);
    vxtest::ScratchDir home;
    std::string out;
    EXPECT_EQ(vxtest::RunCommand("env -u VX_UI VX_HOME='" + home.path().string() + "' '" + kIsisscan +
                                     "' --add-page-size '" + size + "' 2>&1",
                                 &out),
              0)
        << out;
  }
}

// The one way to scan one's own pages is named where a user looks first.
TEST(Isisscan, TheHelpNamesTheFeederFolder) {
  std::string out;
  ASSERT_EQ(vxtest::RunCommand("'" + kIsisscan + "' --help", &out), 0);
  EXPECT_NE(out.find("VX_FEEDER=DIR          scan one's own pages"), std::string::npos) << out;
  EXPECT_NE(out.find("generate:N[:SEED]"), std::string::npos) << out;
}

// A scanner the driver does not list any more, or never lists, is named
// with what to do: the driver itself would only say that the scanner does
// not answer (-4501), or give its unknown error (-4523).
TEST(Isisscan, AScannerTheDriverDoesNotListIsNamedWithWhatToDo) {
  vxtest::ScratchDir home;
  const std::filesystem::path conf = home.path() / "devices.conf";
  const std::string isisscan = "VX_HOME='" + home.path().string() + "' '" + kIsisscan + "' ";
  vxtest::WriteFile(conf, "Image\\0000\nImage\\0001\n");
  std::string out;
  ASSERT_EQ(vxtest::RunCommand(isisscan + "-d 'STI - 0001' --get Config_1 2>&1", &out), 0) << out;
  // Its line leaves devices.conf; the driver keeps the choice.
  vxtest::WriteFile(conf, "Image\\0000\n");
  out.clear();
  EXPECT_EQ(vxtest::RunCommand(isisscan + "--scan --discard 2>&1", &out), 1) << out;
  EXPECT_EQ(out,
            "isisscan: the scanner chosen before, 'STI - 0001', is no longer listed (isisscan -L "
            "lists the scanners); choose one with -d NAME: 'STI - 0000'\n");
  out.clear();
  EXPECT_EQ(vxtest::RunCommand(isisscan + "-d 'STI - 0000' --scan --discard 2>&1", &out), 0) << out;

  // A device of another model's description.
  vxtest::WriteFile(conf, "Image\\0000 jam=3 description=\"ACME X-1\"\n");
  out.clear();
  EXPECT_EQ(vxtest::RunCommand(isisscan + "--scan --discard 2>&1", &out), 1) << out;
  EXPECT_EQ(out, "isisscan: the driver lists no scanner of " + conf.string() +
                     ": it takes only the model \"TORVI VX-2200A USB\", and Image\\0000 (description "
                     "\"ACME X-1\") is another; give a VX-2200A the description \"TORVI VX-2200A USB\" "
                     "there (or leave out description=)\n");
  vxtest::WriteFile(conf, "# none yet\n");
  out.clear();
  EXPECT_EQ(vxtest::RunCommand(isisscan + "--get XResolution 2>&1", &out), 1) << out;
  EXPECT_EQ(out, "isisscan: the driver lists no scanner: " + conf.string() +
                     " lists none; add a scanner's line there (without the file there is one "
                     "emulated scanner)\n");
}

}  // namespace isisscan_test

namespace isisscan_test {

// The driver module carries the same version as the program.
TEST(Isisscan, TheStagedDriverCarriesItsVersionStrings) {
  std::string out;
  ASSERT_EQ(vxtest::RunCommand("'" + kIsisscan + "' --version", &out), 0);
  const std::string version = out.substr(std::string("isisscan ").size(),
                                         out.find('\n') - std::string("isisscan ").size());
  const std::string driver = std::string(VX_STAGE_DIR) +
                             "/ProgramFiles/Torvi Electronics/VX2200A/VX2200A.pxn";
  char text[64] = {};
  ASSERT_TRUE(platform::ReadFileVersionString(driver.c_str(), "FileVersion", text, sizeof text));
  EXPECT_EQ(std::string(text), version);
  ASSERT_TRUE(platform::ReadFileVersionString(driver.c_str(), "ProductName", text, sizeof text));
  EXPECT_STREQ(text, "VX2200A");
}

}  // namespace isisscan_test

namespace isisscan_test {

// The value that -A lists for the tag `number`; -1 when it is not listed.
long ListedValue(const std::string& listing, int number) {
  const std::string key = std::to_string(number) + "  ";
  size_t at = 0;
  while ((at = listing.find(key, at)) != std::string::npos) {
    const size_t lineStart = listing.rfind('\n', at);
    const size_t begin = lineStart == std::string::npos ? 0 : lineStart + 1;
    if (listing.find_first_not_of(' ', begin) == at) {
      const size_t value = listing.find("value=", at);
      if (value == std::string::npos) return -1;
      return std::stol(listing.substr(value + 6));
    }
    at += key.size();
  }
  return -1;
}

std::string List(const std::string& arguments, const std::string& environment = "") {
  std::string out;
  EXPECT_EQ(vxtest::RunCommand(environment + " '" + kIsisscan + "' " + arguments + " -A", &out), 0)
      << out;
  return out;
}

// While a manual feed is chosen, Automatic reads as Feeder.
TEST(Isisscan, ScanTypeReadsAsFeederWhileAManualFeedIsChosen) {
  EXPECT_EQ(ListedValue(List("--set ManualFeedEx=2 --set ScanType=0"), 1300), 3);
  EXPECT_EQ(ListedValue(List("--set ManualFeedEx=0 --set ScanType=0"), 1300), 0);
}

// Whether paper lies in the feeder: the scanner takes a sheet in to tell
// (its counter counts the sheet), so the listing of every tag leaves the
// question unasked.
TEST(Isisscan, DocumentDetectedAsksTheFeederOnlyWhenReadItself) {
  vxtest::ScratchDir home;
  const auto run = [&home](const std::string& feeder, const std::string& arguments) {
    std::string out;
    EXPECT_EQ(vxtest::RunCommand("VX_HOME='" + home.path().string() + "' VX_FEEDER=" + feeder +
                                     " '" + kIsisscan + "' -d 'STI - 0000' " + arguments,
                                 &out),
              0)
        << out;
    return out;
  };
  EXPECT_NE(run("generate:0", "--get DocumentDetected").find("DocumentDetected (1837) = 0\n"),
            std::string::npos);
  // The count the scanner left the factory with.
  const std::string counted = run("generate:2", "--get ScannerTotalCounter");
  const std::string kCountLine = "ScannerTotalCounter (1847) = ";
  ASSERT_EQ(counted.rfind(kCountLine, 0), 0u) << counted;
  const long fed = std::stol(counted.substr(kCountLine.size()));
  const std::string listing = run("generate:2", "-A --get ScannerTotalCounter");
  const size_t line = listing.find(" 1837  DocumentDetected ");
  ASSERT_NE(line, std::string::npos) << listing;
  const std::string text = listing.substr(line, listing.find('\n', line) - line);
  EXPECT_NE(text.find("value=(not read: feeds a sheet) default=0"), std::string::npos) << text;
  EXPECT_NE(listing.find(kCountLine + std::to_string(fed) + "\n"), std::string::npos) << listing;
  const std::string asked = run("generate:2", "--get DocumentDetected --get ScannerTotalCounter");
  EXPECT_NE(asked.find("DocumentDetected (1837) = 1\n" + kCountLine + std::to_string(fed + 1) + "\n"),
            std::string::npos)
      << asked;
}

// The application's feeding is a view of the feed option: panel and
// automatic feeding read back as set, and the wait for the next sheet
// takes a value only with automatic feeding.
TEST(Isisscan, ManualFeedingAndTheScanWaitAsTheApplicationSetsThem) {
  // The application knows ManualFeedEx (2140) as 4193.
  std::string out = List("--set ManualFeedEx=3 --set TagScanWait=5");
  EXPECT_EQ(ListedValue(out, 4193), 3);
  EXPECT_EQ(ListedValue(out, 1792), 5);
  // Without automatic feeding the wait's one choice is none: a wait is
  // refused.
  out = List("--set ManualFeedEx=2");
  EXPECT_EQ(ListedValue(out, 4193), 2);
  EXPECT_EQ(ListedValue(out, 1792), 0);
  EXPECT_EQ(vxtest::RunCommand("'" + kIsisscan + "' --set ManualFeedEx=2 --set TagScanWait=5 2>&1", &out),
            2);
  EXPECT_NE(out.find("--set TagScanWait=5: not one of the choices; the tag takes one {\"0 sec\"}"),
            std::string::npos)
      << out;
}

// The window counts read as the windows a sheet is scanned in: a count
// above the largest choice is refused, and page-type detection (offered for
// a page read in colour) scans one window per side.
TEST(Isisscan, WindowCountsReadAsTheWindowsScanned) {
  std::string out = List("--set WindowCountFront=2 --set WindowCountBack=2");
  EXPECT_EQ(ListedValue(out, 1708), 2);
  EXPECT_EQ(ListedValue(out, 1707), 2);
  EXPECT_EQ(vxtest::RunCommand("'" + kIsisscan + "' --set WindowCountFront=3 2>&1", &out), 2);
  EXPECT_NE(out.find("out of range; the tag takes 1..2 step 1"), std::string::npos) << out;
  out = List("--set WindowCountFront=2 --set SamplesPerPixel=3 --set BitsPerSample=8 --set 5792=1");
  EXPECT_EQ(ListedValue(out, 1708), 1);
}

// Only the total counter can be written on this model; the scanner keeps
// what was written and the counter reads it back. A home of its own keeps
// the count from other tests.
TEST(Isisscan, OnlyTheTotalCounterIsWrittenToTheScanner) {
  std::string home = (std::filesystem::temp_directory_path() / "vx-counter-XXXXXX").string();
  ASSERT_NE(mkdtemp(home.data()), nullptr);
  const std::string environment = "VX_HOME='" + home + "'";
  std::string out = List("--device-name 'STI - 0000' --set 1847=4321", environment);
  EXPECT_EQ(ListedValue(out, 1847), 4321) << out;
  EXPECT_EQ(ListedValue(out, 1846), 0) << out;
  // The panel counter's one choice is what it holds: another is refused.
  EXPECT_EQ(vxtest::RunCommand(environment + " '" + kIsisscan +
                                   "' --device-name 'STI - 0000' --set 1846=77 2>&1",
                               &out),
            2);
  EXPECT_NE(out.find("--set 1846=77: not one of the choices; the tag takes one {\"0\"}"),
            std::string::npos)
      << out;
  EXPECT_EQ(ListedValue(List("--device-name 'STI - 0000'", environment), 1846), 0);
  std::filesystem::remove_all(home);
}

// The service tool's check keys are known settings: no word about them.
TEST(Isisscan, TheChecksKeysAreKnownSettings) {
  vxtest::WriteFile(DevicesConf(),
                    "Image\\0005 operator=idle:1000,start:500,stop:500,down:500,up:500,door:500,"
                    "regist:500,feed:500 uss=weak imprinter=off\n"
                    "Image\\0006 uss=noisy imprinter=absent\n");
  std::string out;
  ASSERT_EQ(vxtest::RunCommand("'" + kIsisscan + "' -L 2>&1 >/dev/null", &out), 0) << out;
  EXPECT_EQ(out, "isisscan: the scanners listed in " + DevicesConf().string() + "\n");
  EXPECT_EQ(Listing(""), "STI - 0005\nSTI - 0006\n");
  std::filesystem::remove(DevicesConf());
}

}  // namespace isisscan_test
