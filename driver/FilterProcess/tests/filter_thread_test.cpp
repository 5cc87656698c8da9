// The filter thread on a thread of its own: what the scan side puts into
// its input queue and what reaches the application's queue, in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "FilterProcess/FilterRecord.h"
#include "FilterProcess/ImageRequestList.h"
#include "FilterProcess/JpegPages.h"
#include "FilterProcess/JpegStream.h"
#include "FilterProcess/ToneLibraries.h"
#include "TovClassLib/ImageInfo.h"
#include "core/ForwardTags.h"
#include "core/SDK_DRIVERC.h"
#include "core/TovDriverCommon.h"
#include "kit/pixerr.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;

// The geometry of a test page as the page flow forwards it.
struct PageSpec {
  int32_t width = 8;           // pixels of a line
  int32_t sync = 8;            // bytes of a transferred line
  int32_t length = 6;          // lines of the page
  int32_t bits = 8;
  int32_t samples = 1;
  int32_t photometric = 1;     // black is zero
  int32_t planar = 1;
  int32_t upperOffset = 0;
  uint32_t state = 0;
  int32_t ratioDenominator = 1;  // 1: not scaled
  int32_t addScaleWidth = 8;
  int32_t addScaleLength = 6;
  int32_t compression = 1;
  int32_t trueCompression = 0;
};

ForwardTags* NewForwardTags(const PageSpec& p) {
  auto* record = new ForwardTags;
  record->lImageWidth = p.width;
  record->lImageLength = p.length;
  record->lBitsPerSample = p.bits;
  record->lSamplesPerPixel = p.samples;
  record->lTrueImageWidth = p.width;
  record->lTrueImageLength = p.length;
  record->lTrueBitsPerSample = p.bits;
  record->lTrueSamplesPerPixel = p.samples;
  // A positive page whose every bit counts, as the page flow records it.
  record->lUsedBitsPerSample = p.bits;
  record->lImaneNegaPosiPolarity = 1;
  record->lPhotometricInterpretation = p.photometric;
  record->lPlanarConfiguration = p.planar;
  record->lTransferWidthSync = p.sync;
  record->lUpperOffset = p.upperOffset;
  record->lScannerState = p.state;
  record->lAddScaleWidth = p.addScaleWidth;
  record->lAddScaleLength = p.addScaleLength;
  record->ratImageWidthPercentage[0] = 1;
  record->ratImageWidthPercentage[1] = p.ratioDenominator;
  record->ratImageLengthPercentage[0] = 1;
  record->ratImageLengthPercentage[1] = 1;
  record->lCompression = p.compression;
  record->lTrueComp = p.trueCompression;
  record->lpDeskewInfo = new DeskewInfo;  // owned by the page from here on
  return record;
}

std::unique_ptr<SDKMsgDataC> Data(const std::vector<uint8_t>& bytes) {
  auto data = std::make_unique<SDKMsgDataC>(static_cast<uint32_t>(bytes.size()));
  std::memcpy(data->Data(), bytes.data(), bytes.size());
  return data;
}

// `lines` lines of `sync` bytes, byte = 16 x line + column.
std::vector<uint8_t> Lines(int first, int lines, int sync) {
  std::vector<uint8_t> bytes;
  for (int y = first; y < first + lines; ++y)
    for (int x = 0; x < sync; ++x) bytes.push_back(static_cast<uint8_t>(16 * y + x));
  return bytes;
}

std::unique_ptr<SDKMsgTagLongC> Tag(uint16_t tag, long value) {
  return std::make_unique<SDKMsgTagLongC>(tag, value);
}

// A message the application receives, in a short form: "WS", "WD", "NP",
// "SD", "E<code>", "T<tag>=<value>", "R<tag>", "A<tag>", "D<size>".
struct Received {
  std::string form;
  std::vector<uint8_t> bytes;
};

class FilterThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { d.m_pqExtraGet = &input; }
  void TearDown() override {
    if (thread.joinable()) {
      input.Put(std::make_unique<SDKMsgScanDoneC>());
      thread.join();
    }
    M().m_qExtra.Clear();
  }
  DriverMembersC& M() { return *d.Members(); }

  void Start() {
    thread = std::thread([this] { d.CustomFilterPages(); });
  }
  void Join() { thread.join(); }
  void Put(SDKMsgPtr message) { input.Put(std::move(message)); }
  void WaitForOutput(size_t count) {
    ASSERT_TRUE(vxtest::WaitUntil([&] { return M().m_qExtra.Count() >= count; }));
  }

  // The page's leading messages: window start, the page's own tags, the
  // record of the page flow, the page mark.
  void PutPageHead(const PageSpec& p, bool filtered = true) {
    Put(std::make_unique<SDKMsgWindowStartC>(true));
    Put(Tag(259, 1));
    Put(std::make_unique<SDKMsgTagRatC>(282, SDKRatC(300, 1)));
    Put(Tag(2099, filtered ? 1 : 0));
    Put(Tag(kTagPointerRecord, reinterpret_cast<long>(NewForwardTags(p))));
  }
  void PutPageEnd() {
    Put(std::make_unique<SDKMsgWindowDoneC>());
    Put(std::make_unique<SDKMsgNextPageC>());
  }

  // Everything up to and including the thread's last message; the thread
  // has ended then.
  std::vector<Received> Output() {
    Join();
    std::vector<Received> out;
    while (SDKMsgPtr message = M().m_qExtra.Get(0)) out.push_back(Describe(*message));
    return out;
  }
  static Received Describe(const SDKMsgC& message) {
    switch (message.Kind()) {
      case SDKMsgKind::WindowStart: return {"WS", {}};
      case SDKMsgKind::WindowDone: return {"WD", {}};
      case SDKMsgKind::NextPage: return {"NP", {}};
      case SDKMsgKind::ScanDone: return {"SD", {}};
      case SDKMsgKind::Error:
        return {"E" + std::to_string(static_cast<const SDKMsgErrorC&>(message).m_nCode), {}};
      case SDKMsgKind::TagLong: {
        const auto& tag = static_cast<const SDKMsgTagLongC&>(message);
        return {"T" + std::to_string(tag.m_nTag) + "=" + std::to_string(tag.m_lValue), {}};
      }
      case SDKMsgKind::TagRat:
        return {"R" + std::to_string(static_cast<const SDKMsgTagRatC&>(message).m_nTag), {}};
      case SDKMsgKind::TagAscii:
        return {"A" + std::to_string(static_cast<const SDKMsgTagAsciiC&>(message).m_nTag), {}};
      case SDKMsgKind::Data: {
        const auto& data = static_cast<const SDKMsgDataC&>(message);
        return {"D" + std::to_string(data.Size()),
                std::vector<uint8_t>(data.Data(), data.Data() + data.Size())};
      }
      default: return {"?", {}};
    }
  }
  static std::vector<std::string> Forms(const std::vector<Received>& out) {
    std::vector<std::string> forms;
    for (const Received& r : out) forms.push_back(r.form);
    return forms;
  }
  // The bytes of every data message, joined.
  static std::vector<uint8_t> Bytes(const std::vector<Received>& out) {
    std::vector<uint8_t> bytes;
    for (const Received& r : out) bytes.insert(bytes.end(), r.bytes.begin(), r.bytes.end());
    return bytes;
  }

  SDK_DRIVERC d;
  SDKQueueC input;
  std::thread thread;
};

// The image tags of an 8-bit grey page of width 8 and length 6.
// A grey page whose record says black is zero goes out as it came, so its
// tag says black is zero too.
const std::vector<std::string> kGreyTags = {"T258=8", "T277=1", "T262=1", "T256=8", "T257=6"};

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST_F(FilterThreadTest, PageWithoutTheMarkPassesUnchangedWithItsExtraInformationBeforeWindowDone) {
  Start();
  PutPageHead(PageSpec{}, false);
  Put(Tag(2159, reinterpret_cast<long>(new CImageRequestList)));
  Put(std::make_unique<TovMsgPointerC>(Tag(1703, 42)));
  Put(Tag(2180, 1));
  Put(Tag(1448, 1));  // dropped after 2180
  Put(std::make_unique<SDKMsgTagAsciiC>(1735, "text"));
  Put(Data(Lines(0, 2, 8)));
  Put(Data({1, 2, 3}));  // passed on as it is, partial line and all
  PutPageEnd();
  Put(std::make_unique<SDKMsgWindowStartC>(true));
  Put(Tag(1448, 1));  // the next page: passed on again
  Put(std::make_unique<SDKMsgScanDoneC>());
  const auto out = Output();
  EXPECT_EQ(Forms(out), (std::vector<std::string>{"WS", "T259=1", "R282", "A1735", "D16", "D3",
                                                  "T1703=42", "WD", "NP", "WS", "T1448=1", "SD"}));
  std::vector<uint8_t> expected = Lines(0, 2, 8);
  expected.insert(expected.end(), {1, 2, 3});
  EXPECT_EQ(Bytes(out), expected);
  EXPECT_EQ(M().m_nFilterWindowCount, 2);
}

TEST_F(FilterThreadTest, FilteredPageSendsItsTagsThenWholeLinesAndDropsTheUpperOffset) {
  PageSpec p;
  p.upperOffset = 2;
  p.length = 6;  // lines to deliver after the offset
  Start();
  PutPageHead(p);
  Put(Data(Lines(0, 3, 8)));
  std::vector<uint8_t> piece = Lines(3, 2, 8);
  piece.insert(piece.end(), {0xAA, 0xBB, 0xCC});  // a partial line is cut off
  Put(Data(piece));
  Put(Data({1, 2, 3}));  // nothing whole in it: deleted
  Put(Data(Lines(5, 3, 8)));
  PutPageEnd();
  Put(std::make_unique<SDKMsgScanDoneC>());
  const auto out = Output();
  EXPECT_EQ(Forms(out), Concat({{"WS", "T259=1", "R282"}, kGreyTags,
                              {"D8", "D16", "D24", "WD", "NP", "SD"}}));
  EXPECT_EQ(Bytes(out), Lines(2, 6, 8));
}

TEST_F(FilterThreadTest, ShortPageIsFilledWithWhiteUpToItsLength) {
  struct Case {
    const char* name;
    int32_t bits, photometric, width, sync;
    uint8_t white;
    const char* tag;  // the photometric tag the application gets
  } cases[] = {{"grey", 8, 1, 8, 8, 0xFF, "T262=1"},
               {"grey, white is zero", 8, 0, 8, 8, 0x00, "T262=0"},
               {"bilevel", 1, 0, 32, 4, 0x00, "T262=0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SDK_DRIVERC driver;
    SDKQueueC queue;
    driver.m_pqExtraGet = &queue;
    PageSpec p;
    p.bits = c.bits;
    p.photometric = c.photometric;
    p.width = p.addScaleWidth = c.width;
    p.sync = c.sync;
    std::thread filter([&] { driver.CustomFilterPages(); });
    queue.Put(std::make_unique<SDKMsgWindowStartC>(true));
    queue.Put(Tag(2099, 1));
    queue.Put(Tag(kTagPointerRecord, reinterpret_cast<long>(NewForwardTags(p))));
    queue.Put(Data(Lines(0, 2, c.sync)));
    queue.Put(std::make_unique<SDKMsgWindowDoneC>());
    queue.Put(std::make_unique<SDKMsgScanDoneC>());
    filter.join();
    std::vector<Received> out;
    while (SDKMsgPtr message = driver.Members()->m_qExtra.Get(0)) out.push_back(Describe(*message));
    const std::string data = "D" + std::to_string(2 * c.sync);
    const std::string fill = "D" + std::to_string(4 * c.sync);
    EXPECT_EQ(Forms(out), (std::vector<std::string>{
                              "WS", "T258=" + std::to_string(c.bits), "T277=1", c.tag,
                              "T256=" + std::to_string(c.width), "T257=6", data, fill, "WD", "SD"}));
    std::vector<uint8_t> expected = Lines(0, 2, c.sync);
    expected.insert(expected.end(), 4 * c.sync, c.white);
    EXPECT_EQ(Bytes(out), expected);
  }
}

TEST_F(FilterThreadTest, PageWithoutDataStillGetsItsImageTagsAndAWhitePage) {
  PageSpec p;
  p.bits = 1;
  p.photometric = 1;  // a bilevel page without data is sent white is zero
  p.width = p.addScaleWidth = 32;
  p.sync = 4;
  Start();
  PutPageHead(p);
  PutPageEnd();
  Put(std::make_unique<SDKMsgScanDoneC>());
  const auto out = Output();
  EXPECT_EQ(Forms(out), (std::vector<std::string>{"WS", "T259=1", "R282", "T258=1", "T277=1",
                                                  "T262=0", "T256=32", "T257=6", "D24", "WD",
                                                  "NP", "SD"}));
  EXPECT_EQ(Bytes(out), std::vector<uint8_t>(24, 0x00));
}

TEST_F(FilterThreadTest, ReversedLineOrderSendsTheFillerFirstAndTheBlocksLastFirst) {
  PageSpec p;
  p.state = kStateReversedLines;
  Start();
  PutPageHead(p);
  Put(Data(Lines(0, 2, 8)));
  Put(Data(Lines(2, 2, 8)));
  PutPageEnd();
  Put(std::make_unique<SDKMsgScanDoneC>());
  const auto out = Output();
  // Tags go out with the first data and again with the joined page.
  EXPECT_EQ(Forms(out), Concat({{"WS", "T259=1", "R282"}, kGreyTags, kGreyTags,
                              {"D16", "D32", "WD", "NP", "SD"}}));
  std::vector<uint8_t> expected(16, 0xFF);
  for (int y = 3; y >= 0; --y) {
    const auto line = Lines(y, 1, 8);
    expected.insert(expected.end(), line.begin(), line.end());
  }
  EXPECT_EQ(Bytes(out), expected);
}

TEST_F(FilterThreadTest, WholePageModeSendsThePageAtTheWindowsEndWithThePositionTags) {
  PageSpec p;
  // Automatic size needs the whole page; the page is paper from edge to
  // edge (brighter than the edge finder's level), so it keeps its size.
  p.state = kStatePositionTags | kStateAutoPageSize;
  auto paper = [](int first, int lines) {
    std::vector<uint8_t> bytes = Lines(first, lines, 8);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(b + 0x80);
    return bytes;
  };
  Start();
  PutPageHead(p);
  Put(Data(paper(0, 3)));
  Put(Data(paper(3, 3)));
  PutPageEnd();
  Put(std::make_unique<SDKMsgScanDoneC>());
  const auto out = Output();
  EXPECT_EQ(Forms(out), Concat({{"WS", "T259=1", "R282"}, kGreyTags, kGreyTags,
                              {"D48", "T1835=0", "T1836=0", "WD", "NP", "SD"}}));
  // Bit 14 smooths the page too: it comes out as the averaging filter
  // gives the whole page.
  CImageInfo smoothed;
  smoothed.CreateImage(8, 6, 8, 1, kLineInterleaved);
  const auto lines = paper(0, 6);
  std::memcpy(smoothed.GetPtr(), lines.data(), lines.size());
  CImageInfo view(smoothed);
  CAvgFilter(1, 1).Whole(&smoothed, &view);
  const std::vector<uint8_t> expected(smoothed.GetPtr(), smoothed.GetPtr() + lines.size());
  EXPECT_NE(expected, lines);
  EXPECT_EQ(Bytes(out), expected);
}

TEST_F(FilterThreadTest, ColourPlanesAreInterleavedIntoPixels) {
  PageSpec p;
  p.width = p.addScaleWidth = 2;
  p.sync = 2;  // one plane row
  p.samples = 3;
  p.planar = 2;  // each line holds its three plane rows
  p.photometric = 1;
  p.length = p.addScaleLength = 1;
  Start();
  PutPageHead(p);
  Put(Data({1, 2, 10, 20, 100, 200}));
  PutPageEnd();
  Put(std::make_unique<SDKMsgScanDoneC>());
  const auto out = Output();
  EXPECT_EQ(Forms(out), (std::vector<std::string>{"WS", "T259=1", "R282", "T258=8", "T277=3",
                                                  "T262=2", "T284=1", "T256=2", "T257=1", "D6",
                                                  "WD", "NP", "SD"}));
  EXPECT_EQ(Bytes(out), (std::vector<uint8_t>{1, 10, 100, 2, 20, 200}));
}

TEST_F(FilterThreadTest, ErrorsEndTheThreadExceptAJobEnd) {
  struct Case {
    const char* name;
    SDKMsgPtr (*make)();
    bool ends;
  } cases[] = {
      {"job end", [] { return SDKMsgPtr(new SDKMsgErrorC(-4464)); }, false},
      {"paper jam", [] { return SDKMsgPtr(new SDKMsgErrorC(-4401)); }, true},
      {"scan done", [] { return SDKMsgPtr(new SDKMsgScanDoneC); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SDK_DRIVERC driver;
    SDKQueueC queue;
    driver.m_pqExtraGet = &queue;
    std::thread filter([&] { driver.CustomFilterPages(); });
    PageSpec p;
    queue.Put(std::make_unique<SDKMsgWindowStartC>(true));
    queue.Put(Tag(2099, 1));
    queue.Put(Tag(kTagPointerRecord, reinterpret_cast<long>(NewForwardTags(p))));
    queue.Put(c.make());
    queue.Put(std::make_unique<SDKMsgScanDoneC>());  // ends the thread when the error did not
    filter.join();
    std::vector<std::string> forms;
    while (SDKMsgPtr message = driver.Members()->m_qExtra.Get(0))
      forms.push_back(Describe(*message).form);
    const std::string last = Describe(*c.make()).form;
    std::vector<std::string> expected = Concat({{"WS"}, kGreyTags, {last}});
    if (c.name == std::string("scan done")) expected = {"WS", "SD"};
    if (!c.ends) expected.push_back("SD");
    EXPECT_EQ(forms, expected);
    EXPECT_EQ(queue.Count(), c.ends ? 1u : 0u);
    EXPECT_FALSE(driver.Members()->m_hFilterThread.IsSet());
    EXPECT_EQ(driver.Members()->m_dwFilterThreadId, 0u);
    queue.Clear();
  }
}

// A chain whose clip step fails on its first block.
class FailingChainDriver : public SDK_DRIVERC {
 public:
  FilterImage FltClip(FilterImage, TIP*, int, void*) override { throw int{PIX_ERR_NOMEM}; }
};

TEST_F(FilterThreadTest, FailureInTheChainEndsWithErrorAndScanDoneOnceTheScanThreadStopped) {
  FailingChainDriver driver;
  SDKQueueC queue;
  driver.m_pqExtraGet = &queue;
  driver.m_bScanning = true;
  std::thread filter([&] { driver.CustomFilterPages(); });
  PageSpec p;
  queue.Put(std::make_unique<SDKMsgWindowStartC>(true));
  queue.Put(Tag(2099, 1));
  queue.Put(Tag(kTagPointerRecord, reinterpret_cast<long>(NewForwardTags(p))));
  queue.Put(Data(Lines(0, 2, 8)));
  // The scan side still runs: what it puts now is flushed, records freed.
  queue.Put(Tag(kTagPointerRecord, reinterpret_cast<long>(NewForwardTags(p))));
  queue.Put(Tag(2159, reinterpret_cast<long>(new CImageRequestList)));
  queue.Put(std::make_unique<SDKMsgWindowDoneC>());
  ASSERT_TRUE(vxtest::WaitUntil([&] { return driver.Members()->m_bFilterTerminated != 0; }));
  // The scan side's next put fails, and it stops.
  EXPECT_THROW(driver.QueuePutBuffer(&driver.Members()->m_qScan, Tag(2099, 1)), int);
  driver.m_bScanning = false;
  filter.join();
  std::vector<std::string> forms;
  while (SDKMsgPtr message = driver.Members()->m_qExtra.Get(0))
    forms.push_back(Describe(*message).form);
  EXPECT_EQ(forms, Concat({{"WS"}, kGreyTags, {"E-4500", "SD"}}));
  EXPECT_EQ(queue.Count(), 0u);
  EXPECT_FALSE(driver.Members()->m_hFilterThread.IsSet());
}

TEST_F(FilterThreadTest, EndingDriverEndsTheThreadWithTheSoftwareError) {
  Start();
  PutPageHead(PageSpec{});
  Put(Data(Lines(0, 2, 8)));
  WaitForOutput(9);  // the block has gone out
  M().m_bEnding = 1;
  Put(Tag(kTagPointerRecord, reinterpret_cast<long>(NewForwardTags(PageSpec{}))));
  const auto out = Output();
  EXPECT_EQ(Forms(out), Concat({{"WS", "T259=1", "R282"}, kGreyTags, {"D16", "E-4433", "SD"}}));
  EXPECT_EQ(M().m_bFilterTerminated, 1);
  M().m_bEnding = 0;
}

TEST_F(FilterThreadTest, EndingDriverStopsTheSendOfAPage) {
  PageSpec p;
  p.ratioDenominator = 2;  // whole page: the data go out at the window's end
  Start();
  PutPageHead(p);
  Put(Data(Lines(0, 6, 8)));
  WaitForOutput(8);  // the image tags have gone out
  M().m_bEnding = 1;
  PutPageEnd();
  const auto out = Output();
  EXPECT_EQ(Forms(out), Concat({{"WS", "T259=1", "R282"}, kGreyTags, {"E-4433", "SD"}}));
  M().m_bEnding = 0;
}

// While page types are detected, a black-and-white page goes out black-is-
// zero on the windows that the state names: bit 0 the odd windows (the
// first, third, ... of the scan), bit 1 the even ones.
// A bilevel page made from a grey scan keeps the grey's black-is-zero
// record; its bytes follow the photometric tag the application was given,
// as a grey page's follow its record.
TEST(SendImageData, TheBytesFollowThePhotometricTheApplicationIsGiven) {
  struct Case {
    const char* name;
    int32_t bits, photometric;
    bool negative;         // the image's polarity flag: set bits are ink
    uint32_t blackIsZero;  // the page-type detection's state for odd windows
    uint8_t sent;          // of the byte 0xF0
  } cases[] = {
      {"bilevel from grey, white is zero announced", 1, 1, true, 0, 0xF0},
      {"bilevel, white is zero", 1, 0, true, 0, 0xF0},
      {"bilevel, positive image", 1, 0, false, 0, 0x0F},
      {"bilevel, black is zero announced", 1, 0, true, 1, 0x0F},
      {"grey, black is zero", 8, 1, false, 0, 0xF0},
      {"grey, white is zero", 8, 0, false, 0, 0x0F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SDK_DRIVERC driver;
    driver.DetectPageType.SDKTagLongC::SetLong(0, 1);
    driver.Members()->m_dwBlackIsZeroState = c.blackIsZero;
    driver.Members()->m_nFilterWindowCount = 1;
    TIP tip{};
    tip.lTrueBitsPerSample = c.bits;
    tip.lTrueSamplesPerPixel = 1;
    tip.lPhotometricInterpretation = c.photometric;
    auto image = std::make_unique<CImageInfo>();
    image->CreateImage(8, 1, c.bits, 1, kLineInterleaved);
    image->SetPolarityFlag(c.negative);
    image->GetPtr()[0] = 0xF0;
    driver.SendImageData(std::move(image), &tip, true);
    SDKMsgPtr message = driver.Members()->m_qExtra.Get(0);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(static_cast<SDKMsgDataC*>(message.get())->Data()[0], c.sent);
    driver.Members()->m_qExtra.Clear();
  }
}

TEST_F(FilterThreadTest, BilevelPolarityFollowsTheStateOfOddAndEvenWindows) {
  struct Case {
    uint32_t state;
    long detectPageType;
    std::vector<std::string> photometric;  // of the first and the second page
  };
  const Case cases[] = {
      {1, 1, {"T262=1", "T262=0"}},
      {2, 1, {"T262=0", "T262=1"}},
      {3, 1, {"T262=1", "T262=1"}},
      {0, 1, {"T262=0", "T262=0"}},
      {3, 0, {"T262=0", "T262=0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " detect " << c.detectPageType);
    M().m_nFilterWindowCount = 0;
    M().m_dwBlackIsZeroState = c.state;
    d.DetectPageType.SDKTagLongC::SetLong(0, c.detectPageType);
    PageSpec p;
    p.bits = 1;
    p.sync = 1;
    Start();
    for (int page = 0; page < 2; ++page) {
      PutPageHead(p);
      Put(Data(std::vector<uint8_t>(6, 0x0F)));
      PutPageEnd();
    }
    Put(std::make_unique<SDKMsgScanDoneC>());
    std::vector<std::string> photometric;
    for (const Received& r : Output())
      if (r.form.rfind("T262=", 0) == 0) photometric.push_back(r.form);
    EXPECT_EQ(photometric, c.photometric);
  }
}

// A grey JPEG stream of w x h with a smooth pattern, coded by the codec.
std::vector<uint8_t> JpegStreamOf(SDK_DRIVERC& d, int32_t w, int32_t h) {
  JpegPrivateHeader header;
  header.headerStart = header.headerEnd = kJpegPrivateHeaderSize;
  header.width = w;
  header.height = h;
  header.sync = (w + 3) / 4 * 4;
  header.size = uint32_t(header.sync * h);
  header.bps = 8;
  header.spp = 1;
  std::vector<uint8_t> page(kJpegPrivateHeaderSize + header.size);
  WriteJpegPrivateHeader(page.data(), header);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) page[kJpegPrivateHeaderSize + size_t(y * header.sync + x)] = uint8_t(30 + 3 * x + 2 * y);
  CFltJpegRaw raw(&d);
  raw.Write(page.data(), uint32_t(page.size()));
  std::vector<uint8_t> stream(raw.Output().GetSize());
  raw.Output().SetPointer(0);
  raw.Output().Read(stream.data(), uint32_t(stream.size()));
  return stream;
}

TEST_F(FilterThreadTest, JpegPageReceivedUncompressedIsDecodedAndFilteredAsAWholePage) {
  PageSpec p;
  p.width = p.sync = p.addScaleWidth = 40;
  p.length = p.addScaleLength = 24;
  p.compression = kCompressionJpeg;
  p.trueCompression = kCompressionNone;
  std::vector<uint8_t> stream = JpegStreamOf(d, 40, 24);
  ASSERT_FALSE(stream.empty());
  std::vector<uint8_t> copy = stream;
  const auto decoded = DecodeJpegImage(&d, copy.data(), uint32_t(copy.size()), "test", 1);
  Start();
  PutPageHead(p);
  const size_t half = stream.size() / 2;
  Put(Data(std::vector<uint8_t>(stream.begin(), stream.begin() + std::ptrdiff_t(half))));
  Put(Data(std::vector<uint8_t>(stream.begin() + std::ptrdiff_t(half), stream.end())));
  PutPageEnd();
  Put(std::make_unique<SDKMsgScanDoneC>());
  const auto out = Output();
  const std::vector<std::string> firstTags = {"T258=8", "T277=1", "T262=1", "T256=40", "T257=24"};
  const std::vector<std::string> whiteIsZero = {"T258=8", "T277=1", "T262=0", "T256=40", "T257=24"};
  EXPECT_EQ(Forms(out), Concat({{"WS", "T259=1", "R282"}, firstTags, {"T259=1"}, whiteIsZero,
                              {"D960", "WD", "NP", "SD"}}));
  // White is zero now: the decoded grey goes out inverted.
  std::vector<uint8_t> expected(decoded->GetPtr(), decoded->GetPtr() + 960);
  for (uint8_t& b : expected) b = uint8_t(~b);
  EXPECT_EQ(Bytes(out), expected);
}

TEST_F(FilterThreadTest, JpegPageReceivedAsJpegGoesOutAsOneRebuiltStream) {
  PageSpec p;
  p.width = p.sync = p.addScaleWidth = 40;
  p.length = p.addScaleLength = 24;
  p.compression = p.trueCompression = kCompressionJpeg;
  std::vector<uint8_t> stream = JpegStreamOf(d, 40, 24);
  ASSERT_EQ(stream[3], 0xE0);
  stream.erase(stream.begin() + 2, stream.begin() + 20);  // no APP0 segment
  Start();
  PutPageHead(p);
  // The page's resolution, now that the page is marked for filtering.
  Put(std::make_unique<SDKMsgTagRatC>(282, SDKRatC(300, 1)));
  Put(Data(std::vector<uint8_t>(stream.begin(), stream.begin() + 100)));
  Put(Data(std::vector<uint8_t>(stream.begin() + 100, stream.end())));
  PutPageEnd();
  Put(std::make_unique<SDKMsgScanDoneC>());
  const auto out = Output();
  const std::vector<std::string> tags = {"T258=8", "T277=1", "T262=1", "T256=40", "T257=24"};
  EXPECT_EQ(Forms(out), Concat({{"WS", "T259=1", "R282", "R282"}, tags, tags,
                              {"D" + std::to_string(stream.size() + 18), "WD", "NP", "SD"}}));
  const std::vector<uint8_t> bytes = Bytes(out);
  ASSERT_EQ(bytes.size(), stream.size() + 18);
  EXPECT_EQ(bytes[3], 0xE0);
  EXPECT_EQ(bytes[14] << 8 | bytes[15], 300) << "the page's resolution in the JFIF segment";
  EXPECT_TRUE(std::equal(stream.begin() + 2, stream.end(), bytes.begin() + 20));
}

TEST_F(FilterThreadTest, DamagedJpegPageEndsTheThreadWithTheSoftwareError) {
  PageSpec p;
  p.compression = kCompressionJpeg;
  p.trueCompression = kCompressionNone;
  Start();
  PutPageHead(p);
  Put(Data(std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xC0, 0x00}));  // cut in its frame header
  PutPageEnd();
  const auto out = Output();
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[out.size() - 2].form, "E" + std::to_string(PIX_ERR_SOFTWARE));
  EXPECT_EQ(out.back().form, "SD");
}

}  // namespace
