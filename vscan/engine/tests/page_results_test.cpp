// The model's page results and result reads: what a page pushes for each
// detection the driver switched on, the paper-length poll, the panel keys
// kept during a batch, and the result reads without a driver process.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "devsim/sheet.h"
#include "engine/TovCdbData.h"
#include "engine/TovVSRuva.h"
#include "home_fixture.h"
#include "pipeline/TovMsg.h"
#include "scan_device_fixture.h"
#include "scan_truth.h"
#include "vscan/exports.h"

namespace page_results_test {

using Bytes = std::vector<uint8_t>;

constexpr int kCheckCondition = -4700;
constexpr uint32_t kNotMeasured = 0xFFFFFFFF;

uint32_t Be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// A device that answers the result and panel reads from a script and keeps
// every command block it was given.
struct ScriptedDevice {
  std::vector<Bytes> reads;
  std::deque<uint32_t> paperLengths;  // answers to qualifier 4; kNotMeasured once empty
  bool paperFails = false;
  Bytes panel = Bytes(8, 0);
  bool panelFails = false;

  VirtualScanInfo Info() { return VirtualScanInfo{&Write, &Read, &None, this, 0x10000}; }

  // How many READs of `type` (and `qualifier` for data type 0x80) came.
  size_t Count(uint8_t type, int qualifier = -1) const {
    return std::count_if(reads.begin(), reads.end(), [&](const Bytes& c) {
      return c[2] == type && (qualifier < 0 || c[5] == qualifier);
    });
  }

 private:
  static int Write(const uint8_t*, const uint8_t*, uint32_t, void*) { return 0; }
  static int None(const uint8_t*, uint32_t, void*) { return 0; }
  static int Read(const uint8_t* cdb, uint8_t* data, uint32_t length, void* context) {
    auto& d = *static_cast<ScriptedDevice*>(context);
    d.reads.emplace_back(cdb, cdb + 10);
    std::memset(data, 0, length);
    if (cdb[2] == 0x84) {
      if (d.panelFails) return kCheckCondition;
      std::memcpy(data, d.panel.data(), std::min<size_t>(length, d.panel.size()));
      return 0;
    }
    if (cdb[2] == 0x80 && cdb[5] == 4) {
      if (d.paperFails) return kCheckCondition;
      uint32_t value = kNotMeasured;
      if (!d.paperLengths.empty()) {
        value = d.paperLengths.front();
        d.paperLengths.pop_front();
      }
      if (length >= 16)
        for (int i = 0; i < 4; ++i) data[12 + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    }
    return 0;
  }
};

// The model with its scan queue in reach.
class ResultScanner : public CTovVSRuva {
 public:
  using CTovVS::m_qScanImage;
  using CTovVSZel::AfterPage;
  using CTovVSZel::m_bScanRunning;
};

struct Pushed {
  int32_t tag;
  Bytes block;
};

class PageResultsTest : public OwnHomeTest {
 protected:
  void SetUp() override {
    OwnHomeTest::SetUp();
    ASSERT_TRUE(scanner_.Initialize());
    scanner_.CopyDriverInformation(device_.Info());
    const Bytes page(32, 0);
    ASSERT_TRUE(scanner_.m_AddOn[DRIVER].Copy(page.data(), page.size()));
    ASSERT_TRUE(scanner_.m_ReadControl[SCANNER].Copy(page.data(), page.size()));
  }

  void Detect(bool colourOrGrey, bool slant, bool autoSize) {
    ASSERT_TRUE(scanner_.m_AddOn[DRIVER].SetModeField(CTovDefineScanModeData::DetectColorOrGray, colourOrGrey));
    ASSERT_TRUE(scanner_.m_AddOn[DRIVER].SetModeField(CTovDefineScanModeData::DeskewDetect, slant));
    ASSERT_TRUE(scanner_.m_ReadControl[SCANNER].SetModeField(CTovDefineScanModeData::AUTO_SIZE, autoSize));
  }

  // Everything the page put in the scan queue, in order.
  std::vector<Pushed> Taken() {
    std::vector<Pushed> out;
    TovMsgPtr message;
    while (scanner_.m_qScanImage.Pop(message, 0) && message) {
      auto* tag = dynamic_cast<CTovTagPtrMsg<CTovReadData>*>(message.get());
      if (!tag) {
        out.push_back({-1, {}});
        continue;
      }
      const auto bytes = tag->Get()->Bytes();
      out.push_back({tag->GetTagId(), Bytes(bytes.begin(), bytes.end())});
      message.reset();
    }
    return out;
  }

  int ReadPanel(uint32_t length, Bytes& out) {
    out.assign(length, 0xEE);
    const uint8_t cdb[10] = {0x28, 0, 0x84, 0, 0, 0, 0, 0, static_cast<uint8_t>(length), 0};
    return scanner_.OnRead(cdb, out.data(), length);
  }

  ScriptedDevice device_;
  ResultScanner scanner_;
};

// The results a page pushes, by the detections switched on, and the panel
// poll after them in every case.
TEST_F(PageResultsTest, APagePushesTheResultsOfTheDetectionsSwitchedOn) {
  struct Case {
    bool colourOrGrey, slant, autoSize;
    std::vector<int32_t> tags;
  } cases[] = {
      {false, false, false, {TOV_MARGIN_RESULT}},
      {true, false, false, {TOV_MARGIN_RESULT, TOV_DETECT_COLOR_OR_GRAY_RESULT}},
      {false, true, false, {TOV_MARGIN_RESULT, TOV_PAPER_SIZE_RESULT, TOV_DETECT_SLANT_RESULT}},
      {false, false, true, {TOV_AUTO_SIZE_RESULT, TOV_MARGIN_RESULT, TOV_PAPER_SIZE_RESULT}},
      {true, true, true,
       {TOV_AUTO_SIZE_RESULT, TOV_MARGIN_RESULT, TOV_DETECT_COLOR_OR_GRAY_RESULT, TOV_PAPER_SIZE_RESULT,
        TOV_DETECT_SLANT_RESULT}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "colour/grey " << c.colourOrGrey << ", slant " << c.slant << ", auto size "
                                    << c.autoSize);
    Detect(c.colourOrGrey, c.slant, c.autoSize);
    device_.reads.clear();
    device_.paperLengths = {12345};
    ASSERT_EQ(scanner_.PushPageResults(), 0);
    const std::vector<Pushed> pushed = Taken();
    std::vector<int32_t> tags;
    for (const Pushed& p : pushed) tags.push_back(p.tag);
    EXPECT_EQ(tags, c.tags);
    for (const Pushed& p : pushed) {
      if (p.tag == TOV_DETECT_COLOR_OR_GRAY_RESULT) {
        EXPECT_EQ(p.block, Bytes(8, 0));
      }
      if (p.tag == TOV_DETECT_SLANT_RESULT) {
        EXPECT_EQ(p.block, Bytes(40, 0));
      }
      if (p.tag == TOV_PAPER_SIZE_RESULT) {
        ASSERT_EQ(p.block.size(), 16u);
        EXPECT_EQ(Be32(&p.block[12]), 12345u);
      }
    }
    EXPECT_EQ(device_.Count(0x80, 4), c.slant || c.autoSize ? 1u : 0u);
    ASSERT_FALSE(device_.reads.empty());
    EXPECT_EQ(device_.reads.back()[2], 0x84) << "the panel is polled last";
    EXPECT_EQ(device_.reads.back()[8], 8);
  }
}

// The paper-length poll: the device's "not yet" answers, its failures.
TEST_F(PageResultsTest, ThePaperLengthIsPolledUntilTheDeviceHasIt) {
  Detect(false, true, false);
  struct Case {
    const char* name;
    std::deque<uint32_t> lengths;
    bool fails;
    size_t reads;
    bool pushed;
    uint32_t length;
  } cases[] = {
      {"at once", {777}, false, 1, true, 777},
      {"on the third read", {kNotMeasured, kNotMeasured, 4321}, false, 3, true, 4321},
      {"never", {}, false, 11, true, 0x7FFFFFFF},
      {"the device fails", {}, true, 11, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device_.reads.clear();
    device_.paperLengths = c.lengths;
    device_.paperFails = c.fails;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(scanner_.PushPaperSize(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "the waits are scaled";
    EXPECT_EQ(device_.Count(0x80, 4), c.reads);
    const std::vector<Pushed> pushed = Taken();
    ASSERT_EQ(pushed.size(), c.pushed ? 1u : 0u);
    if (c.pushed) {
      EXPECT_EQ(pushed[0].tag, TOV_PAPER_SIZE_RESULT);
      EXPECT_EQ(Be32(&pushed[0].block[12]), c.length);
    }
  }
}

// A device error of the panel poll ends the page's results with it.
TEST_F(PageResultsTest, APanelPollThatFailsEndsThePageResults) {
  Detect(false, false, false);
  device_.panelFails = true;
  EXPECT_EQ(scanner_.PushPageResults(), kCheckCondition);
}

// A page whose results failed ends the batch after it with an error
// message: the device's own sense for a device error; for a failure of the
// library the unknown-error sense, never the sense of the page's end that
// the scanner's block still holds.
TEST_F(PageResultsTest, AFailedPageResultEndsTheBatchWithTheFailuresOwnSense) {
  struct Case {
    const char* name;
    bool deviceError;  // else the read callback is missing
    uint32_t key, code, qualifier;
  } cases[] = {
      {"the device refuses the panel read", true, 3, 0x80, 0x00},
      {"no read callback", false, 7, 0x01, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResultScanner scanner;
    ASSERT_TRUE(scanner.Initialize());
    VirtualScanInfo info = device_.Info();
    if (!c.deviceError) info.read = nullptr;
    scanner.CopyDriverInformation(info);
    const Bytes page(32, 0);
    ASSERT_TRUE(scanner.m_AddOn[DRIVER].Copy(page.data(), page.size()));
    ASSERT_TRUE(scanner.m_ReadControl[SCANNER].Copy(page.data(), page.size()));
    device_.panelFails = c.deviceError;
    // The block as a page's short READ left it, or as the device's jam
    // report put it there.
    CTovRequestSenseData& sense = scanner.RequestSense(SCANNER);
    ASSERT_TRUE(sense.SetDataContent(CTovRequestSenseData::ILI, c.deviceError ? 0 : 1));
    ASSERT_TRUE(sense.SetDataContent(CTovRequestSenseData::SenseKey, c.deviceError ? 3 : 0));
    ASSERT_TRUE(sense.SetDataContent(CTovRequestSenseData::AdditionalSenseCode, c.deviceError ? 0x80 : 0));
    ASSERT_TRUE(sense.SetDataContent(CTovRequestSenseData::Information, c.deviceError ? 0 : 1234));

    EXPECT_TRUE(scanner.AfterPage());
    TovMsgPtr message;
    const CTovErrorMsg* error = nullptr;
    while (scanner.m_qScanImage.Pop(message, 0) && message) {
      if ((error = dynamic_cast<const CTovErrorMsg*>(message.get()))) break;
    }
    ASSERT_NE(error, nullptr) << "the batch ends with an error message";
    const CTovRequestSenseData& sent = error->GetSenseData();
    EXPECT_EQ(sent.GetDataContent(CTovRequestSenseData::SenseKey), c.key);
    EXPECT_EQ(sent.GetDataContent(CTovRequestSenseData::AdditionalSenseCode), c.code);
    EXPECT_EQ(sent.GetDataContent(CTovRequestSenseData::AdditionalSenseCodeQualifier), c.qualifier);
    EXPECT_EQ(sent.GetDataContent(CTovRequestSenseData::ILI), 0u);
  }
}

// Keys seen during a batch are kept and answered once; then the device
// answers again.
TEST_F(PageResultsTest, PanelKeysOfABatchAreAnsweredOnceFromWhatWasKept) {
  scanner_.m_bScanRunning = 1;
  device_.panel = {0x80, 0, 0, 0, 0, 0, 0, 0x11};
  ASSERT_EQ(scanner_.PollPanel(), 0);
  device_.panel = {0x40, 0x02, 0, 0, 0, 0, 0, 0x20};
  ASSERT_EQ(scanner_.PollPanel(), 0);
  device_.panel = Bytes(8, 0);
  device_.reads.clear();
  Bytes out;
  // During the batch, with a short length: the first 4 bytes, all 8 cleared.
  ASSERT_EQ(ReadPanel(4, out), 0);
  EXPECT_EQ(out, (Bytes{0xC0, 0x02, 0, 0}));
  EXPECT_EQ(device_.Count(0x84), 0u);
  ASSERT_EQ(ReadPanel(8, out), 0);
  EXPECT_EQ(out, Bytes(8, 0)) << "the accumulator was emptied, the last byte too";
  EXPECT_EQ(device_.Count(0x84), 0u) << "during a batch the device is not asked";

  // After the batch: what was kept first, then the device itself.
  device_.panel = {0x80, 0, 0, 0, 0, 0, 0, 0x11};
  ASSERT_EQ(scanner_.PollPanel(), 0);
  scanner_.m_bScanRunning = 0;
  device_.panel = {0x40, 0, 0, 0, 0, 0, 0, 0};
  device_.reads.clear();
  ASSERT_EQ(ReadPanel(8, out), 0);
  EXPECT_EQ(out, (Bytes{0x80, 0, 0, 0, 0, 0, 0, 0x11}));
  EXPECT_EQ(device_.Count(0x84), 0u);
  ASSERT_EQ(ReadPanel(8, out), 0);
  EXPECT_EQ(out, (Bytes{0x40, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(device_.Count(0x84), 1u);
}

// Without a driver process the result reads answer -1 and nothing goes to
// the device.
TEST_F(PageResultsTest, ResultReadsWithoutADriverProcessAnswerMinusOne) {
  ASSERT_EQ(scanner_.GetDriverProcess(), nullptr);
  const struct {
    uint8_t type, qualifier;
    uint32_t length;
  } reads[] = {{0x80, 101, 16}, {0x80, 100, 40}, {0xA0, 0, 8}};
  for (const auto& r : reads) {
    Bytes out(r.length, 0);
    const uint8_t cdb[10] = {0x28, 0, r.type, 0, 0, r.qualifier, 0, 0, static_cast<uint8_t>(r.length), 0};
    EXPECT_EQ(scanner_.OnRead(cdb, out.data(), r.length), -1) << int(r.type) << "/" << int(r.qualifier);
  }
  EXPECT_TRUE(device_.reads.empty());
}

// Through the exports on the emulated device, with every detection on:
// each page's colour result, slant corners and measured length against the
// sheet that was fed.
struct DeviceCase {
  uint32_t dpi, yDpi;
  const char* feeder;
  size_t pages;
  int wholeSheets;  // at least so many lie wholly on the sensor
  // The colour-or-grey detection scans at least 300 dpi down the page:
  // without it the scanner's lines lie as far apart as the page's.
  bool colourOrGrey;
};

class PageResultsOnDeviceTest : public scantest::ScanOnDeviceTest, public ::testing::WithParamInterface<DeviceCase> {
 protected:
  static int ReadResult(uint8_t type, uint8_t qualifier, Bytes& out) {
    const auto n = static_cast<uint8_t>(out.size());
    const uint8_t cdb[10] = {0x28, 0, type, 0, 0, qualifier, 0, 0, n, 0};
    return ExecRead(cdb, out.data(), n);
  }
};

// The corners of a side's paper as the device places them (mm, the truth's
// frame): the paper straight at its left and lead, turned clockwise about
// its centre.
struct Corner {
  double x, y;
};
void TrueCorners(const devsim::SheetTruth& t, Corner out[4]) {
  const double a = t.skewDegrees * scantest::kPi / 180, c = std::cos(a), s = std::sin(a);
  const double cx = t.leftMm + t.widthMm / 2, cy = t.leadMm + t.heightMm / 2;
  const double hw = t.widthMm / 2, hh = t.heightMm / 2;
  const double paper[4][2] = {{-hw, -hh}, {hw, -hh}, {-hw, hh}, {hw, hh}};
  for (int i = 0; i < 4; ++i)
    out[i] = {cx + c * paper[i][0] - s * paper[i][1], cy + s * paper[i][0] + c * paper[i][1]};
}

// The angle of the edge from corner a to corner b against the lines (top
// and bottom) or against the columns (left and right), in degrees.
double EdgeDegrees(const Corner& a, const Corner& b, bool across) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  return (across ? std::atan2(dy, dx) : std::atan2(-dx, dy)) * 180 / scantest::kPi;
}

TEST_P(PageResultsOnDeviceTest, TheResultsOfEachPageMatchItsSheet) {
  {
    const DeviceCase& k = GetParam();
    Connect(k.feeder);
    scantest::Batch b;
    b.dpi = k.dpi;
    b.yDpi = k.yDpi;
    b.colour = true;
    SetUpBatch(b);
    Bytes addOn(20, 0);
    addOn[4] = 0x30;
    addOn[5] = 14;
    addOn[7] = 0x40;  // slant detection
    addOn[8] = k.colourOrGrey ? 0x80 : 0;  // colour or grey
    ASSERT_EQ(Write({0xD6, 0x10, 0, 0, 20, 0}, addOn), 0);
    Bytes readControl(20, 0);
    readControl[4] = 0x32;
    readControl[5] = 14;
    readControl[10] = 0x40 | 0x20;  // batch, automatic size
    ASSERT_EQ(Write({0xD6, 0x10, 0, 0, 20, 0}, readControl), 0);
    ASSERT_EQ(Scan(false), 0);
    constexpr double kUnitsPerMm = scantest::kUnitsPerInch / 25.4;
    int wholeSheets = 0;
    for (size_t page = 0; page < k.pages; ++page) {
      SCOPED_TRACE(page);
      const scantest::Page p = ReadPage();
      ASSERT_TRUE(p.ili);
      Bytes colour(8), size(16), slant(40);
      if (k.colourOrGrey) {
        ASSERT_EQ(ReadResult(0xA0, 0, colour), 0);
      }
      ASSERT_EQ(ReadResult(0x80, 101, size), 0);
      ASSERT_EQ(ReadResult(0x80, 100, slant), 0);
      const std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets("VX-2200A");
      ASSERT_GT(fed.size(), page);
      const devsim::SheetTruth& truth = fed[page];
      SCOPED_TRACE(truth.paper + " skewed " + std::to_string(truth.skewDegrees));
      const bool colourful = std::any_of(truth.front.begin(), truth.front.end(), [](const devsim::ContentBlock& c) {
        return c.kind != "ramp" && (c.r != c.g || c.g != c.b);
      });
      if (k.colourOrGrey) {
        EXPECT_EQ(colour[0], colourful ? 1 : 0);
      }
      // The length measured is the page delivered, in window units.
      const uint32_t lines =
          static_cast<uint32_t>(p.data.size() / (b.widthUnits * b.dpi / scantest::kUnitsPerInch * 3));
      EXPECT_EQ(Be32(&size[12]), lines * (scantest::kUnitsPerInch / k.yDpi));
      // The corners, counted from the paper's margins (its left and lead
      // before the skew), each within a millimetre of the sheet's; the
      // four edges within a tenth of a degree of its skew.
      Corner got[4], want[4];
      for (int i = 0; i < 4; ++i)
        got[i] = {static_cast<int32_t>(Be32(&slant[8 * i])) / kUnitsPerMm,
                  static_cast<int32_t>(Be32(&slant[8 * i + 4])) / kUnitsPerMm};
      TrueCorners(truth, want);
      // A sheet that overhangs the sensor's end shows no edge there: only
      // a sheet wholly on the sensor is measured.
      bool inside = true;
      for (int i = 0; i < 4; ++i) inside = inside && want[i].x >= 0 && want[i].x <= devsim::SensorWidthMm();
      if (inside) {
        ++wholeSheets;
        const char* names[4] = {"left top", "right top", "left bottom", "right bottom"};
        for (int i = 0; i < 4; ++i) {
          SCOPED_TRACE(names[i]);
          EXPECT_NEAR(got[i].x, want[i].x - truth.leftMm, 1.0);
          EXPECT_NEAR(got[i].y, want[i].y - std::max(truth.leadMm, 0.0), 1.0);
        }
        EXPECT_NEAR(EdgeDegrees(got[0], got[1], true), truth.skewDegrees, 0.1) << "top";
        EXPECT_NEAR(EdgeDegrees(got[2], got[3], true), truth.skewDegrees, 0.1) << "bottom";
        EXPECT_NEAR(EdgeDegrees(got[0], got[2], false), truth.skewDegrees, 0.1) << "left";
        EXPECT_NEAR(EdgeDegrees(got[1], got[3], false), truth.skewDegrees, 0.1) << "right";
      }
      // The slant vector points along the top edge.
      const double slantDegrees = std::atan2(static_cast<int32_t>(Be32(&slant[36])),
                                             static_cast<int32_t>(Be32(&slant[32]))) * 180 / scantest::kPi;
      EXPECT_NEAR(slantDegrees, truth.skewDegrees, 0.1);
    }
    EXPECT_GE(wholeSheets, k.wholeSheets) << "sheets that lie wholly on the sensor";
  }
}

// The sheets of a seed at equal resolutions, and at a Y resolution below
// the X one, where a line is longer than a pixel is wide.
INSTANTIATE_TEST_SUITE_P(Resolutions, PageResultsOnDeviceTest,
                         ::testing::Values(DeviceCase{150, 150, "generate:2:3", 2, 2, true},
                                           DeviceCase{300, 200, "generate:6:11", 6, 3, false}),
                         [](const auto& info) {
                           return std::to_string(info.param.dpi) + "x" + std::to_string(info.param.yDpi);
                         });

}  // namespace page_results_test
