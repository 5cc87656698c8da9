// The emulated scanner's registration error as the driver meets it: a page
// scanned by the staged isisscan starts its frame that much before the
// paper, as the log of fed sheets records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "devsim/sheet.h"
#include "e2e_paths.h"
#include "test_support.h"

namespace registration_e2e_test {

namespace fs = std::filesystem;

const std::string kIsisscan = std::string(VX_STAGE_DIR) + "/bin/isisscan";
const char kDevice[] = "Image\\0000";

fs::path DevicesConf() {
  const char* home = std::getenv("VX_HOME");
  return fs::path(home ? home : "") / "devices.conf";
}

// One registration sheet scanned in grey with the device's settings `keys`.
void ScanOneSheet(const std::string& keys) {
  vxtest::WriteFile(DevicesConf(), std::string(kDevice) + " " + keys + "\n");
  vxtest::ScratchDir out;
  std::string output;
  EXPECT_EQ(vxtest::RunCommand("VX_FEEDER=generate:1:0:kinds=registration '" + kIsisscan + "' --scan --out '" + out.path().string() +
                                   "' --dpi 300 --page-size A4 --format png --mode gray 2>&1",
                               &output),
            0)
      << output;
  EXPECT_NE(output.find("Scanned 1 page in"), std::string::npos) << output;
}

// Each key alone, so that a failure names it, and all of them on one line;
// a key the list does not know is passed over with a warning, and one whose
// value it refuses leaves the device out.
TEST(RegistrationE2e, TheAdjustmentKeysAreKnownToTheDeviceList) {
  const char* const settings[] = {
      "registration-error=2",
      "docsensor=60",
      "frontend=1",
      "weakled=front:green:0.5",
      "deadchannel=back:red",
      "registration-error=-1.5 docsensor=200 frontend=1 weakled=back:blue:0 deadchannel=front:green "
      "weakled=front:red:1 deadchannel=back:blue",
  };
  for (const char* keys : settings) {
    SCOPED_TRACE(keys);
    vxtest::WriteFile(DevicesConf(), std::string(kDevice) + " " + keys + "\n");
    std::string output;
    EXPECT_EQ(vxtest::RunCommand("'" + kIsisscan + "' -L 2>&1", &output), 0) << output;
    EXPECT_EQ(output.find("unknown"), std::string::npos) << output;
    EXPECT_EQ(output.find("does not fit"), std::string::npos) << output;
    EXPECT_NE(output.find("STI - 0000"), std::string::npos) << output;
  }
  fs::remove(DevicesConf());
}

TEST(RegistrationE2e, TheDriversPageStartsTwoMillimetresOffWithAnErrorOfTwo) {
  ScanOneSheet("");
  ScanOneSheet("registration-error=2");
  const std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets(kDevice);
  fs::remove(DevicesConf());
  ASSERT_EQ(fed.size(), 2u);
  EXPECT_EQ(fed[0].source, "generated registration");
  EXPECT_NEAR(fed[1].leadMm - fed[0].leadMm, 2.0, 1e-9);
}

}  // namespace registration_e2e_test
