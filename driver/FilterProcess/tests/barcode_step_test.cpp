// The barcode step: the page's barcodes read on the barcode thread with the
// page's request, posted as image tags ahead of the page (scaled to the
// page), and written to the barcode log, escaped.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../core/tests/library_test_support.h"
#include "FilterProcess/BarcodeResults.h"
#include "FilterProcess/FilterRecord.h"
#include "FilterProcess/ImageRequestList.h"
#include "TovClassLib/ImageInfo.h"
#include "driver_test_libs.h"
#include "filter_test_pages.h"
#include "kit/pixerr.h"
#include "kit/queue.h"
#include "model/RuvaDriver.h"
#include "platform/clock.h"
#include "platform/module.h"
#include "settings/BarcodeRecords.h"
#include "test_support.h"
#include "ui/messagebox.h"

namespace {

namespace fs = std::filesystem;
using libtest::StagedTree;

// One posted message as the test reads it back.
struct Posted {
  std::string what;
  bool operator==(const Posted&) const = default;
};

class BarcodeStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::ClearMessageBoxes();
    const fs::path planted = StagedTree::Plant(VX_TEST_BARCODE_READER_LIB, tree.SharedFolder(), "deroro.so");
    // The binarisation of a grey page is the image library's.
    StagedTree::Plant(VX_TEST_ZERUD_LIB, tree.SharedFolder(), "zerud.so");
    reader = platform::Module::LoadPath(planted);
    ASSERT_NE(reader, nullptr);
    setResult = reader->Function<SetResultFn>("TestSetResults");
    lastRead = reader->Function<int32_t (*)(int32_t)>("TestLastRead");
    reader->Function<void (*)()>("TestClear")();
    ASSERT_TRUE(driver.StartBarcodeThread());
    ASSERT_TRUE(driver.Members()->m_hBarcodeReady.Wait(vxtest::kWaitMs));
    request.size = sizeof request;
    request.flags = barcode::kRequestAlways;
    request.maxCount = 4;
    request.orientation = barcode::kOrientHorizontal;
    request.typeCount = 1;
    request.types = &entry;
    tip.lScannerState = kStateBarcode;
    tip.lDetectBarcodeInfo = &request;
    tip.XResolution = {200, 1};
    tip.YResolution = {200, 1};
    log = tree.Root() / "barcodes.log";
  }
  void TearDown() override {
    tip.lDetectBarcodeInfo = nullptr;
    driver.StopBarcodeThread();
    ui::ClearMessageBoxes();
  }

  // A white 1-bit page at `dpi` (set bits ink).
  static std::unique_ptr<CImageInfo> Page(int32_t dpi, int32_t bits = 1) {
    auto image = std::make_unique<CImageInfo>();
    image->CreateImage(dpi * 2, dpi, bits, 1, kLineInterleaved);
    std::memset(image->GetPtr(), bits == 1 ? 0 : 255, image->Size());
    image->SetResolution(dpi, dpi);
    return image;
  }

  // The messages the step posted, in order.
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    while (SDKMsgPtr m = driver.Members()->m_qExtra.Get(0)) {
      switch (m->Kind()) {
        case SDKMsgKind::TagLong: {
          auto* t = static_cast<SDKMsgTagLongC*>(m.get());
          out.push_back(std::to_string(t->m_nTag) + "=" + std::to_string(t->m_lValue));
          break;
        }
        case SDKMsgKind::TagAscii: {
          auto* t = static_cast<SDKMsgTagAsciiC*>(m.get());
          out.push_back(std::to_string(t->m_nTag) + "=" + t->m_strValue);
          break;
        }
        case SDKMsgKind::BardataReady: out.push_back("ready"); break;
        default: out.push_back("other"); break;
      }
    }
    return out;
  }

  std::string Log() {
    std::ifstream in(log, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  using SetResultFn = void (*)(int32_t, int32_t, const char*, int32_t, int32_t, int32_t, int32_t);
  StagedTree tree;
  std::unique_ptr<platform::Module> reader;
  SetResultFn setResult = nullptr;
  int32_t (*lastRead)(int32_t) = nullptr;
  RuvaDriverC driver;
  BarcodeTypeEntry entry{barcode::kTypeCode39, 0, 0};
  BarcodeRequestBlock request{};
  TIP tip;
  fs::path log;
};

// Each barcode goes out as its seven tags and a ready message, its place
// and size at the page's resolution (read at 300 dpi, a 200 dpi page).
TEST_F(BarcodeStepTest, EachBarcodeIsPostedAsItsTags) {
  setResult(1, 3, "ABC-123", 300, 150, 900, 240);
  setResult(1, 15, "second", 30, 60, 45, 75);
  auto page = Page(200);
  CImageRequestList list;
  ImageRequestParam ask;
  ResetImageRequest(&ask);
  list.Add(&ask, 1691);
  list.SetImagesOf(1691, Page(300), nullptr);
  driver.FLTBarcode(page.get(), &tip, &list);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"1730=3", "1735=ABC-123", "1731=200", "1732=100", "1733=400",
                                                   "1734=60", "1736=1", "ready", "1730=15", "1735=second",
                                                   "1731=20", "1732=40", "1733=10", "1734=10", "1736=1",
                                                   "ready"}));
  EXPECT_EQ(lastRead(3), 300) << "the request list's image was read";
  EXPECT_EQ(lastRead(2), 1);
  EXPECT_EQ(lastRead(0), 4);
  EXPECT_EQ(lastRead(1), 1);
  EXPECT_EQ(lastRead(4), 1) << "the request's one type entry";
  // The page goes on as it came.
  EXPECT_EQ(page->Bps(), 1);
  EXPECT_EQ(page->XResolution(), 200);
}

// The reader is handed the pixels of the image it reads, ink set: a bar of
// ink on white paper, in the request list's 1-bit image (either polarity)
// or on the page itself (1-bit, or grey and binarised), reaches it as the
// bar's pixels and no others; the image it came from is left as it was.
TEST_F(BarcodeStepTest, TheReaderGetsThePixelsWithInkSet) {
  constexpr int32_t kBarLeft = 37, kBarTop = 11, kBarWidth = 12, kBarHeight = 20;
  // A white page at 300 dpi with the bar in ink; a 1-bit page holds its
  // ink as set bits when negative, as clear bits when positive.
  auto barPage = [](int32_t bits, bool negative) {
    auto image = Page(300, bits);
    if (bits == 1 && !negative) std::memset(image->GetPtr(), 0xFF, image->Size());
    image->SetPolarityFlag(bits == 1 && negative);
    for (int32_t y = kBarTop; y < kBarTop + kBarHeight; ++y) {
      uint8_t* row = filtertest::PixelRow(*image, y);
      for (int32_t x = kBarLeft; x < kBarLeft + kBarWidth; ++x) {
        if (bits == 8) {
          row[x] = 0;
        } else if (negative) {
          row[x >> 3] |= uint8_t(0x80 >> (x & 7));
        } else {
          row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
        }
      }
    }
    return image;
  };
  struct Case {
    const char* what;
    bool inList;
    int32_t bits;
    bool negative;
  };
  for (const Case& c : {Case{"the list's 1-bit image, ink set", true, 1, true},
                        Case{"the list's 1-bit image, ink clear", true, 1, false},
                        Case{"a 1-bit page, ink set", false, 1, true},
                        Case{"a 1-bit page, ink clear", false, 1, false},
                        Case{"a grey page", false, 8, false}}) {
    SCOPED_TRACE(c.what);
    reader->Function<void (*)()>("TestClear")();
    auto page = c.inList ? Page(200) : barPage(c.bits, c.negative);
    const std::vector<uint8_t> before(page->GetPtr(), page->GetPtr() + page->Size());
    CImageRequestList list;
    if (c.inList) {
      ImageRequestParam ask;
      ResetImageRequest(&ask);
      list.Add(&ask, 1691);
      // A second detector shares the image: the step's claim given back
      // leaves it in the list.
      list.Add(&ask, 5440);
      list.SetImagesOf(1691, barPage(c.bits, c.negative), nullptr);
    }
    const CImageInfo* read = c.inList ? list.GetImage(1691, 0) : page.get();
    const std::vector<uint8_t> readBefore(read->GetPtr(), read->GetPtr() + read->Size());
    const bool readPolarity = read->Polarity();
    driver.FLTBarcode(page.get(), &tip, c.inList ? &list : nullptr);
    EXPECT_EQ(lastRead(6), 1);
    EXPECT_EQ(lastRead(2), 1);
    EXPECT_EQ(lastRead(7), kBarWidth * kBarHeight) << "the bar's pixels, set";
    EXPECT_EQ(std::vector<uint8_t>(read->GetPtr(), read->GetPtr() + read->Size()), readBefore);
    EXPECT_EQ(read->Polarity(), readPolarity);
    EXPECT_EQ(std::vector<uint8_t>(page->GetPtr(), page->GetPtr() + page->Size()), before);
    Messages();
  }
}

// A read takes the library's real time on the page: with the delays
// scaled down as the tests run them, a read longer than the scaled wait
// still reports its barcodes.
TEST_F(BarcodeStepTest, AReadIsWaitedForAsLongAsItTakes) {
  const double scale = platform::DelayScale();
  platform::SetDelayScale(0.001);
  setResult(1, 3, "SLOW", 1, 1, 2, 2);
  reader->Function<void (*)(int32_t)>("TestSetReadTime")(300);
  auto page = Page(300);
  driver.FLTBarcode(page.get(), &tip, nullptr);
  platform::SetDelayScale(scale);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"1730=3", "1735=SLOW", "1731=1", "1732=1", "1733=1", "1734=1",
                                                   "1736=1", "ready"}));
}

// Both orientations: the second pass asks only for what is still to
// report; a maximum of 0 reads nothing. Each code carries the orientation
// of the pass that found it: 1 across, 2 down.
TEST_F(BarcodeStepTest, PassesAskForWhatIsStillToReport) {
  struct Case {
    int32_t orientation, maximum, reads, lastMaximum, lastOrientation;
    size_t posted;
    std::vector<std::string> orientations;
  };
  for (const Case& c : {Case{3, 2, 2, 1, 2, 2, {"1736=1", "1736=2"}}, Case{3, 1, 1, 1, 1, 1, {"1736=1"}},
                        Case{3, 0, 0, -1, -1, 0, {}}, Case{2, 4, 1, 4, 2, 1, {"1736=2"}}}) {
    SCOPED_TRACE(::testing::Message() << "orientation " << c.orientation << " maximum " << c.maximum);
    reader->Function<void (*)()>("TestClear")();
    setResult(1, 3, "across", 1, 1, 2, 2);
    setResult(2, 3, "down", 3, 3, 4, 4);
    request.orientation = c.orientation;
    request.maxCount = c.maximum;
    auto page = Page(300);
    driver.FLTBarcode(page.get(), &tip, nullptr);
    EXPECT_EQ(lastRead(6), c.reads);
    EXPECT_EQ(lastRead(0), c.lastMaximum);
    EXPECT_EQ(lastRead(1), c.lastOrientation);
    size_t ready = 0;
    std::vector<std::string> orientations;
    for (const std::string& m : Messages()) {
      ready += m == "ready";
      if (m.rfind("1736=", 0) == 0) orientations.push_back(m);
    }
    EXPECT_EQ(ready, c.posted);
    EXPECT_EQ(orientations, c.orientations);
  }
}

// A grey page is read as a 1-bit image of its own; without the barcode
// thread, or with the switch off or no request, nothing is read.
TEST_F(BarcodeStepTest, WhatIsReadAndWhenNothingIs) {
  setResult(1, 3, "X", 1, 1, 2, 2);
  auto grey = Page(300, 8);
  driver.FLTBarcode(grey.get(), &tip, nullptr);
  EXPECT_EQ(lastRead(2), 1);
  EXPECT_EQ(grey->Bps(), 8);
  EXPECT_FALSE(Messages().empty());
  tip.lScannerState = 0;
  driver.FLTBarcode(grey.get(), &tip, nullptr);
  tip.lScannerState = kStateBarcode;
  tip.lDetectBarcodeInfo = nullptr;
  driver.FLTBarcode(grey.get(), &tip, nullptr);
  tip.lDetectBarcodeInfo = &request;
  driver.StopBarcodeThread();
  driver.FLTBarcode(grey.get(), &tip, nullptr);
  EXPECT_EQ(lastRead(6), 1);
  EXPECT_TRUE(Messages().empty());
}

// The log: one line per page with barcodes, the date and time, then each
// text in quotes, escaped; no line for a page without barcodes.
TEST_F(BarcodeStepTest, TheLogHasALinePerPageWithBarcodes) {
  driver.BarLogFile.SetAsciiValue(log.string());
  setResult(1, 3, "a\"b^c\td", 1, 1, 2, 2);
  setResult(1, 3, "plain", 1, 1, 2, 2);
  auto page = Page(300);
  driver.FLTBarcode(page.get(), &tip, nullptr);
  reader->Function<void (*)()>("TestClear")();
  driver.FLTBarcode(page.get(), &tip, nullptr);
  const std::string text = Log();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.front(), '"');
  const size_t stamp = text.find("\",");
  ASSERT_NE(stamp, std::string::npos);
  EXPECT_EQ(text.substr(stamp + 2), "\"a\"\"b^^c^Id\",\"plain\"\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "created for the user alone";
  Messages();
}

// A log path that is a link, a folder or lies in a missing folder is not
// written; the barcodes are posted all the same.
TEST_F(BarcodeStepTest, ALogThatCannotBeOpenedLeavesTheTags) {
  const fs::path target = tree.Root() / "elsewhere.txt";
  { std::ofstream(target) << "kept"; }
  fs::create_symlink(target, log);
  const fs::path folder = tree.Root() / "a-folder";
  fs::create_directories(folder);
  setResult(1, 3, "X", 1, 1, 2, 2);
  for (const fs::path& path : {log, folder, tree.Root() / "missing" / "log.txt"}) {
    SCOPED_TRACE(path.string());
    driver.BarLogFile.SetAsciiValue(path.string());
    auto page = Page(300);
    driver.FLTBarcode(page.get(), &tip, nullptr);
    EXPECT_EQ(Messages().size(), 8u);
  }
  std::ifstream in(target);
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "kept");
  EXPECT_FALSE(fs::exists(tree.Root() / "missing"));
}

TEST(BarcodeLog, TextsAreEscapedAndBounded) {
  struct Case {
    std::string text, escaped;
  };
  for (const Case& c : {Case{"ABC", "ABC"}, Case{"\"", "\"\""}, Case{"^", "^^"}, Case{"\r\n", "^M^J"},
                        Case{std::string("a\0b", 3), "a^@b"}, Case{"\x7f", "^?"}, Case{"\xc3\xa9", "\xc3\xa9"},
                        Case{std::string(600, 'x'), std::string(kMaxBarcodeText, 'x')}})
    EXPECT_EQ(EscapeBarcodeText(c.text), c.escaped);
}

// Without the library the step fails as the loader says.
TEST(BarcodeStepLibrary, AMissingLibraryIsAnError) {
  StagedTree tree;
  ui::ClearMessageBoxes();
  RuvaDriverC driver;
  BarcodeTypeEntry entry{3, 0, 0};
  BarcodeRequestBlock request{sizeof request, nullptr, 0, 1, 1, 1, &entry, 0, 0, 0, 0, 1};
  TIP tip;
  tip.lScannerState = kStateBarcode;
  tip.lDetectBarcodeInfo = &request;
  auto page = std::make_unique<CImageInfo>();
  page->CreateImage(16, 16, 1, 1, kLineInterleaved);
  try {
    driver.FLTBarcode(page.get(), &tip, nullptr);
    ADD_FAILURE() << "no error";
  } catch (int code) {
    EXPECT_EQ(code, PIX_ERR_LIB_NOTFOUND);
  }
  tip.lDetectBarcodeInfo = nullptr;
  ui::ClearMessageBoxes();
}

}  // namespace
