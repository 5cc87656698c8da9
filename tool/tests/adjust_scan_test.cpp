// The adjustment engine's measuring scans and the scanner object's two
// threads on the emulated device: values per pixel without the dummy
// pixels, levels, the fields a scan changes for itself, and runs of the
// threads that end with a page, an error or a stop.
#include <gtest/gtest.h>

#include <algorithm>

#include "adjust/Image.h"
#include "adjust_fixture.h"
#include "devsim/device.h"
#include "sti/sti.h"

namespace {

using tooltest::AdjustOnTheDevice;
using tooltest::Failure;

class AdjustScans : public AdjustOnTheDevice {
 protected:
  devsim::Device& Emulator() {
    if (!peer_) peer_ = sti::Device::Create(sti::kDefaultInternalName);
    return peer_->Emulator();
  }
  void SetLeds(int power) {
    for (int tag : {23, 25, 27, 24, 26, 28}) scanner_.ApplyMessage(tag, power);
  }
  std::unique_ptr<sti::Device> peer_;
};

TEST_F(AdjustScans, RawLinesHoldEachSidesPixelsPerPlaneWithoutTheDummyPixels) {
  Connect();
  struct Case {
    int dpi, samples, values, pixels;
  };
  for (const Case c : {Case{600, 3, 2 * 3 * 5104, 5104}, Case{300, 3, 2 * 3 * 2552, 2552},
                       Case{300, 1, 2 * 2552, 2552}, Case{600, 1, 2 * 5104, 5104}}) {
    SCOPED_TRACE(c.dpi * 10 + c.samples);
    scanner_.xResolution = uint16_t(c.dpi);
    scanner_.samplesPerPixel = uint16_t(c.samples);
    SetLeds(1500);
    CSumBuf dark, light;
    scanner_.scanCode = kWindowDark;
    scanner_.ScanRawLines(dark);
    scanner_.scanCode = kWindowLight;
    scanner_.ScanRawLines(light);
    ASSERT_EQ(dark.GetSize(), c.values);
    ASSERT_EQ(light.GetSize(), c.values);
    // The scan was the full sensor, both sides, 8 lines of 12 bits.
    EXPECT_EQ(scanner_.width, c.dpi == 600 ? 5616 : 2808);
    EXPECT_EQ(scanner_.duplex, 1);
    EXPECT_EQ(scanner_.length, 8);
    EXPECT_EQ(scanner_.lineBytes, c.samples * (c.dpi == 600 ? 16848 : 8424));
    // Every value kept is a pixel: lit, it reads well above its dark level
    // (a dummy pixel or a lost step would not), at the ends too.
    for (int i = 0; i < c.values; ++i) {
      ASSERT_GT(dark[i], 100u) << i;
      ASSERT_GT(light[i], dark[i] + 1000) << i;
    }
  }
}

TEST_F(AdjustScans, TheStandardAdjustmentScanTakesItsLinesFromTheProfileWithWindow509) {
  Connect();
  struct Case {
    int profileLines, lines;
  };
  // The profile value is read each time the scan runs.
  for (const Case c : {Case{0, 64}, Case{16, 16}}) {
    SCOPED_TRACE(c.lines);
    if (c.profileLines) WriteProfileInt(kScannerSection, "AdjustScanLine", c.profileLines);
    scanner_.xResolution = 300;
    scanner_.scanCode = kWindowDark;  // not used: the standard scan is lit
    scanner_.edgeEmphasis = 5;
    scanner_.rawWindow = 1;
    scanner_.ApplyMessage(kTagDropOutFront, 2);
    scanner_.ApplyMessage(kTagEmbossBack, 1);
    SetLeds(1500);
    CSumBuf values;
    EXPECT_EQ(scanner_.ScanAdjustLines(values), 0);
    ASSERT_EQ(values.GetSize(), 2 * 2552);
    EXPECT_GT(values.GetMin(), 1000u);  // lit
    EXPECT_EQ(scanner_.length, c.lines);
    // The five drop-out bytes stay cleared, the sixth keeps its value; the
    // processing byte and the raw flag are cleared after the scan.
    EXPECT_EQ(scanner_.frontDropOutColor, 0);
    EXPECT_EQ(scanner_.backEmbossFlag, 1);
    EXPECT_EQ(scanner_.edgeEmphasis, 0);
    EXPECT_EQ(scanner_.rawWindow, 0);
    uint8_t id = 0;
    uint32_t windowLength = 0;
    for (const auto& sent : scanner_.TakeSent()) {
      if (sent.cdb[0] == 0x1B) id = sent.data[0];
      if (sent.cdb[0] == 0x24)
        windowLength = uint32_t(sent.data[26] << 24 | sent.data[27] << 16 | sent.data[28] << 8 | sent.data[29]);
    }
    EXPECT_EQ(id, 0xFD);
    EXPECT_EQ(windowLength, uint32_t(c.lines) * 1200 / 300);
  }
}

TEST_F(AdjustScans, AnyResolutionButThreeAndSixHundredFailsBeforeAnythingIsSent) {
  Connect();
  for (int dpi : {400, 200, 1200}) {
    scanner_.xResolution = uint16_t(dpi);
    CSumBuf values(5);
    const auto error = Failure([&] { scanner_.ScanRawLines(values); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetErrorMessage(), "Software error");
    EXPECT_TRUE(scanner_.TakeSent().empty());
    EXPECT_EQ(values.GetSize(), 5);
  }
}

TEST_F(AdjustScans, TheDropOutBytesAreClearedForTheScanAndComeBackAlsoAfterADeviceError) {
  Connect();
  scanner_.xResolution = 300;
  for (auto [tag, value] : {std::pair{40, 1}, {41, 2}, {43, 3}, {44, 1}, {46, 1}, {47, 1}})
    scanner_.ApplyMessage(tag, value);
  auto check = [&] {
    EXPECT_EQ(scanner_.frontDropOutColor, 1);
    EXPECT_EQ(scanner_.backDropOutColor, 2);
    EXPECT_EQ(scanner_.frontEmphasisColor, 3);
    EXPECT_EQ(scanner_.backEmphasisColor, 1);
    EXPECT_EQ(scanner_.frontEmbossFlag, 1);
    EXPECT_EQ(scanner_.backEmbossFlag, 1);
  };
  CSumBuf values;
  scanner_.scanCode = kWindowLight;
  scanner_.ScanRawLines(values);
  check();
  // The drop-out page went out cleared: colours and emphasis 0, the front
  // emboss 0; the back emboss is not one of the five.
  bool seen = false;
  for (const auto& sent : scanner_.TakeSent())
    if (sent.cdb[0] == 0xD6 && sent.data.size() > 18 && sent.data[4] == 0x36) {
      seen = true;
      EXPECT_EQ(std::vector<uint8_t>(sent.data.begin() + 11, sent.data.begin() + 15),
                (std::vector<uint8_t>{0, 0, 0, 0}));
      EXPECT_EQ(sent.data[17], 0);
      EXPECT_EQ(sent.data[18], 64);
    }
  EXPECT_TRUE(seen);
  Emulator().InjectFault(devsim::Fault::NotReady);
  EXPECT_TRUE(Failure([&] { scanner_.ScanRawLines(values); }));
  Emulator().ClearFault(devsim::Fault::NotReady);
  check();
}

TEST_F(AdjustScans, LevelsAreLightLessDarkPerSideAndTheSmallestColourMaximumInColour) {
  Connect();
  scanner_.xResolution = 600;
  scanner_.samplesPerPixel = 3;
  // Kind 1: grey at full power, the samples given back.
  const AdjustLevels grey = scanner_.MeasureLevels(1);
  EXPECT_EQ(scanner_.samplesPerPixel, 3);
  EXPECT_EQ(scanner_.group[kGroupCurrentFront].w[1], 8191);
  EXPECT_EQ(scanner_.group[kGroupCurrentBack].w[2], 8191);
  EXPECT_EQ(scanner_.scanCode, kWindowLight);
  // Saturated white less a dark of some hundreds.
  EXPECT_GT(grey.front, 3000u);
  EXPECT_LT(grey.front, 4000u);
  EXPECT_GT(grey.back, 3000u);
  EXPECT_EQ(grey.frontColour[0], 0u);

  // Kind 0 in colour at a power where blue stays below full scale.
  SetLeds(2000);
  const AdjustLevels colour = scanner_.MeasureLevels(0);
  const CSumBuf& front = scanner_.ValueArrays(kArrayFront);
  ASSERT_EQ(front.GetSize(), 3 * 5104);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(colour.frontColour[c], front.MaxInRange(c * 5104, 5104)) << c;
    EXPECT_GT(colour.backColour[c], 3000u) << c;
  }
  EXPECT_EQ(colour.front, *std::min_element(colour.frontColour, colour.frontColour + 3));
  EXPECT_EQ(colour.back, *std::min_element(colour.backColour, colour.backColour + 3));
  EXPECT_LT(colour.frontColour[2], colour.frontColour[1]);  // blue is the weakest here
}

TEST_F(AdjustScans, ADeadChannelMeasuresNoLightNotTheWrapOfANegativeDifference) {
  Connect("deadchannel=back:green");
  scanner_.xResolution = 300;
  scanner_.samplesPerPixel = 3;
  SetLeds(800);
  const AdjustLevels levels = scanner_.MeasureLevels(0);
  EXPECT_GT(levels.backColour[0], 1000u);
  EXPECT_LT(levels.backColour[1], 40u);  // noise only
  EXPECT_GT(levels.frontColour[1], 1000u);
  EXPECT_EQ(levels.back, levels.backColour[1]);
}

TEST_F(AdjustScans, AFailedMeasurementGivesTheSamplesBack) {
  Connect();
  scanner_.xResolution = 300;
  scanner_.samplesPerPixel = 1;
  Emulator().InjectFault(devsim::Fault::NotReady);
  EXPECT_TRUE(Failure([&] { scanner_.MeasureLevels(2); }));
  EXPECT_EQ(scanner_.samplesPerPixel, 1);
}

TEST(AdjustValues, TheRecordSnapshotsLedGainAndOffsetAndRestoresThemByBlock) {
  CScannerRuva s;
  for (int tag = 23; tag <= 34; ++tag) s.ApplyMessage(tag, 100 + tag);
  s.ApplyMessage(35, 7);
  for (int i = 0; i < 9; ++i) s.gain[kEntryCurrent].b[i] = uint8_t(10 + i), s.offset[kEntryCurrent].b[i] = uint8_t(30 + i);
  tagADJUSTVALUES saved{};
  s.GetAdjustValues(saved);
  EXPECT_EQ(saved.gain[3], 13);
  EXPECT_EQ(saved.offset[8], 38);
  uint16_t frontRed = 0;
  std::memcpy(&frontRed, saved.led, 2);
  EXPECT_EQ(frontRed, 123);

  for (int tag = 23; tag <= 34; ++tag) s.ApplyMessage(tag, 0);
  s.ApplyMessage(17, 1);
  s.ApplyMessage(13, 2);
  s.RestoreLedValues(saved);  // only the LEDs
  EXPECT_EQ(s.group[kGroupCurrentFront].w[0], 123);
  EXPECT_EQ(s.group[kGroupCurrentBack].w[5], 134);
  EXPECT_EQ(s.group[kGroupCurrentFront].yg, 7);
  EXPECT_EQ(s.gain[kEntryCurrent].b[3], 1);
  s.SetAdjustValues(saved);
  EXPECT_EQ(s.gain[kEntryCurrent].b[3], 13);
  EXPECT_EQ(s.offset[kEntryCurrent].b[0], 30);
}

TEST(AdjustValues, LedSwitchesKeepOneColourOrPutOneOut) {
  struct Case {
    int only, off;
    uint16_t want[3];
  };
  const Case cases[] = {{0, 0, {1, 2, 3}}, {1, 0, {1, 0, 0}}, {2, 0, {0, 2, 0}}, {3, 0, {0, 0, 3}},
                        {0, 1, {0, 2, 3}}, {0, 3, {1, 2, 0}}, {2, 2, {0, 0, 0}}, {4, 5, {1, 2, 3}}};
  for (const Case& c : cases) {
    CScannerRuva s;
    for (int side = 0; side < 2; ++side)
      for (int k = 0; k < 3; ++k) s.ApplyMessage(23 + 2 * k + side, k + 1);
    // Front by the front codes; the back keeps all three with no codes.
    s.ApplyMessage(40, c.only);
    s.ApplyMessage(43, c.off);
    s.ApplyLedSwitches();
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(s.group[kGroupCurrentFront].w[k], c.want[k]) << c.only << c.off << k;
      EXPECT_EQ(s.group[kGroupCurrentBack].w[k], k + 1);
    }
  }
}

// The page steps' reading of the command queue, up to the point where a
// page would be scanned: what ends the run, what is thrown, what passes on.
TEST(ScanThreads, ThePageStepsEndOnTheEndMarkerThrowCarriedErrorsAndPassTheRestOn) {
  enum Outcome { kNoPage, kThrown };
  struct Case {
    const char* name;
    std::vector<int32_t> commands;  // message types; 2 is tag 2 = 300
    Outcome outcome;
    std::vector<int32_t> passedOn;
  };
  const std::vector<Case> cases = {
      {"end", {kMsgEnd}, kNoPage, {}},
      {"value then end", {kMsgLong, kMsgEnd}, kNoPage, {kMsgLong}},
      {"marker then end", {kMsgPageStart, kMsgString, kMsgEnd}, kNoPage, {kMsgPageStart, kMsgString}},
      {"error", {kMsgLong, kMsgCmdError, kMsgEnd}, kThrown, {kMsgLong}},
  };
  for (bool endPage : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (endPage ? " after a page" : " before a page"));
      CScannerRuva s;
      for (int32_t type : c.commands) {
        std::unique_ptr<CMessage> m;
        if (type == kMsgEnd) m = std::make_unique<CMessageEnd>();
        if (type == kMsgLong) m = std::make_unique<CMessageLong>(kTagXResolution, 300);
        if (type == kMsgPageStart) m = std::make_unique<CMessagePageStart>();
        if (type == kMsgString) m = std::make_unique<CMessageString>(kStatusTextId, "text");
        if (type == kMsgCmdError) m = std::make_unique<CCmdError>(std::string("carried"));
        s.CommandQueue().Post(std::move(m));
      }
      CMessageQueue out(true);
      std::unique_ptr<CCmdError> error;
      int result = -1;
      // The results read of a page's end fails here without a device, and
      // is dropped; the page end goes out first.
      error.reset(Failure([&] { result = endPage ? s.EndPage(out) : s.BeginPage(out); }).release());
      if (c.outcome == kThrown) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->GetErrorMessage(), "carried");
      } else {
        ASSERT_FALSE(error) << error->GetErrorMessage();
        EXPECT_EQ(result, 0);
      }
      std::vector<int32_t> got;
      std::unique_ptr<CMessage> m;
      while (out.TryGet(m)) got.push_back(m->GetType());
      std::vector<int32_t> want = c.passedOn;
      if (endPage) want.insert(want.begin(), kMsgPageEnd);
      EXPECT_EQ(got, want);
      // A value on the way is applied to the scanner's settings.
      const bool value = std::find(c.commands.begin(), c.commands.end(), kMsgLong) != c.commands.end();
      EXPECT_EQ(s.xResolution, value ? 300 : 0);
    }
  }
  // A set stop flag ends both steps without waiting for a message.
  CScannerRuva s;
  s.SetStop(true);
  CMessageQueue out(true);
  EXPECT_EQ(s.BeginPage(out), 0);
  EXPECT_EQ(s.EndPage(out), 0);
  EXPECT_EQ(s.EndScan(out), 0);
  std::vector<int32_t> got;
  std::unique_ptr<CMessage> m;
  while (out.TryGet(m)) got.push_back(m->GetType());
  EXPECT_EQ(got, (std::vector<int32_t>{kMsgPageEnd, kMsgEnd}));
}

// The threads run against the device: the command queue carries the
// page's settings, a start and an end.
class ScanThreadsOnTheDevice : public AdjustScans {
 protected:
  void PostPage(int32_t window, int32_t dpi, int32_t lines) {
    CMessageQueue& q = scanner_.CommandQueue();
    const int32_t values[][2] = {{kTagScanCode, window}, {kTagDuplex, 0},  {kTagXResolution, dpi},
                                 {kTagYResolution, dpi}, {kTagWidth, dpi == 600 ? 5616 : 2808},
                                 {kTagLength, lines},    {kTagLeft, 0},    {kTagTop, 0},
                                 {kTagBitsPerPixel, 8},  {kTagSamplesPerPixel, 1}};
    for (const auto& v : values) q.Post(std::make_unique<CMessageLong>(v[0], v[1]));
    q.Post(std::make_unique<CMessageStart>());
    q.Post(std::make_unique<CMessageEnd>());
  }
  std::unique_ptr<CMessageImage> Run(int32_t window, int32_t dpi, int32_t lines, CSetting& seen) {
    seen = scanner_;
    scanner_.StartThreads();
    PostPage(window, dpi, lines);
    std::unique_ptr<CMessageImage> page;
    std::unique_ptr<CCmdError> error(Failure([&] { page = scanner_.ReceivePageImage(seen); }));
    scanner_.StopScan();
    if (error) ADD_FAILURE() << error->GetErrorMessage();
    return page;
  }
};

TEST_F(ScanThreadsOnTheDevice, AWindowIdPageComesBackAsOneImageOfPlacedPixels) {
  Connect();
  // Light and dark windows send no adjust data: the device scans with what
  // it was sent last.
  SetLeds(1500);
  scanner_.SendAdjustData();
  struct Case {
    int32_t dpi, lines;
  };
  for (const Case c : {Case{300, 40}, Case{600, 24}}) {
    SCOPED_TRACE(c.dpi);
    const int32_t full = c.dpi == 600 ? 5616 : 2808, pixels = c.dpi == 600 ? 5104 : 2552;
    CSetting seen;
    auto light = Run(kWindowLight, c.dpi, c.lines, seen);
    auto dark = Run(kWindowDark, c.dpi, c.lines, seen);
    ASSERT_TRUE(light);
    ASSERT_TRUE(dark);
    // The settings followed the page's value messages.
    EXPECT_EQ(seen.scanCode, kWindowDark);
    EXPECT_EQ(seen.xResolution, c.dpi);
    EXPECT_EQ(seen.lineBytes, full);
    for (const auto* page : {light.get(), dark.get()}) {
      EXPECT_EQ(page->nWidth, full);
      EXPECT_EQ(page->nHeight, c.lines);
      EXPECT_EQ(page->nLineBytes, full);
      EXPECT_EQ(page->nBitsPerSample, 8);
    }
    // Every placed pixel lit is well above its dark; the bytes after the
    // placed pixels stay 0.
    for (int y = 0; y < c.lines; y += 7)
      for (int x = 0; x < full; ++x) {
        const uint8_t l = light->lpData[y * full + x], d = dark->lpData[y * full + x];
        if (x < pixels) {
          ASSERT_GT(l, d + 60) << x << "," << y;
        } else {
          ASSERT_EQ(l, 0) << x;
          ASSERT_EQ(d, 0) << x;
        }
      }
  }
  // Every queue is empty and the threads gone: a wait returns at once.
  scanner_.WaitForImageThreads();
  EXPECT_TRUE(scanner_.ImageQueue().IsEmpty());
  EXPECT_TRUE(scanner_.ScanQueue().IsEmpty());
  EXPECT_TRUE(scanner_.CommandQueue().IsEmpty());
}

TEST_F(ScanThreadsOnTheDevice, TheWindowIdChoosesWhatGoesBeforeTheScan) {
  Connect();
  struct Case {
    int32_t window;
    uint8_t scanId;      // the id SCAN names
    bool adjustData;     // the adjust data goes first
    bool reportValue;    // tag 12 comes back with the page
  };
  const Case cases[] = {{kWindowSaturation, 0xFE, true, true}, {509, 0xFD, true, true}, {511, 0xFE, true, true},
                        {kWindowLight, 0xFE, false, false},    {kWindowDark, 0xFF, false, false}};
  scanner_.reportWord = 0x1234;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    scanner_.TakeSent();
    CSetting seen(scanner_);
    scanner_.StartThreads();
    PostPage(c.window, 300, 8);
    bool reported = false;
    // The value messages come before the page's bands: follow them.
    std::unique_ptr<CMessageImage> page;
    for (;;) {
      std::unique_ptr<CMessage> m;
      ASSERT_TRUE(vxtest::WaitUntil([&] { return scanner_.ImageQueue().TryGet(m); }));
      ASSERT_TRUE(m);
      if (m->GetType() == kMsgLong && static_cast<CMessageLong&>(*m).tag == kTagReportWord) {
        reported = true;
        EXPECT_EQ(static_cast<CMessageLong&>(*m).value, 0x1234);
      }
      if (m->GetType() == kMsgEnd) break;
    }
    scanner_.StopScan();
    EXPECT_EQ(reported, c.reportValue);
    std::vector<uint8_t> opcodes;
    uint8_t id = 0;
    for (const auto& sent : scanner_.TakeSent()) {
      if (sent.cdb[0] == 0xE1 || sent.cdb[0] == 0x1B) opcodes.push_back(sent.cdb[0]);
      if (sent.cdb[0] == 0x1B) id = sent.data[0];
    }
    EXPECT_EQ(opcodes, c.adjustData ? (std::vector<uint8_t>{0xE1, 0x1B}) : (std::vector<uint8_t>{0x1B}));
    EXPECT_EQ(id, c.scanId);
  }
}

TEST_F(ScanThreadsOnTheDevice, ADeviceErrorEndsTheRunAndIsThrownWithItsEnd) {
  Connect();
  Emulator().InjectFault(devsim::Fault::NotReady);
  CSetting seen(scanner_);
  scanner_.StartThreads();
  PostPage(kWindowLight, 300, 8);
  const auto error = Failure([&] { scanner_.ReceivePageImage(seen); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetSenseKey(), 2);  // not ready
  scanner_.StopScan();
  Emulator().ClearFault(devsim::Fault::NotReady);
}

TEST_F(ScanThreadsOnTheDevice, AStopEndsAScanThreadThatWaitsForItsStart) {
  Connect();
  scanner_.StartThreads();
  scanner_.SetStop(true);
  std::unique_ptr<CMessage> last;
  ASSERT_TRUE(vxtest::WaitUntil([&] { return scanner_.ImageQueue().TryGet(last); }));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->GetType(), kMsgEnd);
  scanner_.WaitForImageThreads();
  scanner_.SetStop(false);
  EXPECT_TRUE(scanner_.TakeSent().empty());  // nothing was sent for a page
}

TEST_F(ScanThreadsOnTheDevice, APageScanTakesTheFullSensorWidthAndFailsWithoutPaperWithTheThreadsEnded) {
  Connect();
  scanner_.xResolution = scanner_.yResolution = 300;
  ASSERT_EQ(scanner_.duplex, 1);  // both sides, as the settings ask
  CImage page;
  ASSERT_TRUE(scanner_.ScanPageImage(page));
  EXPECT_EQ(page.nWidth, 2 * 2808);
  EXPECT_EQ(page.nLineBytes, 2 * 2808);
  EXPECT_EQ(page.nBitsPerSample, 8);
  EXPECT_GT(page.nHeight, 100);
  // The full sensor width was asked for, not the narrower window.
  bool window = false;
  for (const auto& sent : scanner_.TakeSent())
    if (sent.cdb[0] == 0x24) {
      window = true;
      EXPECT_EQ((sent.data[22] << 24) | (sent.data[23] << 16) | (sent.data[24] << 8) | sent.data[25],
                2808 * 1200 / 300);
    }
  EXPECT_TRUE(window);
  EXPECT_EQ(scanner_.width, 2808);

  Emulator().InjectFault(devsim::Fault::NoPaper);
  CImage none;
  const auto error = Failure([&] { scanner_.ScanPageImage(none); });
  ASSERT_TRUE(error);
  EXPECT_EQ(none.nHeight, 0);
  scanner_.WaitForImageThreads();
  EXPECT_TRUE(scanner_.ImageQueue().IsEmpty());
  EXPECT_TRUE(scanner_.ScanQueue().IsEmpty());
  EXPECT_TRUE(scanner_.CommandQueue().IsEmpty());
}

}  // namespace
