// The scanner's corner report for deskew on the emulated scanner: read once
// per page side while TovDeskew is on, placed by the paper's margins, sent
// with the page to the filter thread, and moved onto a re-sampled window;
// a failed read is traced and thrown on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../../core/tests/log_test_support.h"
#include "batch_flow_fixture.h"
#include "core/DriverCommonTypes.h"
#include "core/ForwardTags.h"
#include "core/TraceLog.h"
#include "devsim/sheet.h"
#include "kit/queue.h"

namespace deskew_corners_test {

using flowtest::BatchFlowTest;
using flowtest::Bytes;

constexpr double kPi = 3.14159265358979323846;
constexpr double kUnitsPerMm = 1200 / 25.4;
// A frame of 14 inches: every generated sheet lies in it whole.
constexpr uint32_t kFrameUnits = 14 * 1200;

class DeskewCornersTest : public BatchFlowTest {
 protected:
  void SetUp() override {
    BatchFlowTest::SetUp();
    SetWriteLog(1);
    SetLong(D().TovDeskew, 1);
    SetLong(D().TagSpreadSize, 0);
  }
  void TearDown() override {
    SetWriteLog(0);
    BatchFlowTest::TearDown();
  }
  // Both sides of the next sheet scanned and read to their ends, so that
  // the scanner has measured it.
  void ScanSheet() {
    devtest::StartRawDuplexScan(D(), kFrameUnits);
    Bytes chunk(1 << 20);
    int error = 0;
    for (int reads = 0; reads < 200; ++reads)
      if (D().ReadImageData(chunk.data(), static_cast<uint32_t>(chunk.size()), &error) != 0) break;
  }
  size_t CornerReads() const {
    size_t n = 0;
    for (const devtest::SentCommand& c : sent)
      if (c.cdb.size() >= 10 && c.cdb[0] == 0x28 && c.cdb[2] == 0x80 && c.cdb[5] == 100) ++n;
    return n;
  }
  // The corner records put into the page queue, taken from it.
  std::vector<std::unique_ptr<DeskewInfo>> Posted() {
    std::vector<std::unique_ptr<DeskewInfo>> records;
    while (SDKMsgPtr msg = D().PageQueue()->Get(0)) {
      if (msg->Kind() != SDKMsgKind::TagLong) continue;
      auto* tag = static_cast<SDKMsgTagLongC*>(msg.get());
      if (tag->m_nTag != kTagPointerRecord) continue;
      records.emplace_back(reinterpret_cast<DeskewInfo*>(tag->m_lValue));
    }
    return records;
  }
  void Side(bool front) { M().m_bCurrentSideFront = front ? 1 : 0; }
};

// The fed sheet's corners on a side, in 1/1200 inch from the sensor's left
// end (the back's from the back sensor's own) and the frame's start.
struct Point {
  double x, y;
};
void SheetCorners(const devsim::SheetTruth& t, bool back, Point out[4]) {
  const double a = t.skewDegrees * kPi / 180, c = std::cos(a), s = std::sin(a);
  const double cx = t.leftMm + t.widthMm / 2, cy = t.leadMm + t.heightMm / 2;
  const double hw = t.widthMm / 2, hh = t.heightMm / 2;
  const double sensorMm = 5104 * 25.4 / 600;
  // The back sees the front's right edge on its left.
  const double u[4] = {back ? hw : -hw, back ? -hw : hw, back ? hw : -hw, back ? -hw : hw};
  const double v[4] = {-hh, -hh, hh, hh};
  for (int i = 0; i < 4; ++i) {
    const double x = cx + c * u[i] - s * v[i];
    out[i] = {(back ? sensorMm - x : x) * kUnitsPerMm, (cy + s * u[i] + c * v[i]) * kUnitsPerMm};
  }
}

// One read per page side: a second call for the same side only posts
// another copy; the other side is read on its own. The corners lie where
// the fed sheet's do, each side as it sees the sheet.
TEST_F(DeskewCornersTest, TheCornersAreReadOncePerPageSideAndPostedWithEachCall) {
  Emulator().SetFeederSource("generate:2:5");
  ScanSheet();
  sent.clear();
  Side(true);
  ASSERT_TRUE(D().ImageRotDeskewProccess(true));
  ASSERT_TRUE(D().ImageRotDeskewProccess(true));
  EXPECT_EQ(CornerReads(), 1u);
  auto front = Posted();
  ASSERT_EQ(front.size(), 2u);
  Side(false);
  ASSERT_TRUE(D().ImageRotDeskewProccess(false));
  EXPECT_EQ(CornerReads(), 2u);
  EXPECT_TRUE(Posted().empty()) << "nothing posted without `post`";

  const std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets(sti::kDefaultInternalName);
  ASSERT_FALSE(fed.empty());
  const devsim::SheetTruth& t = fed.front();
  SCOPED_TRACE(t.paper + " skewed " + std::to_string(t.skewDegrees));
  for (const bool back : {false, true}) {
    SCOPED_TRACE(back ? "back" : "front");
    const DeskewInfo& info = M().m_DeskewInfo[back ? 1 : 0];
    EXPECT_EQ(info.isPrecise, 1);
    EXPECT_EQ(info.resolution, 1200);
    EXPECT_EQ(info.corners.kind, 3);
    Point want[4];
    SheetCorners(t, back, want);
    const DeskewPoint got[4] = {info.corners.leftTop, info.corners.rightTop, info.corners.leftBottom,
                                info.corners.rightBottom};
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(got[i].x, want[i].x, kUnitsPerMm);
      EXPECT_NEAR(got[i].y, want[i].y, kUnitsPerMm);
    }
    const double slant = std::atan2(info.corners.slantVector.y, info.corners.slantVector.x) * 180 / kPi;
    EXPECT_NEAR(slant, back ? -t.skewDegrees : t.skewDegrees, 0.01);
  }
  // The posted copies are the front's record, each a copy of its own.
  EXPECT_NE(front[0].get(), front[1].get());
  for (const auto& copy : front) {
    EXPECT_EQ(copy->corners.leftTop.x, M().m_DeskewInfo[0].corners.leftTop.x);
    EXPECT_EQ(copy->corners.rightBottom.y, M().m_DeskewInfo[0].corners.rightBottom.y);
    EXPECT_EQ(copy->isPrecise, 1);
  }
}

// At each page's end: the side's corners are read and go with the page
// unless the page's read took them already; the windows of a side share
// them, and the side's last window leaves the next page to read its own.
TEST_F(DeskewCornersTest, ThePagesEndSendsTheCornersOncePerSideOverItsWindows) {
  Emulator().SetFeederSource("generate:1:5");
  ScanSheet();
  D().WindowCountFront.SDKTagLongC::SetLong(0, 2);
  D().WindowCountBack.SDKTagLongC::SetLong(0, 1);
  const struct Step {
    bool front;
    long window;
    size_t reads;    // corner reads so far
    size_t posted;   // corner records this page's end posted
    bool keptAfter;  // the side's record stays for its next window
  } steps[] = {
      {true, 1, 1, 1, true},
      {true, 2, 1, 0, false},
      {false, -1, 2, 1, false},
  };
  sent.clear();
  for (const Step& k : steps) {
    SCOPED_TRACE(k.window);
    Side(k.front);
    D().Window.SDKTagLongC::SetLong(0, k.window);
    D().SendImageAccompanyingInformation(true);
    EXPECT_EQ(CornerReads(), k.reads);
    EXPECT_EQ(Posted().size(), k.posted);
    EXPECT_EQ(M().m_DeskewInfo[k.front ? 0 : 1].isPrecise, k.keptAfter ? 1 : 0);
  }
  // With spreads the page's end reads no corners: the halves keep the
  // slant measured on each.
  SetLong(D().TagSpreadSize, 1);
  Side(true);
  D().Window.SDKTagLongC::SetLong(0, 1);
  D().SendImageAccompanyingInformation(true);
  EXPECT_EQ(CornerReads(), 2u);
  EXPECT_TRUE(Posted().empty());
}

TEST_F(DeskewCornersTest, WithoutTovDeskewNothingIsReadOrPosted) {
  Emulator().SetFeederSource("generate:1:5");
  ScanSheet();
  SetLong(D().TovDeskew, 0);
  sent.clear();
  EXPECT_TRUE(D().ImageRotDeskewProccess(true));
  EXPECT_TRUE(sent.empty()) << "neither the margins nor the corners";
  EXPECT_TRUE(Posted().empty());
  EXPECT_EQ(M().m_DeskewInfo[0].isPrecise, 0);
}

// A device that fails the corner read: the error is traced with its code
// and the read's source line, and thrown on; the side's record stays as
// it was.
sti::Result FailCornerRead(sti::Device& device, uint32_t code, void* in, uint32_t inLength, void* out,
                           uint32_t outLength, uint32_t* returned) {
  if (code == sti::kEscapeCommand && in && inLength >= sti::kFlatHeaderSize) {
    const auto* cdb = static_cast<const uint8_t*>(in) + sti::kFlatCdbOffset;
    if (cdb[0] == 0x28 && cdb[2] == 0x80 && cdb[5] == 100) return sti::Result::Disconnected;
  }
  return device.Escape(code, in, inLength, out, outLength, returned);
}

TEST_F(DeskewCornersTest, AFailedCornerReadIsTracedAndThrownOn) {
  Emulator().SetFeederSource("generate:1:5");
  ScanSheet();
  devtest::RecordCommands(nullptr);
  ScsiIoTypeSTI::SetEscapeFunction(FailCornerRead);
  int code = 0;
  try {
    D().ImageRotDeskewProccess(true);
  } catch (int thrown) {
    code = thrown;
  }
  ScsiIoTypeSTI::SetEscapeFunction(nullptr);
  ASSERT_NE(code, 0);
  EXPECT_EQ(M().m_DeskewInfo[0].isPrecise, 0);
  EXPECT_TRUE(Posted().empty());
  const std::vector<std::string> trace = logtest::TraceTexts();
  const std::string error = "ImageRotDeskewProccess Error " + std::to_string(code);
  const std::string line = "ScanCommon(1509) : throw " + std::to_string(code);
  auto at = std::find(trace.begin(), trace.end(), error);
  ASSERT_NE(at, trace.end()) << error;
  EXPECT_NE(std::find(at, trace.end(), line), trace.end()) << line;
}

// Copies handed on with a page: with re-sampling on and the window cut to
// the paper's area by the automatic size, the corners move onto that
// window; otherwise they stay where the scanner's frame has them.
TEST_F(DeskewCornersTest, HandedOnCornersMoveOntoAReSampledPapersWindow) {
  struct Case {
    bool resampling, autoSize, sized;
    int32_t dx, dy;
  } cases[] = {
      {true, true, true, -600, -300},
      {false, true, true, 0, 0},
      {true, false, true, 0, 0},
      {true, true, false, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.resampling) + std::to_string(k.autoSize) + std::to_string(k.sized));
    DeskewInfo& info = M().m_DeskewInfo[0];
    info = DeskewInfo{};
    info.isPrecise = 1;
    info.corners.leftTop = {1000, 2000};
    info.corners.rightTop = {9000, 2400};
    info.corners.leftBottom = {800, 14000};
    info.corners.rightBottom = {8800, 14400};
    info.corners.slantVector = {65000, 3000};
    M().m_ReSamplingState = {};
    M().m_ReSamplingState.decided = M().m_ReSamplingState.on = k.resampling ? 1 : 0;
    SetLong(D().TagAutoSize, k.autoSize ? 1 : 0);
    M().m_ScanArea[0].bSizeNotice = k.sized ? 1 : 0;
    M().m_ratAreaInch[0] = SDKRatC(1, 2);
    M().m_ratAreaInch[1] = SDKRatC(1, 4);
    std::unique_ptr<DeskewInfo> copy(D().NewDeskewInfoCopy(true));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->corners.leftTop.x, 1000 + k.dx);
    EXPECT_EQ(copy->corners.leftTop.y, 2000 + k.dy);
    EXPECT_EQ(copy->corners.rightTop.x, 9000 + k.dx);
    EXPECT_EQ(copy->corners.leftBottom.y, 14000 + k.dy);
    EXPECT_EQ(copy->corners.rightBottom.x, 8800 + k.dx);
    EXPECT_EQ(copy->corners.rightBottom.y, 14400 + k.dy);
    EXPECT_EQ(copy->corners.slantVector.x, 65000) << "the slant is a direction";
    EXPECT_EQ(copy->corners.slantVector.y, 3000);
    EXPECT_EQ(info.corners.leftTop.x, 1000) << "the side's record stays";
  }
}

// The filter turns a deskewed page by the corners (state word 2 bit 0x40)
// while TovDeskew is on, except for spreads, whose halves keep their own
// slant measure.
TEST_F(DeskewCornersTest, TheFilterIsToldToTurnByTheCornersExceptForSpreads) {
  struct Case {
    long deskew, spread;
    uint8_t filterByte;
    bool corners;
  } cases[] = {{1, 0, 1, true}, {0, 0, 1, false}, {1, 1, 1, false}, {1, 0, 0, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.deskew) + std::to_string(k.spread) + std::to_string(k.filterByte));
    SetLong(D().TovDeskew, k.deskew);
    SetLong(D().TagSpreadSize, k.spread);
    M().m_bDeskewFilter = k.filterByte;
    uint32_t state = 0, state2 = 0;
    D().SetScannerStateWords(&state, &state2, 6, false);
    EXPECT_EQ((state2 & 0x40) != 0, k.corners);
    EXPECT_EQ((state & 0x1) != 0, k.deskew != 0);
  }
}

}  // namespace deskew_corners_test
