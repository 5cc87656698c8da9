// The read loop on the emulated scanner: a page read in transfer units
// through the data requests, ended by the short read with -4522; a page
// held in a page buffer handed out piece by piece; and the check of the
// scan parameters against the data kept in the scanner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "../../core/tests/device_test_support.h"
#include "core/ReadRecords.h"
#include "core/ScanDataBuffer.h"
#include "devsim/device.h"
#include "flow/ReadLoop.h"
#include "model/RuvaDriver.h"
#include "TovClassLib/ImageInfo.h"

namespace {

using devtest::DeviceTest;

constexpr uint32_t kRawRow300 = 3 * 936;  // one side's raw samples at 300 dpi
constexpr uint32_t kInch = 1200;          // window units
// A two-sided frame lasts the 120 lines (10.16 mm at 300 dpi) by which the
// back sensor trails longer than its window: a window of 180 lines gives
// a frame of 300.
constexpr uint32_t kFrameOf300Lines = kInch * 180 / 300;
constexpr uint32_t kMessageBytes = 0x100000;

class ReadLoopTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    driver_ = std::make_unique<RuvaDriverC>();
    driver_->NewDriver();
    driver_->Device().Open("STI - 0000");
    // Straight to the emulated device: it sends the raw page as it is.
    m().UsedVirtualScanner = 0;
    driver_->BitsPerSample.SetLong(0, 8);
    driver_->SamplesPerPixel.SetLong(0, 1);
    driver_->TagAutoSize.SDKTagLongC::SetLong(0, 0);
  }
  void TearDown() override {
    driver_.reset();
    DeviceTest::TearDown();
  }
  DriverMembersC& m() { return *driver_->Members(); }

  // Data requests until the page ends; the data messages they queued and
  // the code that ended the page.
  struct Page {
    std::vector<uint32_t> sizes;
    std::vector<uint8_t> bytes;
    int code = 0;
    int requests = 0;
  };
  Page ReadPage() {
    Page p;
    for (; p.requests < 100; ++p.requests) {
      SDKMsgPtr out;
      try {
        driver_->ScanReadDataProc(out, p.requests);
      } catch (int code) {
        p.code = code;
        ++p.requests;
        break;
      }
      EXPECT_EQ(out, nullptr);
    }
    while (SDKMsgPtr msg = m().m_qScan.Get(0)) {
      if (msg->Kind() != SDKMsgKind::Data) continue;
      auto* data = static_cast<SDKMsgDataC*>(msg.get());
      p.sizes.push_back(data->Size());
      p.bytes.insert(p.bytes.end(), data->Data(), data->Data() + data->Size());
    }
    return p;
  }

  std::unique_ptr<RuvaDriverC> driver_;
};

TEST_F(ReadLoopTest, APageIsReadInTransferUnitsAndEndsWithTheShortRead) {
  const uint32_t pageBytes = 300 * 2 * kRawRow300;
  // A transfer unit that the page is not a multiple of: the short read's
  // part line is cut off.
  constexpr uint32_t kLine = 5000;
  m().m_FrontWindowImage.lineBytes = kLine;
  m().m_FrontWindowImage.bufferSize = pageBytes;
  // READs of at most 300000 bytes, cut to the device's transfer unit.
  m().m_MaxTransferBytes = 300000;
  std::vector<devtest::SentCommand> sent;
  devtest::StartRawDuplexScan(*driver_, kFrameOf300Lines);
  devtest::RecordCommands(&sent);
  const Page page = ReadPage();
  devtest::RecordCommands(nullptr);

  EXPECT_EQ(page.code, -4522);
  // Whole lines per message, an even number of them, within 1 MiB.
  const uint32_t perRead = (kMessageBytes / kLine - 1) * kLine;
  ASSERT_EQ(page.sizes.size(), 2u);
  EXPECT_EQ(page.sizes[0], perRead);
  EXPECT_EQ(page.sizes[1], (pageBytes - perRead) / kLine * kLine);
  // Each message was read in READs of at most the maximum transfer length.
  size_t reads = 0;
  for (const auto& c : sent)
    if (!c.cdb.empty() && c.cdb[0] == 0x28) {
      ++reads;
      const uint32_t length = uint32_t(c.cdb[6]) << 16 | uint32_t(c.cdb[7]) << 8 | c.cdb[8];
      EXPECT_LE(length, 300000u);
      EXPECT_EQ(length % 2, 0u);
    }
  EXPECT_EQ(reads, 4u + 3u);
  EXPECT_EQ(m().m_nReadPageCount, 1u);
  // The side's progress and the page's transfer record start again.
  EXPECT_EQ(m().m_TransferUnit[0].bytesRead, 0u);
  EXPECT_EQ(m().m_TransferUnit[0].bSetUp, 0);
  EXPECT_EQ(m().m_TransferRecord.bSetUp, 0);
}

TEST_F(ReadLoopTest, APageThatEndsWithAWholeReadStillEndsWithTheShortRead) {
  // Units of 50 raw lines: a READ carries two of them, and the frame of
  // 300 lines is three READs; the fourth gets nothing.
  const uint32_t unit = 50 * 2 * kRawRow300;
  m().m_FrontWindowImage.lineBytes = static_cast<int32_t>(unit);
  m().m_FrontWindowImage.bufferSize = 6 * unit;
  devtest::StartRawDuplexScan(*driver_, kFrameOf300Lines);
  const Page page = ReadPage();
  EXPECT_EQ(page.code, -4522);
  EXPECT_EQ(page.sizes, (std::vector<uint32_t>{2 * unit, 2 * unit, 2 * unit, 0}));
}

// The end of a page read from the scanner counts the page and, for a
// one-sided sheet, its feed; a re-sampled page is counted when its memory
// is released, not here. The next page patches its own JPEG header.
TEST_F(ReadLoopTest, ThePagesEndCountsItUnlessItsReSamplingDoes) {
  const uint32_t unit = 50 * 2 * kRawRow300;
  for (const bool resampling : {false, true}) {
    SCOPED_TRACE(resampling);
    driver_->TagScannedPageCount.SetLong(0, 0);
    driver_->TagFeedCount.SetLong(0, 0);
    m().m_ReSamplingState = {};
    if (resampling) m().m_ReSamplingState.decided = m().m_ReSamplingState.on = 1;
    m().m_bDuplex = 0;
    m().m_FrontWindowImage.lineBytes = static_cast<int32_t>(unit);
    m().m_FrontWindowImage.bufferSize = 6 * unit;
    devtest::StartRawDuplexScan(*driver_, kFrameOf300Lines);
    driver_->AllReset(kStateJpegPatched, 0);
    ASSERT_EQ(ReadPage().code, -4522);
    EXPECT_EQ(driver_->TagScannedPageCount.GetLongValue(0), resampling ? 0 : 1);
    EXPECT_EQ(driver_->TagFeedCount.GetLongValue(0), resampling ? 0 : 1);
    EXPECT_FALSE(driver_->ScannerStateFlag(kStateJpegPatched));
  }
}

TEST_F(ReadLoopTest, AFailedReadEndsTheRequestWithItsCode) {
  m().m_FrontWindowImage.lineBytes = 2 * kRawRow300;
  // No scan was started: the device has no page to send.
  const Page page = ReadPage();
  EXPECT_NE(page.code, 0);
  EXPECT_NE(page.code, -4522);
  EXPECT_TRUE(page.sizes.empty());
  EXPECT_EQ(m().m_nReadPageCount, 0u);
}

// A page put into the front buffer as the prescan leaves it.
std::vector<uint8_t> HoldPage(DriverMembersC& m, uint32_t lines, uint32_t line) {
  std::vector<uint8_t> data(size_t{lines} * line);
  std::iota(data.begin(), data.end(), uint8_t{1});
  CScanDataBuffer& b = *m.m_pPageFrontImageBuffer;
  b.Reset();
  b.Write(data.data(), static_cast<uint32_t>(data.size()), true);
  b.Fields().bHeldPage = 1;
  b.Fields().dwBytesPerLine = line;
  return data;
}

TEST_F(ReadLoopTest, AHeldPageIsHandedOutFromThePageBuffer) {
  struct Case {
    const char* name;
    uint32_t lines, line, sync, mode;
    std::vector<uint32_t> sizes;
  };
  const Case cases[] = {
      // Exactly two messages: the second one is full and the last.
      {"whole messages", 2048, 1024, 1024, 0, {kMessageBytes, kMessageBytes}},
      {"short last", 1500, 1024, 1024, 0, {kMessageBytes, 476 * 1024}},
      // Lines padded to the announced transfer line of 1030 bytes.
      {"padded", 10, 1024, 1030, 0, {10 * 1030}},
      {"jpeg", 1536, 1024, 0, 128, {kMessageBytes, kMessageBytes / 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m().m_dwTransferMode = c.mode;
    m().m_lTransferWidthSync = static_cast<int32_t>(c.sync);
    const std::vector<uint8_t> held = HoldPage(m(), c.lines, c.line);
    const Page page = ReadPage();
    EXPECT_EQ(page.code, -4522);
    EXPECT_EQ(page.requests, static_cast<int>(c.sizes.size()));
    EXPECT_EQ(page.sizes, c.sizes);
    if (c.sync == c.line || c.mode == 128) {
      EXPECT_EQ(page.bytes, held);
    } else {
      for (uint32_t i = 0; i < c.lines; ++i) {
        EXPECT_EQ(0, std::memcmp(page.bytes.data() + i * c.sync, held.data() + i * c.line, c.line));
        EXPECT_EQ(page.bytes[i * c.sync + c.line], 0);
      }
    }
    // The buffer is empty for the next page.
    EXPECT_EQ(m().m_pPageFrontImageBuffer->GetSize(), 0u);
    EXPECT_EQ(m().m_pPageFrontImageBuffer->Fields().bHeldPage, 0);
  }
  m().m_dwTransferMode = 5;
  HoldPage(m(), 4, 16);
  EXPECT_EQ(ReadPage().code, -4433);
}

TEST_F(ReadLoopTest, APendingPageObjectIsWrittenIntoTheBufferFirst) {
  auto image = std::make_unique<CImageInfo>();
  image->CreateImage(64, 8, 8, 1, 0);
  std::memset(image->GetPtr(), 0x5A, image->Size());
  const uint32_t size = image->Size();
  CScanDataBuffer& b = *m().m_pPageBackImageBuffer;
  b.AttachImage(std::move(image));
  b.Fields().bHeldPage = 1;
  b.Fields().bPendingObject = 1;
  m().m_dwTransferMode = 0;
  m().m_lTransferWidthSync = 0;
  const Page page = ReadPage();
  EXPECT_EQ(page.code, -4522);
  EXPECT_EQ(page.bytes, std::vector<uint8_t>(size, 0x5A));
  EXPECT_FALSE(b.HasImage());
}

TEST_F(ReadLoopTest, KeptDataAreErasedOnlyWhenTheScanParametersChange) {
  RuvaDriverC& d = *driver_;
  BypassScope bypass(&d);
  d.ScanSide.SetLongValue(0, 0);
  EXPECT_TRUE(d.DataErase()) << "nothing was scanned yet";
  EXPECT_FALSE(d.DataErase());
  d.XResolution.SDKTagRatC::SetRat(0, SDKRatC(d.XResolution.GetRatValue(0).ToLong() == 300 ? 200 : 300));
  EXPECT_TRUE(d.DataErase());
  EXPECT_FALSE(d.DataErase());
  // A side change counts unless the kept data's side was open (32).
  d.ScanSide.SetLongValue(0, 2);
  EXPECT_TRUE(d.DataErase());
  m().m_LastImageParameter.nScanSide = 32;
  d.ScanSide.SetLongValue(0, 0);
  EXPECT_FALSE(d.DataErase());
}

// With the automatic size and the side's length still open (no piece
// planned, nothing read), the sheet is fed and measured before the side's
// first READ: OBJECT POSITION 1, then the size detection, whose result is
// kept with the batch's resolutions; the READ is cut to whole lines and
// kept 4 bytes off them, less where more would pass the count asked for.
// A side being read is only cut. The measurement is the model's (a test
// double here records it).
class MeasuringDriver : public SDK_DRIVERC {
 public:
  int ObjectPosition(int function) override {
    positions.push_back(function);
    return 0;
  }
  void SizeDetect(DriverMembersC::HardPaperSize* result) override {
    ++measured;
    result->ratWidth = SDKRatC(17, 2);
    result->ratLength = SDKRatC(11);
  }
  std::vector<int> positions;
  int measured = 0;
};

TEST(ReadSizeAdjust, AnOpenLengthIsMeasuredBeforeTheSidesFirstRead) {
  MeasuringDriver d;
  d.NewDriver();
  BypassScope bypass(&d);
  DriverMembersC& m = *d.Members();
  m.UsedVirtualScanner = 0;
  d.TagAutoSize.SDKTagLongC::SetLong(0, 1);
  m.m_ratStartXResolution = SDKRatC(300);
  m.m_ratStartYResolution = SDKRatC(200);
  struct Case {
    uint32_t piecesLeft, bytesRead, count, expected;
    bool measured;
  } cases[] = {
      {0, 0, 2000, 1804, true},    // 6 lines of 300: 1800, then 4 more
      {0, 0, 1802, 1796, true},    // 4 more would pass 1802
      {2, 0, 2000, 1800, false},   // pieces planned
      {0, 900, 2000, 1800, false}, // the side is being read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    d.positions.clear();
    d.measured = 0;
    m.m_bCurrentSideFront = 1;
    m.m_ScanArea[0].bSizeNotice = 0;
    m.m_HardPaperSizeDetect = DriverMembersC::HardPaperSize{};
    TransferUnitRecord& unit = m.m_TransferUnit[0];
    unit = TransferUnitRecord{};
    unit.bytesPerLine = 300;
    unit.piecesLeft = c.piecesLeft;
    unit.bytesRead = c.bytesRead;
    EXPECT_EQ(d.ReadSizeAdjust(c.count), c.expected);
    EXPECT_EQ(d.positions, c.measured ? std::vector<int>{1} : std::vector<int>{});
    EXPECT_EQ(d.measured, c.measured ? 1 : 0);
    const DriverMembersC::HardPaperSize& hard = m.m_HardPaperSizeDetect;
    EXPECT_EQ(hard.bValid, c.measured ? 1 : 0);
    if (c.measured) {
      EXPECT_EQ(hard.ratWidth, SDKRatC(17, 2));
      EXPECT_EQ(hard.ratFurther[0], SDKRatC(300));
      EXPECT_EQ(hard.ratFurther[1], SDKRatC(200));
    }
  }
  // The model reads through the virtual scanner, which measures the sheet
  // as it scans it: nothing is measured before, nothing cut.
  m.UsedVirtualScanner = 1;
  m.m_TransferUnit[0] = TransferUnitRecord{};
  m.m_TransferUnit[0].bytesPerLine = 300;
  d.positions.clear();
  EXPECT_EQ(d.ReadSizeAdjust(2000), 2000u);
  EXPECT_TRUE(d.positions.empty());
}

// A side's page processed again (a blank page dropped): the side's mark
// goes, with what was found for the page it had: its size record without
// the automatic size, the page-processing record with the automatic size
// taken from the image width and no scan-ahead, a spread's two measured
// sides.
TEST_F(ReadLoopTest, AProcessedAgainSideForgetsWhatWasFoundOnItsPage) {
  RuvaDriverC& d = *driver_;
  BypassScope bypass(&d);
  struct Case {
    const char* name;
    long autoSize, method, scanAhead, spread;
    bool sizeCleared, recordCleared;
  } cases[] = {
      {"no automatic size", 0, 1, 0, 0, true, false},
      {"automatic size, no scan-ahead", 1, 1, 0, 0, false, true},
      {"automatic size with scan-ahead", 1, 1, 1, 0, false, false},
      {"a spread", 0, 1, 0, 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d.TagAutoSize.SDKTagLongC::SetLong(0, c.autoSize);
    d.TagAutoSizeMedthod.SDKTagLongC::SetLong(0, c.method);
    d.ScanAhead.SDKTagLongC::SetLong(0, c.scanAhead);
    d.TagSpreadSize.SDKTagLongC::SetLong(0, c.spread);
    m().m_bCurrentSideFront = 1;
    m().m_PageProcessingSet.front = m().m_PageProcessingSet.back = 1;
    m().m_ScanArea[0].bSizeNotice = m().m_ScanArea[1].bSizeNotice = 1;
    m().m_PageProcessInfo.count = 5;
    m().m_HardPaperSizeSide[0].bValid = m().m_HardPaperSizeSide[1].bValid = 1;
    d.PageProcessingDone(600);
    EXPECT_EQ(m().m_PageProcessingSet.front, 0);
    EXPECT_EQ(m().m_PageProcessingSet.back, 1) << "the other side's mark stays";
    EXPECT_EQ(m().m_ScanArea[0].bSizeNotice, c.sizeCleared ? 0 : 1);
    EXPECT_EQ(m().m_ScanArea[1].bSizeNotice, 1);
    EXPECT_EQ(m().m_PageProcessInfo.count, c.recordCleared ? 0 : 5);
    EXPECT_EQ(m().m_HardPaperSizeSide[0].bValid, c.spread ? 0 : 1);
    EXPECT_EQ(m().m_HardPaperSizeSide[1].bValid, c.spread ? 0 : 1);
  }
  d.TagSpreadSize.SDKTagLongC::SetLong(0, 0);
}

TEST_F(ReadLoopTest, AllResetSetsThenClears) {
  RuvaDriverC& d = *driver_;
  m().m_TransferUnit[0].bSetUp = m().m_TransferUnit[1].bSetUp = 1;
  d.AllReset(0x0001 | 0x0020 | 0x4000, 0x4000);
  EXPECT_TRUE(d.ScannerStateFlag(0x0001));
  EXPECT_TRUE(d.ScannerStateFlag(0x0020));
  EXPECT_FALSE(d.ScannerStateFlag(0x4000));
  EXPECT_EQ(m().m_TransferUnit[0].bSetUp, 0);
  EXPECT_EQ(m().m_TransferUnit[1].bSetUp, 0);
  m().m_bSheetFed = 1;
  d.AllReset(0, 0xFFFF);
  for (int bit = 0; bit < 16; ++bit) EXPECT_FALSE(d.ScannerStateFlag(uint16_t(1u << bit)));
  EXPECT_EQ(m().m_bSheetFed, 0);
}

}  // namespace

// Lines of the virtual scanner come packed; the page's tags announce lines
// rounded up to 4 pixels. Widening must keep every line where it starts,
// repeat the last pixel into the spare bytes and drop a part line.
TEST(WidenReadLines, LinesMoveToTheAnnouncedWidthAndRepeatTheirLastPixel) {
  struct Case {
    const char* name;
    uint32_t line, padded, pixel, lines, extra, capacity;
  } cases[] = {
      {"grey 5 -> 8", 5, 8, 1, 4, 0, 64},
      {"colour 3x3 -> 3x4", 9, 12, 3, 3, 0, 64},
      {"a part line is dropped", 5, 8, 1, 2, 3, 64},
      {"no more lines than fit widened", 5, 8, 1, 6, 0, 40},
      {"bilevel pads with zero", 3, 4, 0, 2, 0, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SDKMsgDataC message(c.capacity);
    const uint32_t size = c.line * c.lines + c.extra;
    ASSERT_LE(size, c.capacity);
    for (uint32_t i = 0; i < size; ++i) message.Data()[i] = static_cast<uint8_t>(i + 1);
    message.SetSize(size);
    PageTransferRecord record;
    record.unitBytes = c.line;
    record.paddedLineBytes = c.padded;
    record.pixelBytes = c.pixel;
    WidenReadLines(&message, record);

    const uint32_t kept = std::min(c.lines, c.capacity / c.padded);
    ASSERT_EQ(message.Size(), kept * c.padded);
    for (uint32_t l = 0; l < kept; ++l) {
      const uint8_t* row = message.Data() + l * c.padded;
      for (uint32_t b = 0; b < c.line; ++b) EXPECT_EQ(row[b], static_cast<uint8_t>(l * c.line + b + 1));
      for (uint32_t b = c.line; b < c.padded; ++b)
        EXPECT_EQ(row[b], c.pixel ? row[b - c.pixel] : 0) << "line " << l << " byte " << b;
    }
  }
}

// A record without padding leaves the data alone.
TEST(WidenReadLines, WithoutPaddingNothingChanges) {
  SDKMsgDataC message(16);
  message.SetSize(7);
  std::memset(message.Data(), 0x5A, 7);
  PageTransferRecord record;
  record.unitBytes = 5;
  WidenReadLines(&message, record);
  EXPECT_EQ(message.Size(), 7u);
}

// While a page's length is open a READ takes whole lines, no more than
// fit the message once widened; a count shorter than a line stays.
TEST(WholeLineReadBytes, WholeLinesThatFitWidened) {
  struct Case {
    const char* name;
    uint32_t count, capacity, line, padded, want;
  } cases[] = {
      {"colour, widened", 1048576, 1048576, 5103, 5112, 205 * 5103},
      {"colour, not widened", 1048576, 1048576, 3828, 0, 273 * 3828},
      {"whole lines already", 10 * 5103, 1048576, 5103, 5112, 10 * 5103},
      {"the widened lines must fit", 100, 100, 9, 12, 8 * 9},
      {"grey, widened: one line less fits", 1048576, 1048576, 1701, 1704, 615 * 1701},
      {"less than a line stays", 7, 64, 9, 12, 7},
      {"padding not wider", 1000, 1048576, 9, 9, 111 * 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageTransferRecord record;
    record.unitBytes = c.line;
    record.paddedLineBytes = c.padded;
    EXPECT_EQ(WholeLineReadBytes(c.count, c.capacity, record), c.want);
  }
}

// A page whose length is open is read in message-sized READs: cut to whole
// lines and widened, the messages carry every line of the stream once, in
// order, each at the start of its widened line.
TEST(WholeLineReadBytes, AStreamReadInMessagesLosesAndShiftsNoLine) {
  constexpr uint32_t kLine = 27, kPadded = 28, kLines = 100, kCapacity = 256;
  std::vector<uint8_t> stream(kLine * kLines);
  for (size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<uint8_t>(i * 7 + i / kLine);
  PageTransferRecord record;
  record.unitBytes = kLine;
  record.paddedLineBytes = kPadded;
  record.pixelBytes = 3;
  std::vector<uint8_t> page;
  size_t at = 0;
  for (int reads = 0; at < stream.size() && reads < 1000; ++reads) {
    SDKMsgDataC message(kCapacity);
    const uint32_t wanted = WholeLineReadBytes(kCapacity, kCapacity, record);
    const uint32_t got = static_cast<uint32_t>(std::min<size_t>(wanted, stream.size() - at));
    std::memcpy(message.Data(), stream.data() + at, got);
    message.SetSize(got);
    at += got;
    WidenReadLines(&message, record);
    page.insert(page.end(), message.Data(), message.Data() + message.Size());
  }
  ASSERT_EQ(at, stream.size());
  ASSERT_EQ(page.size(), size_t{kLines} * kPadded);
  for (uint32_t l = 0; l < kLines; ++l)
    ASSERT_EQ(std::memcmp(page.data() + size_t{l} * kPadded, stream.data() + size_t{l} * kLine, kLine), 0)
        << "line " << l;
}
