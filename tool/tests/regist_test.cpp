// The registration adjustment on the emulated device with its registration
// test sheets: a device whose paper comes 2 mm late starts its pages, once
// adjusted, where an error-free one does without adjustment; a failure
// after the widened values were written leaves the values it found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Scanner/LocText.h"
#include "adjust/Image.h"
#include "adjust_fixture.h"
#include "devsim/device.h"
#include "devsim/sheet.h"
#include "sti/sti.h"

namespace regist_test {

using tooltest::Failure;
using tooltest::RecordingScanner;

constexpr double kMmPerUnit = 25.4 / 600;  // a registration value's unit

// A scanner that breaks the device's main motor as soon as the widened
// registration values (100, -100) have gone out: the page scan after them
// fails.
class BreakingScanner : public RecordingScanner {
 public:
  using RecordingScanner::ExecOut;
  int ExecOut(const CCDB& cdb, const void* data, uint32_t length) override {
    const int r = RecordingScanner::ExecOut(cdb, data, length);
    const uint8_t* d = static_cast<const uint8_t*>(data);
    if (breakAfterWidening && cdb.GetSize() == 10 && cdb.GetData()[0] == 0xFF && cdb.GetData()[2] == 0x48 &&
        length == 4 && d[0] == 0 && d[1] == 100 && d[2] == 0xFF && d[3] == 0x9C) {
      auto peer = sti::Device::Create(sti::kDefaultInternalName);
      if (peer) peer->Emulator().SetHardwareFault(devsim::HardwareFault::MainMotor);
    }
    return r;
  }
  bool breakAfterWidening = false;
};

class AdjustRegist : public ::testing::Test {
 protected:
  void SetUp() override { setenv("VX_FEEDER", "generate:40:0:kinds=registration", 1); }
  void TearDown() override {
    scanner_.Close();
    SetLogFile({});
    unsetenv("VX_FEEDER");
  }
  void Connect(const std::string& keys = "") {
    scanner_.Close();
    vxtest::WriteFile(platform::FolderPath(platform::Folder::Home) / "devices.conf",
                      std::string(sti::kDefaultInternalName) + " " + keys + "\n");
    SetLogFile(log_.path() / "RuvaTool.log");
    scanner_.LoadProfileOptions();
    ASSERT_EQ(scanner_.AddDeviceAndConnect(tooltest::kStiName), 1);
    scanner_.TakeSent();
  }
  // Where the paper's leading edge lay in the frame of a page scanned now.
  double PageLead() {
    CImage page;
    EXPECT_TRUE(scanner_.ScanPageImage(page));
    const std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets(sti::kDefaultInternalName);
    EXPECT_FALSE(fed.empty());
    return fed.empty() ? 0 : fed.back().leadMm;
  }
  std::pair<int16_t, int16_t> Values() {
    uint16_t a = 0, b = 0;
    scanner_.GetResistData(a, b);
    return {int16_t(a), int16_t(b)};
  }
  std::string Log() { return vxtest::ReadFile(log_.path() / "RuvaTool.log"); }

  vxtest::ScratchDir log_;
  BreakingScanner scanner_;
};

TEST_F(AdjustRegist, AnAdjustedPageStartsWhereAnErrorFreeDevicesDoes) {
  Connect();
  scanner_.SetResistData(0, 0);
  const double errorFree = PageLead();

  Connect("registration-error=2");
  scanner_.SetResistData(0, 0);
  EXPECT_NEAR(PageLead() - errorFree, 2.0, 1e-6) << "2 mm off before";
  scanner_.AdjustRegist();
  EXPECT_NE(Log().find("Regist Adjustment"), std::string::npos);
  EXPECT_NE(Log().find("AdjustLampAnapro"), std::string::npos) << "the lamps adjusted first";
  std::vector<std::string> texts;
  for (std::unique_ptr<CMessageString> status; (status = scanner_.GetStatusMessage());) texts.push_back(status->text);
  EXPECT_NE(std::find(texts.begin(), texts.end(), LocString("Saving Regist Data...")), texts.end());
  // The widened values went out first: 100/600 inch more at both ends.
  std::vector<tooltest::Bytes> written;
  for (const tooltest::Sent& sent : scanner_.TakeSent())
    if (sent.cdb[0] == 0xFF && sent.cdb[2] == 0x48) written.push_back(sent.data);
  ASSERT_GE(written.size(), 2u);
  EXPECT_EQ(written[written.size() - 2], (tooltest::Bytes{0, 100, 0xFF, 0x9C}));
  const auto adjusted = Values();
  EXPECT_NEAR(PageLead(), errorFree, 0.15) << "within 0.15 mm once adjusted";
  // The start made up for the error. Up from the page's end the search
  // gives the distance to the paper's end less three lines: the frame
  // ends three lines (six units) past the paper's end.
  EXPECT_NEAR(adjusted.second * kMmPerUnit, 2.0, 0.15);
  EXPECT_NEAR(adjusted.first, 6, 2);
}

// The page scan fails after (100, -100) went out: the values read at the
// start are written back before the error passes.
TEST_F(AdjustRegist, AFailedPageScanKeepsTheOldValues) {
  Connect();
  scanner_.SetResistData(7, uint16_t(-9));
  scanner_.breakAfterWidening = true;
  std::unique_ptr<CCmdError> error = Failure([&] { scanner_.AdjustRegist(); });
  scanner_.breakAfterWidening = false;
  auto peer = sti::Device::Create(sti::kDefaultInternalName);
  ASSERT_TRUE(peer);
  peer->Emulator().SetHardwareFault(devsim::HardwareFault::None);
  peer.reset();
  ASSERT_TRUE(error);
  EXPECT_EQ(Values(), (std::pair<int16_t, int16_t>{7, -9}));
}

// A card narrower than the path shows nowhere in the two columns the
// search reads: no edge; the adjustment fails and leaves the values it
// found.
TEST_F(AdjustRegist, AMissingEdgeFailsAndKeepsTheOldValues) {
  vxtest::ScratchDir cards;
  constexpr int kCardWidth = 1181, kCardHeight = 591;  // 100 x 50 mm at 300 dpi
  vxtest::WriteFile(cards.path() / "card.pgm", "P5\n" + std::to_string(kCardWidth) + " " +
                                                   std::to_string(kCardHeight) + "\n255\n" +
                                                   std::string(size_t{kCardWidth} * kCardHeight, '\xFF'));
  setenv("VX_FEEDER", cards.path().c_str(), 1);
  Connect();
  scanner_.SetResistData(3, 4);
  std::unique_ptr<CCmdError> error = Failure([&] { scanner_.AdjustRegist(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetErrorMessage(), LocString("Adjustment failed."));
  EXPECT_EQ(Values(), (std::pair<int16_t, int16_t>{3, 4}));
  EXPECT_NE(Log().find("SearchTopEdge failed"), std::string::npos);
}

}  // namespace regist_test
