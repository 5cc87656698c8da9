// Automatic colour detection's page decision: the scanner's verdict asked
// once a page, which window of the page goes out by its image, the kit's
// image-skip mark for the others, and the detector's life in a batch.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../../core/tests/model_panel_test_support.h"
#include "core/AutoColor.h"
#include "core/DriverMembers.h"
#include "core/TovDriverCommon.h"
#include "kit/pixerr.h"
#include "kit/queue.h"

namespace auto_color_test {

using Bytes = std::vector<uint8_t>;
using modeltest::Thrown;

constexpr uint8_t kRead = 0x28;
constexpr uint8_t kColourResult = 0xA0;

class AutoColorTest : public paneltest::RoutedModelTest {
 protected:
  void SetUp() override {
    RoutedModelTest::SetUp();
    bypass_ = std::make_unique<BypassScope>(&driver);
    // Two windows a side: the format tags keep a value for each.
    M().m_Caps.frontWindowLimit = M().m_Caps.backWindowLimit = 2;
    for (const char* name : {"Window", "SamplesPerPixel", "BitsPerSample"})
      driver.FindTagByName(name)->ResolveIndexTags();
    // The windows automatic colour detection sets: colour first, then
    // black and white, on each side.
    for (long w : {1L, -1L, 2L, -2L}) Format(w, w == 1 || w == -1 ? 3 : 1, w == 1 || w == -1 ? 8 : 1);
    driver.WindowCountFront.SDKTagLongC::SetLong(0, 2);
    driver.WindowCountBack.SDKTagLongC::SetLong(0, 2);
    driver.DetectPageType.SDKTagLongC::SetLong(0, 1);
    driver.SelectWindow(0);
  }
  void TearDown() override {
    bypass_.reset();
    RoutedModelTest::TearDown();
  }
  void Format(long window, long samples, long bits) {
    driver.SelectWindow(window);
    driver.SamplesPerPixel.SDKTagLongC::SetLong(0, samples);
    driver.BitsPerSample.SDKTagLongC::SetLong(0, bits);
  }
  // The scanner's verdict on the page, for both sides.
  void Verdict(bool colour) {
    Reset();
    SetReadData(kRead, colour ? Bytes{1, 0, 0, 0, 1, 0, 0, 0} : Bytes(8, 0));
  }
  size_t Questions() {
    size_t n = 0;
    for (const auto* call : Calls()) n += CdbOf(*call)[2] == kColourResult;
    return n;
  }
  // The messages the page flow put for the kit, the pointer messages
  // opened.
  std::vector<SDKMsgPtr> Posted() {
    std::vector<SDKMsgPtr> out;
    while (SDKMsgPtr m = M().m_qScan.Get(0)) {
      if (auto* carrier = dynamic_cast<TovMsgPointerC*>(m.get())) m = carrier->ReleaseInner();
      out.push_back(std::move(m));
    }
    return out;
  }
  static long LongTag(const std::vector<SDKMsgPtr>& messages, uint16_t tag) {
    for (const SDKMsgPtr& m : messages)
      if (m && m->Kind() == SDKMsgKind::TagLong && static_cast<SDKMsgTagLongC&>(*m).m_nTag == tag)
        return static_cast<SDKMsgTagLongC&>(*m).m_lValue;
    return -1;
  }
  std::unique_ptr<BypassScope> bypass_;
};

TEST_F(AutoColorTest, EachWindowGoesOutByTheVerdictAndItsImage) {
  enum Verdicts { kColour, kMono, kFailed };
  struct Case {
    const char* name;
    Verdicts verdict;
    long window, samples, bits;
    bool delivered, sent;
  } cases[] = {
      {"colour page, colour window", kColour, 1, 3, 8, false, true},
      {"colour page, 16-bit colour window", kColour, 1, 3, 16, false, false},
      {"colour page, black-and-white window after the colour one", kColour, 2, 1, 1, true, false},
      {"colour page, back colour window", kColour, -1, 3, 8, false, true},
      {"monochrome page, colour window", kMono, 1, 3, 8, false, false},
      {"monochrome page, black-and-white window", kMono, 2, 1, 1, true, true},
      {"monochrome page, grey window", kMono, 1, 1, 8, false, true},
      // The page's last window goes out when none of its windows did.
      {"colour page, last window with nothing sent", kColour, 2, 1, 1, false, true},
      {"back's last window with nothing sent", kMono, -2, 3, 8, false, true},
      {"failed question, first window", kFailed, 1, 3, 8, false, false},
      {"failed question, last window with nothing sent", kFailed, 2, 1, 1, false, true},
      {"failed question, last window after another", kFailed, 2, 1, 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CAutoColor detector;
    driver.SelectWindow(c.window);
    if (c.verdict == kFailed) {
      Reset();
      SetResult(kRead, -4400);
      EXPECT_EQ(Thrown([&] { detector.GetColorDecision(driver); }), -4400);
      EXPECT_EQ(detector.Decision(), CAutoColor::kFailed);
    } else {
      Verdict(c.verdict == kColour);
      EXPECT_EQ(detector.GetColorDecision(driver),
                c.verdict == kColour ? CAutoColor::kColour : CAutoColor::kMonochrome);
    }
    if (c.delivered) detector.MarkDelivered();
    const long samples = driver.SamplesPerPixel.GetLongValue(0), bits = driver.BitsPerSample.GetLongValue(0);
    Format(c.window, c.samples, c.bits);
    EXPECT_EQ(detector.SkipImageTransfer(driver), c.sent);
    Format(c.window, samples, bits);
    driver.SelectWindow(0);
  }
}

TEST_F(AutoColorTest, ThePageIsAskedOnceUntilTheDetectorForgetsIt) {
  CAutoColor detector;
  driver.SelectWindow(-1);
  Verdict(true);
  EXPECT_EQ(detector.GetColorDecision(driver), CAutoColor::kColour);
  EXPECT_EQ(detector.GetColorDecision(driver), CAutoColor::kColour);
  EXPECT_EQ(Questions(), 1u);
  detector.MarkDelivered();
  detector.MarkSkipped();
  detector.Reset();
  EXPECT_EQ(detector.Decision(), CAutoColor::kUndecided);
  EXPECT_FALSE(detector.Delivered());
  EXPECT_FALSE(detector.Skipped());
  Verdict(false);
  EXPECT_EQ(detector.GetColorDecision(driver), CAutoColor::kMonochrome);
  EXPECT_EQ(Questions(), 1u);
}

TEST_F(AutoColorTest, TheStepAsksOnlyThroughADetector) {
  Verdict(true);
  EXPECT_FALSE(driver.AutoColorProc());
  EXPECT_EQ(Questions(), 0u);
  M().m_pAutoColor = new CAutoColor;
  driver.SelectWindow(1);
  EXPECT_TRUE(driver.AutoColorProc());
  EXPECT_EQ(M().m_pAutoColor->Decision(), CAutoColor::kColour);
  EXPECT_EQ(Questions(), 1u);
  // The colour window goes out; the page's second window waits.
  EXPECT_FALSE(driver.IsPageTypePending());
  M().m_pAutoColor->MarkDelivered();
  driver.SelectWindow(2);
  EXPECT_TRUE(driver.IsPageTypePending());
  // Without the detection nothing is pending.
  driver.DetectPageType.SDKTagLongC::SetLong(0, 0);
  EXPECT_FALSE(driver.IsPageTypePending());
}

TEST_F(AutoColorTest, TheReSamplingDecisionMakesOneDetectorWhileTheDetectionIsOn) {
  driver.DetectPageType.SDKTagLongC::SetLong(0, 0);
  driver.DecideReSampling(nullptr);
  EXPECT_EQ(M().m_pAutoColor, nullptr);
  driver.DetectPageType.SDKTagLongC::SetLong(0, 1);
  driver.DecideReSampling(nullptr);
  CAutoColor* detector = M().m_pAutoColor;
  ASSERT_NE(detector, nullptr);
  EXPECT_EQ(detector->m_ppOwner, &M().m_pAutoColor);
  driver.DecideReSampling(nullptr);
  EXPECT_EQ(M().m_pAutoColor, detector);
}

TEST_F(AutoColorTest, AWindowNotSentIsMarkedForTheKitToSkip) {
  M().m_pAutoColor = new CAutoColor;
  Verdict(false);
  driver.SelectWindow(1);
  driver.AutoColorProc();
  SDKMsgPtr message;
  EXPECT_EQ(Thrown([&] { driver.ScanReadDataProc(message, 0); }), PIX_ERR_ENDZONE);
  EXPECT_TRUE(M().m_pAutoColor->Skipped());
  EXPECT_FALSE(M().m_pAutoColor->Delivered());
  EXPECT_EQ(LongTag(Posted(), kTagImageSkip), 1);
  // The page's black-and-white window goes out, marked so.
  driver.SelectWindow(2);
  try {
    driver.ScanReadDataProc(message, 0);
  } catch (int) {
    // Whatever the read of its data gives: the mark is put first.
  }
  EXPECT_TRUE(M().m_pAutoColor->Delivered());
  EXPECT_EQ(LongTag(Posted(), kTagImageSkip), 0);
}

TEST_F(AutoColorTest, ASkippedWindowHasNoAccompanyingInformationAndTheLastEndsThePage) {
  constexpr uint16_t kLastPageSide = 1791;
  M().m_pAutoColor = new CAutoColor;
  Verdict(true);
  driver.SelectWindow(1);
  driver.AutoColorProc();
  M().m_pAutoColor->MarkDelivered();
  driver.SendImageAccompanyingInformation(true);
  EXPECT_EQ(LongTag(Posted(), kLastPageSide), 0);
  EXPECT_EQ(M().m_pAutoColor->Decision(), CAutoColor::kColour);
  // The second window is not sent: nothing accompanies it, and the page's
  // decision is forgotten after it.
  driver.SelectWindow(2);
  driver.SendImageAccompanyingInformation(true);
  EXPECT_EQ(LongTag(Posted(), kLastPageSide), -1);
  EXPECT_EQ(M().m_pAutoColor->Decision(), CAutoColor::kUndecided);
  EXPECT_FALSE(M().m_pAutoColor->Delivered());
}

}  // namespace auto_color_test
