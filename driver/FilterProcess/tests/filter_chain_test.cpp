// The page filter record, the filter chain's own steps and image making,
// the data messages and data list, and the filter support classes.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <filesystem>
#include <string>
#include <vector>

#include "FilterProcess/DataMessages.h"
#include "FilterProcess/FilterRecord.h"
#include "FilterProcess/FilterSupport.h"
#include "FilterProcess/ImageBlockList.h"
#include "FilterProcess/ImageRequestList.h"
#include "core/SDK_DRIVERC.h"
#include "core/DriverMembers.h"
#include "core/ForwardTags.h"
#include "../../model/tests/model_test_support.h"
#include "kit/pixerr.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/thread.h"
#include "test_support.h"

namespace {

using modeltest::Thrown;

// ------------------------------------------------------------ record

TEST(FilterRecord, WholePageAndQuarterTurnPredicates) {
  // Each case changes a fresh record in one point, so a wrong answer names the condition at fault.
  // The captureless lambdas turn into plain function pointers.
  struct Case {
    const char* name;
    void (*set)(TIP&);
    bool whole;
  } cases[] = {
      {"plain block page", [](TIP&) {}, false},
      {"JPEG", [](TIP& t) { t.lCompression = kCompressionJpeg; }, true},
      {"deskew", [](TIP& t) { t.lScannerState = kStateDeskew; }, true},
      {"automatic polarity", [](TIP& t) { t.lImaneNegaPosiPolarity = 2; }, true},
      {"automatic exposure", [](TIP& t) { t.lBrightness = -3; }, true},
      {"scaled", [](TIP& t) { t.ratImageLengthPercentage = {1, 2}; }, true},
      {"rotated", [](TIP& t) { t.lImageRotate = 180; }, true},
      {"hole deletion", [](TIP& t) { t.lScannerState2 = kState2DeleteHole; }, true},
      {"reversed lines only", [](TIP& t) { t.lScannerState = kStateReversedLines; }, false},
  };
  for (const Case& c : cases) {
    TIP tip;
    // A scale of 1/1 has to be set first, because a ratio other than that asks for the whole page
    // by itself, as the case "scaled" shows.
    tip.ratImageWidthPercentage = tip.ratImageLengthPercentage = {1, 1};
    c.set(tip);
    EXPECT_EQ(tip.NeedsWholePage(), c.whole) << c.name;
  }
  TIP tip;
  EXPECT_FALSE(tip.IsQuarterTurned());
  // 270 % 180 is 90, a quarter turn; 0 and 180 leave nothing over.
  tip.lImageRotate = 270;
  EXPECT_TRUE(tip.IsQuarterTurned());
  tip.lScannerState = kStateQuarterTurned;
  EXPECT_FALSE(tip.IsQuarterTurned()) << "a turn by the device and one by rotation cancel";
  tip.lImageRotate = -90;  // taken unsigned: 4294967206 % 180 = 126
  EXPECT_TRUE(tip.IsQuarterTurned());
}

TEST(FilterRecord, TagsAreStoredAndOnlyTheOnesTheApplicationNeedsPassOn) {
  SDK_DRIVERC d;
  TIP tip;
  // A consumed tag ends with the filter, the others are stored and go on to the application as
  // well. The member pointer lets one loop check a different field for each tag.
  struct Case {
    uint16_t tag;
    long value;
    bool consumed;
    int32_t TIPRecord::*field;
  } cases[] = {
      {256, 100, true, &TIPRecord::lImageWidth},     {259, 6, false, &TIPRecord::lCompression},
      {266, 2, false, &TIPRecord::lFillOrder},       {2115, 40, true, &TIPRecord::lTransferWidthSync},
      {2116, 3, true, &TIPRecord::lUpperOffset},     {5142, 7, true, &TIPRecord::lFilterEdgeEmphasisIntensity},
      {4736, 2, true, &TIPRecord::lTransparencyType}, {2101, 2, true, &TIPRecord::lImaneNegaPosiPolarity},
  };
  for (const Case& c : cases) {
    SDKMsgTagLongC message(c.tag, c.value);
    EXPECT_EQ(d.StoreFilterParameter(&message, &tip), c.consumed) << c.tag;
    EXPECT_EQ(tip.*c.field, c.value) << c.tag;
  }
  // Still the record of the loop, whose last case stored the polarity 2.
  EXPECT_EQ(tip.lNegaPosiJudge, 0) << "2 asks for a judgement";
  // A tag the record has no place for is neither stored nor kept back.
  SDKMsgTagLongC unknown(1703, 5);
  EXPECT_FALSE(d.StoreFilterParameter(&unknown, &tip));
  // Ratios follow the same rule as longs: the resolution is stored and passes on, the scale is
  // stored and consumed.
  SDKMsgTagRatC resolution(282, SDKRatC(300, 1)), ratio(2160, SDKRatC(1, 2));
  EXPECT_FALSE(d.StoreFilterParameter(&resolution, &tip));
  EXPECT_TRUE(d.StoreFilterParameter(&ratio, &tip));
  EXPECT_EQ(tip.XResolution.numerator, 300);
  EXPECT_EQ(tip.ratImageWidthPercentage.denominator, 2);
  // Text and error messages are of no use to the record and pass on. A null message counts as
  // consumed, so nothing is handed further.
  SDKMsgTagAsciiC text(1735, "x");
  SDKMsgErrorC error(-4401);
  EXPECT_FALSE(d.StoreFilterParameter(&text, &tip));
  EXPECT_FALSE(d.StoreFilterParameter(&error, &tip));
  EXPECT_TRUE(d.StoreFilterParameter(nullptr, &tip));
}

TEST(FilterRecord, PointerRecordsAreTakenOverAndFreedWithoutLeaks) {
  SDK_DRIVERC d;
  TIP tip;
  // A deskew record of its own first; the ForwardTags' own replaces it.
  SDKMsgTagLongC deskew(kTagPointerRecord, reinterpret_cast<long>(new DeskewInfo));
  EXPECT_TRUE(d.StoreFilterParameter(&deskew, &tip));
  auto* record = new ForwardTags;
  record->lTransferWidthSync = 24;
  record->lTextEnhancedContrast = 9;
  record->ratImageLengthPercentage[0] = 3;
  record->ratImageLengthPercentage[1] = 4;
  record->lTrueComp = 1;
  auto* ownDeskew = new DeskewInfo;
  // The page already has a deskew record. Taking this one over has to free the old one, or it
  // would leak.
  record->lpDeskewInfo = ownDeskew;
  // An array, while the shading record below is a single object, so the owner has to free each in
  // its own way.
  record->lGammaDataPointer = new uint8_t[256];
  record->lFrontBackShadingPointer = new DriverMembersC::ShadingRecord;
  SDKMsgTagLongC forward(kTagPointerRecord, reinterpret_cast<long>(record));
  EXPECT_TRUE(d.StoreFilterParameter(&forward, &tip));
  EXPECT_EQ(tip.lTransferWidthSync, 24);
  EXPECT_EQ(tip.lTextEnhancedContrast, 9);
  EXPECT_EQ(tip.ratImageLengthPercentage.numerator, 3);
  EXPECT_EQ(tip.ratImageLengthPercentage.denominator, 4);
  EXPECT_EQ(tip.lTrueComp, 1);
  EXPECT_EQ(tip.lpDeskewInfo, ownDeskew);
  auto* addon = new AddonParam;
  SDKMsgTagLongC addonTag(kTagPointerRecord, reinterpret_cast<long>(addon));
  EXPECT_TRUE(d.StoreFilterParameter(&addonTag, &tip));
  EXPECT_EQ(tip.lpAddonParam, addon);
  // The kind is read from the start of the record. This one is an int on the stack, so a kind the
  // filter does not know must be neither taken over nor freed.
  int32_t otherKind = 9;
  SDKMsgTagLongC other(kTagPointerRecord, reinterpret_cast<long>(&otherKind));
  EXPECT_FALSE(d.StoreFilterParameter(&other, &tip)) << "other kinds pass on";
  // Frees what the record took over and sets the pointers to null, so they do not point at freed
  // memory afterwards.
  d.ReleaseFilterParameters(&tip);
  EXPECT_EQ(tip.lpDeskewInfo, nullptr);
  EXPECT_EQ(tip.lpAddonParam, nullptr);
  EXPECT_EQ(tip.lGammaDataPointer, nullptr);
  EXPECT_EQ(tip.lFrontBackShadingPointer, nullptr);
  // A record no page takes is freed with what it owns (ASan finds a leak).
  auto* unused = new ForwardTags;
  unused->lpDeskewInfo = new DeskewInfo;
  unused->lGammaDataPointer = new uint8_t[16];
  // For a record that never reached StoreFilterParameter: the call frees the record and what hangs
  // on it.
  d.FreePointerRecord(reinterpret_cast<long>(unused));
}

// ------------------------------------------------------------ images

TEST(FilterImages, CreateImageInfoCopiesRowByRowWhenTheLineLengthsDiffer) {
  std::vector<uint8_t> source(3 * 6);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i + 1);
  // The arguments after the data are its size, the width, the length of a source line, the height,
  // then bits, samples and the order: 18 bytes are 3 lines of 6.
  auto image = SDK_DRIVERC::CreateImageInfo(source.data(), 18, 6, 6, 3, 8, 1, 1);
  // 6 bytes are rounded up to the next multiple of 4. Source and image lines therefore start at
  // different offsets, and one copy of the whole block would shift every line after the first.
  ASSERT_EQ(image->Sync(), 8) << "lines start on 32 bits";
  ASSERT_EQ(image->Height(), 3);
  for (int y = 0; y < 3; ++y)
    EXPECT_EQ(std::memcmp(image->GetPtr() + 8 * y, source.data() + 6 * y, 6), 0) << y;
  // The height worked out from the size, for line-interleaved planes only.
  auto worked = SDK_DRIVERC::CreateImageInfo(source.data(), 16, 2, 4, 0, 8, 2, 1);
  EXPECT_EQ(worked->Height(), 2);
  // With neither a height nor a line length there is nothing to divide by, so this is refused like
  // the null data and the 2 bytes that do not fill a line of 4.
  EXPECT_EQ(Thrown([&] { SDK_DRIVERC::CreateImageInfo(source.data(), 16, 2, 0, 0, 8, 1, 1); }),
            PIX_ERR_SOFTWARE);
  EXPECT_EQ(Thrown([&] { SDK_DRIVERC::CreateImageInfo(nullptr, 0, 2, 4, 0, 8, 1, 1); }),
            PIX_ERR_SOFTWARE);
  EXPECT_EQ(Thrown([&] { SDK_DRIVERC::CreateImageInfo(source.data(), 2, 2, 4, 0, 8, 1, 1); }),
            PIX_ERR_SOFTWARE) << "less than a line";
}

TEST(FilterImages, DataBecomeAnImageWithTheScaledResolutionAndThePolarityOfThePage) {
  SDK_DRIVERC d;
  TIP tip;
  tip.lImageWidth = 16;
  tip.lTransferWidthSync = 2;
  tip.lBitsPerSample = 1;
  tip.lTrueSamplesPerPixel = 1;
  tip.XResolution = {300, 1};
  tip.YResolution = {600, 1};
  tip.ratImageWidthPercentage = {1, 2};
  tip.ratImageLengthPercentage = {1, 1};
  // 6 bytes at 2 per line give the 3 lines expected below; the record needs no page length for
  // that.
  SDKMsgDataC data(6);
  const uint8_t bytes[] = {0x0F, 0xF0, 0x00, 0xFF, 0x81, 0x18};
  std::memcpy(data.Data(), bytes, 6);
  auto image = d.CreateImageFromData(&data, &tip);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->Height(), 3);
  // The scale goes into the resolution: 300 * 1/2 = 150 across, and 600 * 1/1 = 600 down.
  EXPECT_EQ(image->XResolution(), 150);
  EXPECT_EQ(image->YResolution(), 600);
  EXPECT_TRUE(image->Polarity()) << "white is zero";
  EXPECT_EQ(image->GetPtr()[0], 0x0F) << "the bytes stay as they came";
  // A message without data is no error; it gives no image and throws nothing.
  SDKMsgDataC empty(0);
  EXPECT_FALSE(d.CreateImageFromData(&empty, &tip));
}

TEST(FilterImages, PackingCutsLinesToTheirPixelsAndReversesTheLineOrder) {
  SDK_DRIVERC d;
  TIP tip;
  // The width the application was told. The source has 5 pixels in lines of 8 bytes, so each line
  // loses two pixels and three bytes of padding.
  tip.lAddScaleWidth = 3;
  tip.lScannerState = kStateReversedLines;
  std::vector<uint8_t> source(8 * 2);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i);
  auto image = d.FLTPacking(SDK_DRIVERC::CreateImageInfo(source.data(), 16, 5, 8, 2, 8, 1, 1),
                            &tip, 3, nullptr);
  ASSERT_EQ(image->Width(), 3);
  ASSERT_EQ(image->Sync(), 3);
  // The second source line, bytes 8 to 15, comes first because the line order is reversed, and
  // with no padding the two lines of 3 bytes lie back to back.
  EXPECT_EQ(std::vector<uint8_t>(image->GetPtr(), image->GetPtr() + image->Size()),
            (std::vector<uint8_t>{8, 9, 10, 0, 1, 2}));
}

// Lines narrower than the width the application was told are made that
// wide, each line's last pixel repeated, in every sample form.
TEST(FilterImages, PackingWidensLinesToTheToldWidth) {
  SDK_DRIVERC d;
  TIP tip;
  tip.lAddScaleWidth = 6;
  struct Case {
    const char* name;
    int32_t bps, spp, order;
    std::vector<uint8_t> line0, line1;  // the packed lines before
    std::vector<uint8_t> packed;        // both lines after
  };
  const Case cases[] = {
      {"grey", 8, 1, 1, {1, 2, 3}, {4, 5, 6}, {1, 2, 3, 3, 3, 3, 4, 5, 6, 6, 6, 6}},
      {"bilevel", 1, 1, 1, {0xA0}, {0x40}, {0xBC, 0x40}},
      {"colour pixels", 8, 3, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 7, 8, 9, 7, 8, 9, 7, 8, 9,
        9, 8, 7, 6, 5, 4, 3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    const int32_t sync = 12;
    // The filler shows up in the result if the step repeats or copies bytes from behind the three
    // real pixels.
    std::vector<uint8_t> source(size_t(sync) * 2, 0xEE);
    std::copy(c.line0.begin(), c.line0.end(), source.begin());
    std::copy(c.line1.begin(), c.line1.end(), source.begin() + sync);
    if (c.bps == 1) source[1] = source[sync + 1] = 0;
    auto narrow = SDK_DRIVERC::CreateImageInfo(source.data(), uint32_t(source.size()), 3, sync, 2, c.bps, c.spp, c.order);
    // Widening needs a larger image, so resolution and polarity are set to values that can be
    // recognised if they were carried over to it.
    narrow->SetResolution(200, 200);
    narrow->SetPolarityFlag(true);
    auto image = d.FLTPacking(std::move(narrow), &tip, 7, nullptr);
    ASSERT_TRUE(image) << c.name;
    EXPECT_EQ(image->Width(), 6) << c.name;
    EXPECT_EQ(image->XResolution(), 200) << c.name;
    EXPECT_TRUE(image->Polarity()) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(image->GetPtr(), image->GetPtr() + image->Size()), c.packed) << c.name;
  }
}

TEST(FilterImages, BlockJoinKeepsTheListOrder) {
  CImageBlockList list;
  // An empty list joins to no image instead of one without lines.
  EXPECT_FALSE(list.Join());
  const uint8_t a[] = {1, 2, 3, 4}, b[] = {5, 6, 7, 8};
  list.AddTail(SDK_DRIVERC::CreateImageInfo(a, 4, 4, 4, 1, 8, 1, 1));
  // Added second but put in front, so its bytes come first. Join also empties the list, since the
  // blocks have gone into the joined image.
  list.AddHead(SDK_DRIVERC::CreateImageInfo(b, 4, 4, 4, 1, 8, 1, 1));
  auto joined = list.Join();
  ASSERT_EQ(joined->Height(), 2);
  EXPECT_EQ(std::vector<uint8_t>(joined->GetPtr(), joined->GetPtr() + 8),
            (std::vector<uint8_t>{5, 6, 7, 8, 1, 2, 3, 4}));
  EXPECT_TRUE(list.IsEmpty());
}

// ------------------------------------------------------------ chain

// Records the flags the block chain's first step is called with.
class FlagRecordingDriver : public SDK_DRIVERC {
 public:
  // Gives the image back untouched, so the steps after it run as usual and the chain does not end
  // here.
  FilterImage FltClip(FilterImage image, TIP*, int flags, void*) override {
    flags_.push_back(flags);
    return image;
  }
  std::vector<int> flags_;
};

TEST(FilterChain, LastBlockOfAPageIsFlaggedAndTheLineCountStartsAgain) {
  FlagRecordingDriver d;
  TIP tip;
  // The page ends by line count: blocks of 2 lines reach 4 with the second block, which therefore
  // gets the last flag.
  tip.lImageLength = 4;
  tip.lAddScaleWidth = 4;
  // Has to come before the blocks, because it chooses the record's filter index for the calling
  // thread.
  d.BeginFilterProcess(&tip);
  EXPECT_EQ(tip.nFilterIndex, 1) << "not the filter thread";
  const uint8_t lines[8] = {};
  for (int page = 0; page < 2; ++page)
    for (int block = 0; block < 2; ++block)
      ASSERT_TRUE(d.BlockFilterProcess(SDK_DRIVERC::CreateImageInfo(lines, 8, 4, 4, 2, 8, 1, 1),
                                       &tip, nullptr, nullptr));
  d.EndFilterProcess();
  // The third block is flagged as a first one again. If the count went on from 4 over the page's
  // end, the second page would not start with 1.
  EXPECT_EQ(d.flags_, (std::vector<int>{1, 2, 1, 2}));
  // No image in, no image out: the chain passes a failed step's null on.
  EXPECT_FALSE(d.BlockFilterProcess(nullptr, &tip, nullptr, nullptr));
}

// The barcode step reads the image GetBarcodeImage answers, asked with the
// step's own record and requests right before it; the page goes on as it
// was. This driver's answer is the page image itself.
class BarcodeImageDriver : public SDK_DRIVERC {
 public:
  CImageInfo* GetBarcodeImage(CImageInfo* image, TIP* tip, void* requests) override {
    asked_ = image;
    askedTip_ = tip;
    askedRequests_ = requests;
    // An image other than the page, so the test can tell which of the two the barcode step was
    // given.
    return &own_;
  }
  void FLTBarcode(CImageInfo* image, TIP* tip, void* requests) override {
    read_ = image;
    readTip_ = tip;
    readRequests_ = requests;
  }
  CImageInfo own_;
  CImageInfo* asked_ = nullptr;
  CImageInfo* read_ = nullptr;
  TIP *askedTip_ = nullptr, *readTip_ = nullptr;
  void *askedRequests_ = nullptr, *readRequests_ = nullptr;
};

TEST(FilterChain, TheBarcodeStepReadsTheImageGetBarcodeImageAnswers) {
  BarcodeImageDriver d;
  // The barcode step runs on the filter thread only.
  d.Members()->m_dwFilterThreadId = platform::CurrentThreadId();
  TIP tip;
  tip.lAddScaleWidth = 8;
  tip.lImageLength = 2;
  CImageRequestList list;
  auto image = std::make_unique<CImageInfo>();
  image->CreateImage(8, 2, 8, 1, kLineInterleaved);
  // The page is moved into the chain, so its address is kept to compare with what the driver was
  // asked about.
  CImageInfo* const page = image.get();
  image = d.PageFilterProcess(std::move(image), &tip, nullptr, &list);
  d.Members()->m_dwFilterThreadId = 0;
  ASSERT_TRUE(image);
  EXPECT_EQ(d.asked_, page);
  EXPECT_EQ(d.askedTip_, &tip);
  EXPECT_EQ(d.askedRequests_, &list);
  EXPECT_EQ(d.read_, &d.own_);
  EXPECT_EQ(d.readTip_, &tip);
  EXPECT_EQ(d.readRequests_, &list);
  SDK_DRIVERC plain;
  CImageInfo other;
  // The driver's own version answers the very image it was given.
  EXPECT_EQ(plain.GetBarcodeImage(&other, &tip, &list), &other);
}

TEST(FilterChain, WholePageLeavesTheChainAtMost65500Wide) {
  SDK_DRIVERC d;
  TIP tip;
  // The told width equals the image's, so packing has no reason to change it and the cut to 65500
  // comes from the limit alone.
  tip.lAddScaleWidth = 70000;
  auto image = std::make_unique<CImageInfo>();
  image->CreateImage(70000, 1, 8, 1, 1);
  image = d.PageFilterProcess(std::move(image), &tip, nullptr, nullptr);
  EXPECT_EQ(image->Width(), 65500);
  EXPECT_FALSE(d.PageFilterProcess(nullptr, &tip, nullptr, nullptr));
}

// A whole page whose data hold lines above the paper (the lead the window
// starts with) and are turned a quarter either way: the page is the paper's
// lines, all of them and nothing else, whichever side of the turned page
// its first line goes to. The levels are the chain's own for the paper
// alone, unturned.
TEST(FilterChain, AWholePageTurnedAQuarterIsThePaperWithoutTheLeadAbove) {
  // The data are the lead and the page together, 3 + 20 = 23 lines. The three lead lines hold 1 to
  // 3, levels no paper line has, so one of them in the result would be noticed.
  constexpr int32_t kWidth = 10, kLines = 23, kLead = 3, kPage = 20;
  // Data of `lines` lines from `lead` lines above the paper, line y holding
  // y + 1 + (kLead - lead): the paper's lines hold 4 to 23 either way.
  auto filtered = [&](int32_t lead, int32_t lines, int32_t angle) {
    // A driver and a record for each call, so that nothing kept from the unturned run reaches the
    // turned ones.
    SDK_DRIVERC d;
    TIP tip;
    tip.lXPosition = 0;
    // Says how many of the data's first lines lie above the paper; it is 0 for the reference run,
    // whose data start with the paper.
    tip.lYPosition = lead;
    tip.lAddScaleWidth = kWidth;
    tip.lScanPageWidth = kWidth;
    tip.lAddScaleLength = kPage;
    tip.lImageLength = lines;
    tip.lImageRotate = angle;
    auto image = std::make_unique<CImageInfo>();
    image->CreateImage(kWidth, lines, 8, 1, kLineInterleaved);
    for (int32_t y = 0; y < lines; ++y)
      std::memset(image->GetPtr() + y * image->Sync(), y + 1 + (kLead - lead), kWidth);
    return d.PageFilterProcess(std::move(image), &tip, nullptr, nullptr);
  };
  const SDK_DRIVERC::FilterImage paper = filtered(0, kPage, 0);
  ASSERT_TRUE(paper);
  ASSERT_EQ(paper->Height(), kPage);
  std::vector<int> lines;
  // One pixel per line is enough, as every line was filled with a single level.
  for (int32_t y = 0; y < kPage; ++y) lines.push_back(paper->GetPtr()[y * paper->Sync()]);
  for (int32_t angle : {90, 270}) {
    SCOPED_TRACE(angle);
    const SDK_DRIVERC::FilterImage page = filtered(kLead, kLines, angle);
    ASSERT_TRUE(page);
    // The sides change places: a page 10 wide and 20 long comes out 20 wide and 10 high.
    ASSERT_EQ(page->Width(), kPage);
    ASSERT_EQ(page->Height(), kWidth);
    std::vector<int> seen;
    // After the turn each paper line is a column, so the first line of the result holds one pixel
    // of every paper line.
    for (int32_t x = 0; x < kPage; ++x) seen.push_back(page->GetPtr()[x]);
    // Clockwise the paper's first line goes to the right, the other way to
    // the left.
    std::vector<int> want = lines;
    if (angle == 90) std::reverse(want.begin(), want.end());
    EXPECT_EQ(seen, want);
  }
}

TEST(FilterChain, DebugSwitchIsAFileCounterOfTheDumps) {
  SDK_DRIVERC d;
  auto key = std::make_unique<CRegistryKey>();
  ASSERT_EQ(key->Create(platform::Hive::CurrentUser,
                        "Software\\Torvi Electronics Inc.\\FilterTest\\General"),
            0);
  // The value is both the switch and the number of the next dump: two pages write 005 and 006 and
  // leave 7 behind.
  key->WriteDword("ClipDebug", 5);
  d.Members()->m_pDebugKey = std::move(key);
  TIP tip;
  tip.lAddScaleWidth = 4;
  const uint8_t lines[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (int page = 0; page < 2; ++page)
    d.PageFilterProcess(SDK_DRIVERC::CreateImageInfo(lines, 8, 4, 4, 2, 8, 1, 1), &tip, nullptr,
                        nullptr);
  const auto temp = platform::FolderPath(platform::Folder::Temp);
  EXPECT_TRUE(std::filesystem::exists(temp / "ClipDebug005.bmp"));
  EXPECT_TRUE(std::filesystem::exists(temp / "ClipDebug006.bmp"));
  // This step's switch was never written, so it makes no dump.
  EXPECT_FALSE(std::filesystem::exists(temp / "RowDebug000.bmp"));
  EXPECT_EQ(d.ReadFilterSwitch("ClipDebug", 0), 7u);
  d.Members()->m_pDebugKey.reset();
  // Left in place, the files would satisfy the checks above in the next run even if nothing were
  // dumped.
  std::filesystem::remove(temp / "ClipDebug005.bmp");
  std::filesystem::remove(temp / "ClipDebug006.bmp");
}

// ------------------------------------------------------------ data messages

TEST(DataMessages, RetryPolicyFollowsThePhysicalMemory) {
  struct Case {
    uint64_t mib;
    // The tries go down as memory grows: 12 up to 128 MiB, 6 at 2048 and 3 from 4096 on. The delay
    // is the same for all.
    uint32_t tries;
  } cases[] = {{96, 12}, {127, 12}, {128, 12}, {2048, 6}, {4096, 3}, {8192, 3}};
  for (const Case& c : cases) {
    const DataRetryPolicy policy = RetryPolicyForMemory(c.mib);
    EXPECT_EQ(policy.tries, c.tries) << c.mib;
    EXPECT_EQ(policy.delayMs, 5000u);
  }
}

TEST(DataMessages, OnlyShortageOfMemoryIsWaitedOut) {
  int calls = 0;
  // The creating function is passed in, so a test can fail it at will and count how often it is
  // called.
  auto shortage = [&](uint32_t) -> std::unique_ptr<SDKMsgDataC> {
    ++calls;
    throw int{PIX_ERR_NOMEM};
  };
  EXPECT_EQ(Thrown([&] { CreateSDKMsgDataRetry(10, RetryPolicyForMemory(8192), shortage); }),
            PIX_ERR_NOMEM);
  // The policy's number counts all calls, the first one included, and after the last one the
  // shortage error itself reaches the caller.
  EXPECT_EQ(calls, 3);
  calls = 0;
  EXPECT_EQ(Thrown([&] { CreateSDKMsgDataRetry(10, RetryPolicyForMemory(96), shortage); }),
            PIX_ERR_NOMEM);
  EXPECT_EQ(calls, 12);
  calls = 0;
  auto other = [&](uint32_t) -> std::unique_ptr<SDKMsgDataC> {
    ++calls;
    throw int{PIX_ERR_SOFTWARE};
  };
  EXPECT_EQ(Thrown([&] { CreateSDKMsgDataRetry(10, RetryPolicyForMemory(96), other); }),
            PIX_ERR_SOFTWARE);
  // Any other error goes straight out after the first call, even with 12 tries allowed.
  EXPECT_EQ(calls, 1);
  calls = 0;
  auto secondTime = [&](uint32_t size) {
    // Fails once and then makes the message, which shows that a try that succeeds ends the
    // waiting.
    if (++calls == 1) throw int{PIX_ERR_NOMEM};
    return CreateSDKMsgDataC(size);
  };
  EXPECT_EQ(CreateSDKMsgDataRetry(10, RetryPolicyForMemory(96), secondTime)->Size(), 10u);
}

TEST(DataMessages, ListGathersItsMessagesInOrderWithTheTailOfZeros) {
  SDKMsgDataListC list;
  EXPECT_FALSE(list.GetBufferData());
  EXPECT_EQ(list.GetTotal(), 0);
  uint8_t fill = 1;
  for (uint32_t size : {100u, 200u, 50u}) {
    auto data = std::make_unique<SDKMsgDataC>(size);
    // Each message gets its own fill value, 1, 2 and 3, so the joined data show where each one
    // landed.
    std::memset(data->Data(), fill++, size);
    list.PutBufferData(std::move(data));
  }
  // A null message is ignored and leaves the total at 350.
  list.PutBufferData(nullptr);
  EXPECT_EQ(list.GetTotal(), 350);
  // Adds zeros behind the data only when everything is gathered: 350 + 4 = 354 bytes, while
  // GetTotal counts the messages alone.
  list.SetTailZeroBytes(4);
  auto all = list.GetAllData();
  ASSERT_EQ(all->Size(), 354u);
  EXPECT_EQ(all->Data()[0], 1);
  // The second message starts at 100 and the third at 300, so byte 349 is the last one of the
  // data.
  EXPECT_EQ(all->Data()[100], 2);
  EXPECT_EQ(all->Data()[349], 3);
  for (uint32_t i = 350; i < 354; ++i) EXPECT_EQ(all->Data()[i], 0);
  // Gathering takes the messages out, so the list can start on new data.
  EXPECT_EQ(list.GetTotal(), 0);
  EXPECT_EQ(list.Count(), 0u);
  list.PutBufferData(std::make_unique<SDKMsgDataC>(7));  // the destructor frees it
}

// ------------------------------------------------------------ support

TEST(FilterSupport, HandleHolderClosesWhatItHolds) {
  CHandleHolder holder;
  EXPECT_TRUE(holder.IsEmpty());
  EXPECT_TRUE(holder.Close()) << "nothing to close";
  int fds[2];
  // Both descriptors go to the holder, one after the other, so the test closes neither of them
  // itself.
  ASSERT_EQ(pipe(fds), 0);
  holder.Attach(fds[0]);
  EXPECT_FALSE(holder.IsEmpty());
  holder.Attach(fds[1]);
  // F_GETFD fails with -1 on a descriptor that is not open, which makes it a way to ask without
  // changing anything.
  EXPECT_EQ(fcntl(fds[0], F_GETFD), -1) << "the first was closed";
  EXPECT_TRUE(holder.Close());
  EXPECT_EQ(fcntl(fds[1], F_GETFD), -1);
  EXPECT_TRUE(holder.IsEmpty());
}

// A thread that holds a section may enter it again, and the section stays
// closed to every other thread until its holder has left it as often as it
// entered. The holder runs on a thread of its own, so that a section that
// cannot be entered twice fails the test instead of hanging it.
TEST(FilterSupport, CritSecIsEnteredAgainByItsHolderAndHeldUntilLeftAsOften) {
  using namespace std::chrono_literals;
  // Held through a shared_ptr by every thread, because a holder that gets stuck is detached and
  // may still use it after the test has returned.
  struct Shared {
    CCritSec section;
    std::atomic<int> holderStep{0};  // 1 in twice, 2 in once, 3 out
    std::atomic<int> released{0};    // the test's go for each leave
    std::atomic<bool> otherIn{false};
  };
  auto shared = std::make_shared<Shared>();
  std::thread holder([shared] {
    auto waitFor = [&](int step) {
      // The wait has an end, so the holder goes on and leaves its section even if the test never
      // gives the go.
      return vxtest::WaitUntil([&] { return shared->released.load() >= step; });
    };
    {
      CCritSecLock outer(shared->section);
      {
        CCritSecLock inner(shared->section);
        shared->holderStep = 1;
        // Still inside both locks here; the inner one is left only when the test has looked at
        // otherIn.
        waitFor(1);
      }
      shared->holderStep = 2;
      waitFor(2);
    }
    shared->holderStep = 3;
  });
  if (!vxtest::WaitUntil([&] { return shared->holderStep.load() == 1; })) {
    // Joining would hang with it, and destroying a std::thread that is neither joined nor detached
    // ends the program.
    holder.detach();  // blocked in its second entry for good
    FAIL() << "the holder could not enter its section a second time";
  }
  // Started only once the holder is in twice, so it cannot take the section first.
  std::thread other([shared] {
    CCritSecLock lock(shared->section);
    shared->otherIn = true;
  });
  // A thread that got in would be in well within this time.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(shared->otherIn.load()) << "entered while held twice";
  // Lets the holder leave the inner lock. The section must stay closed after that, as the outer
  // one is still held.
  shared->released = 1;
  ASSERT_TRUE(vxtest::WaitUntil([&] { return shared->holderStep.load() == 2; }));
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(shared->otherIn.load()) << "entered while still held once";
  shared->released = 2;
  EXPECT_TRUE(vxtest::WaitUntil([&] { return shared->otherIn.load(); }));
  holder.join();
  other.join();
  // Read after the join, so the holder's last store has been made for certain.
  EXPECT_EQ(shared->holderStep.load(), 3);
}

TEST(FilterSupport, PixelAddressCountsSamplesOfInterleavedPixels) {
  CImageInfo rgb;
  rgb.CreateImage(4, 2, 8, 3, kPixelInterleaved);
  // One pixel to the right is 3 bytes here, as the three samples of a pixel lie together; one line
  // down is LineBytes().
  EXPECT_EQ(PixelAddress(rgb, 1, 1) - rgb.GetPtr(), 3 + rgb.LineBytes());
  CImageInfo planes;
  planes.CreateImage(4, 2, 8, 3, kLineInterleaved);
  // With the planes line by line, the next pixel of the same plane is only one byte on.
  EXPECT_EQ(PixelAddress(planes, 1, 1) - planes.GetPtr(), 1 + planes.LineBytes());
  CImageInfo bits;
  bits.CreateImage(64, 2, 1, 1, kPixelInterleaved);
  // With 8 pixels in a byte, pixel 17 is in byte 17 / 8 = 2. The address alone does not say which
  // bit it is.
  EXPECT_EQ(PixelAddress(bits, 17, 0) - bits.GetPtr(), 2);
  const ImageRect rect = GetImageRect(bits);
  EXPECT_EQ(rect.width, 64);
  EXPECT_EQ(rect.height, 2);
}

}  // namespace
