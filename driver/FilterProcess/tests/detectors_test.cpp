// The detectors over the image library and the page's list of the image
// requests they make.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "../../core/tests/library_test_support.h"
#include "filter_test_pages.h"
#include "FilterProcess/Detectors.h"
#include "FilterProcess/FilterRecord.h"
#include "FilterProcess/ImageRequestList.h"
#include "driver_test_libs.h"
#include "kit/pixerr.h"
#include "model/RuvaDriver.h"
#include "ui/messagebox.h"

namespace {

using libtest::StagedTree;

using filtertest::ZerudLibrary;

// A grey image of one level with dark rectangles on it.
std::unique_ptr<CImageInfo> Grey100(int32_t width, int32_t height, uint8_t level) {
  // Pixels come as one 8-bit sample each, so a level is one byte and the memset below can set the
  // whole image at once, including the bytes that pad each line.
  auto image = std::make_unique<CImageInfo>();
  image->CreateImage(width, height, 8, 1, kLineInterleaved);
  std::memset(image->GetPtr(), level, image->Size());
  // At 100 dpi one pixel is 25400 / 100 = 254 micrometres; the sizes in millimetres and
  // micrometres in the tests below are worked out from that.
  image->SetResolution(100, 100);
  return image;
}

// The right and bottom ends are exclusive: Fill(page, 50, 40, 60, 50, 20) paints 10 by 10 dots.
// Nothing is clipped, so the box must lie inside the image and x1 must not be less than x0, as the
// width goes through size_t.
void Fill(CImageInfo& image, int x0, int y0, int x1, int y1, uint8_t level) {
  for (int y = y0; y < y1; ++y) std::memset(filtertest::PixelRow(image, y) + x0, level, size_t(x1 - x0));
}

TEST(Detectors, RequestsOfTheirOwnImage) {
  // Has to exist before the detectors are built: MissingLibraryFailsConstruction shows that a
  // detector's constructor throws when the library is not there.
  ZerudLibrary library;
  CBlankPageLibrary blank(3, 4, false);
  CPageEdgeLibrary edge(true);
  COutlineLibrary outline;
  EXPECT_TRUE(blank.IsEnabled());
  EXPECT_EQ(blank.RequesterId(), 5440);
  EXPECT_EQ(edge.RequesterId(), 1403);
  EXPECT_STREQ(blank.LibraryName(), "ZERUD.DLL");
  const ImageRequestParam request = *blank.GetRequest();
  for (int word = 0; word < ImageRequestParam::kWordCount; ++word) {
    // The conditions are tried from left to right: words 2 and 3 hold 1, words 5 and 6 the
    // resolution 100, word 7 holds 0, words 4, 8, 9 and all from 18 on hold -1, and what is left
    // (0, 1 and 10 to 17) holds 0.
    const int32_t expected = word == 2 || word == 3 ? 1 : word == 5 || word == 6 ? 100 : word == 7 ? 0
                             : (word >= 8 && word <= 9) || word >= 18 ? -1 : word == 4 ? -1 : 0;
    EXPECT_EQ(request.words[word], expected) << "word " << word;
  }
  // A detector that wants no image still answers GetRequest with a record, so the caller has to
  // look at IsEnabled or the requester id. Id 0 is also the one the request list refuses to add.
  EXPECT_FALSE(outline.IsEnabled());
  EXPECT_EQ(outline.RequesterId(), 0);
  EXPECT_EQ(outline.GetRequest()->words[2], -1) << "the default record";
}

TEST(Detectors, BlankPageCountsTheContentInsideTheEdges) {
  ZerudLibrary library;
  auto page = Grey100(200, 100, 240);
  Fill(*page, 50, 40, 60, 50, 20);   // content: 100 dots
  Fill(*page, 0, 0, 200, 3, 20);     // the sheet's shadow along the top edge
  Fill(*page, 120, 70, 121, 71, 20); // a lone speck
  CBlankPageLibrary blank(50, 128, false);  // 5 mm edges
  EXPECT_EQ(blank.ReadWord(0), 84);
  // The values at 20 and 22 are 16 bits wide and lie side by side, so each is copied out on its
  // own instead of being read with ReadWord.
  uint16_t first = 0, limit = 0;
  std::memcpy(&first, blank.Block() + 20, 2);
  std::memcpy(&limit, blank.Block() + 22, 2);
  EXPECT_EQ(first, 50);
  EXPECT_EQ(limit, 30000);
  EXPECT_EQ(blank.ReadWord(12), 128);
  blank.WriteWord(60, 257);
  EXPECT_EQ(blank.Test(page->GetDescriptor()), 0);
  EXPECT_EQ(blank.ReadWord(24), 1) << "a grey page's flag is turned for the library";
  EXPECT_EQ(blank.ReadWord(4), 100);
  // The edge of 5 mm in pixels: 5 / 25.4 * 100 = 19.68, cut down to 19.
  EXPECT_EQ(blank.ReadWord(64), 19);
  EXPECT_EQ(blank.ReadWord(68), 19);
}

TEST(Detectors, PageEdgeTakesTheDefaultsOfWhatItMisses) {
  ZerudLibrary library;
  auto page = Grey100(200, 100, 0);  // the dark path
  Fill(*page, 30, 10, 150, 90, 230);
  CPageEdgeLibrary edge(true);
  edge.SetDefault(1, 2, 3, 4);
  // The rectangle is left, top, width and height, while Fill takes corners: 30 to 150 is a width
  // of 120, and 10 to 90 a height of 80.
  EXPECT_EQ(edge.Detect(page->GetDescriptor()), (CPageEdgeLibrary::Rect{30, 10, 120, 80}));
  // Enlarge works on the stored result and grows it on both sides: left 30 - 5 = 25 and width 120
  // + 2 * 5 = 130, top 10 - 2 = 8 and height 80 + 2 * 2 = 84.
  edge.Enlarge(5, 2);
  EXPECT_EQ(edge.Result(), (CPageEdgeLibrary::Rect{25, 8, 130, 84}));
  // Clipping moves the left side from 25 to 28 but keeps the right one at 155, so the width is
  // 127. The bottom goes from 92 up to 90, which leaves a height of 82.
  edge.ClipTo({28, 0, 200, 90});
  EXPECT_EQ(edge.Result(), (CPageEdgeLibrary::Rect{28, 8, 127, 82}));
  // Paper narrower than the least width counts as none: the defaults.
  edge.SetMinimum(150, 0);
  // The paper is 120 wide and the least width 150. A new Detect replaces the enlarged and clipped
  // rectangle, so nothing of it shows in the answer.
  EXPECT_EQ(edge.Detect(page->GetDescriptor()), (CPageEdgeLibrary::Rect{1, 2, 3, 4}));
  // The frame of the content on the paper.
  CPageEdgeLibrary frame(false);
  auto paper = Grey100(200, 100, 240);
  Fill(*paper, 40, 20, 60, 30, 10);
  EXPECT_EQ(frame.Detect(paper->GetDescriptor()), (CPageEdgeLibrary::Rect{40, 20, 20, 10}));
  // This detector was given no defaults, so a failure yields zeros, and not the rectangle of the
  // successful call before it.
  EXPECT_EQ(frame.Detect(nullptr), (CPageEdgeLibrary::Rect{0, 0, 0, 0})) << "the library's failure";
}

TEST(Detectors, OutlineMaskPaintsAroundTheSheet) {
  ZerudLibrary library;
  auto page = Grey100(20, 10, 5);
  Fill(*page, 4, 2, 16, 8, 220);
  COutlineLibrary outline;
  // A sheet 12 pixels (3048 micrometres at 100 dpi) wide is no sheet when
  // a wider one is asked for.
  outline.SetSizes(3100, 0);
  EXPECT_FALSE(outline.DetectOutline(page->GetDescriptor()));
  // The mask's edge one pixel into the sheet.
  outline.SetSizes(3000, 1500);
  outline.SetLevelOffset(0, -254);
  ASSERT_TRUE(outline.DetectOutline(page->GetDescriptor()));
  // Words 4 to 7 hold left, top, width and height of the sheet as found; the level offset does not
  // change them and counts only when the mask is painted.
  EXPECT_EQ(std::vector<int32_t>(outline.Block() + 4, outline.Block() + 8), (std::vector<int32_t>{4, 2, 12, 6}));
  // Drawn after the outline was taken, since ImageMask goes by the stored outline. The dot must
  // survive, as only pixels outside the kept box are set to 255.
  Fill(*page, 8, 4, 9, 5, 100);  // content stays
  ASSERT_TRUE(outline.ImageMask(page->GetDescriptor()));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      const uint8_t v = page->GetPtr()[size_t(y) * size_t(page->Sync()) + size_t(x)];
      const bool inside = x >= 5 && x <= 14 && y >= 3 && y <= 6;
      EXPECT_EQ(v, inside ? (x == 8 && y == 4 ? 100 : 220) : 255) << x << "," << y;
    }
  // One pixel wider than the outlined page is enough for the mask to be refused.
  auto other = Grey100(21, 10, 5);
  EXPECT_FALSE(outline.ImageMask(other->GetDescriptor())) << "not the image it outlined";
}

TEST(Detectors, MissingLibraryFailsConstruction) {
  StagedTree tree;
  ui::ClearMessageBoxes();
  try {
    CBlankPageLibrary blank(1, 2, true);
    // Without this a constructor that does not throw would let the test pass, because the check of
    // the code sits in the catch block.
    ADD_FAILURE() << "no error";
  } catch (int code) {
    EXPECT_EQ(code, PIX_ERR_LIB_NOTFOUND);
  }
  ui::ClearMessageBoxes();
}

// ------------------------------------------------------------ request list

ImageRequestParam Request(int32_t resolution, int32_t word18 = -1) {
  // Two calls with the same arguments give records equal in every word, which is what lets the
  // list put them into one entry.
  ImageRequestParam r{};
  for (int32_t& w : r.words) w = -1;
  r.words[0] = r.words[1] = 0;
  r.words[2] = r.words[3] = 1;
  r.words[5] = r.words[6] = resolution;
  r.words[18] = word18;
  return r;
}

TEST(ImageRequestList, SharedRequestsShareAnEntryUntilTheLastRelease) {
  CImageRequestList list;
  const ImageRequestParam low = Request(100), high = Request(300), hole = Request(100, 7);
  list.Add(&low, 5440);
  list.Add(&low, 5314);
  list.Add(&high, 1691);
  list.Add(&hole, 1891);
  // A null request and the requester id 0 are both ignored, so the six calls leave three entries:
  // the shared one of low, then high, then hole.
  list.Add(nullptr, 1);
  list.Add(&low, 0);
  ASSERT_EQ(list.GetCount(), 3u);
  EXPECT_TRUE(list.EntryHasRequester(0, 5440));
  EXPECT_TRUE(list.EntryHasRequester(0, 5314));
  EXPECT_EQ(list.FindByName(&hole), list.FindByRequester(1891)) << "word 18 makes its own entry";
  EXPECT_EQ(std::memcmp(list.GetRequestOf(1691), &high, sizeof high), 0);

  auto front = std::make_unique<CImageInfo>();
  // The list takes the image over, so its address is noted first to recognise it later.
  CImageInfo* frontSeen = front.get();
  list.SetImagesOf(5314, std::move(front), nullptr);
  EXPECT_EQ(list.GetImage(5440, 0), frontSeen) << "one image pair serves both";
  EXPECT_EQ(list.GetImage(5440, 1), nullptr);
  EXPECT_EQ(list.GetImage(1691, 0), nullptr) << "listed, no image yet";
  EXPECT_TRUE(list.HasImage(0));

  // Releasing the first of two requesters keeps the entry with its images; the second release
  // removes it, and the entries behind it move down by one.
  EXPECT_TRUE(list.Release(5440));
  EXPECT_EQ(list.GetCount(), 3u);
  EXPECT_TRUE(list.HasRequesters(0));
  EXPECT_TRUE(list.Release(5314));
  EXPECT_EQ(list.GetCount(), 2u);
  EXPECT_FALSE(list.HasRequester(5314));
  EXPECT_FALSE(list.Release(5314));
  // Entry 0 is now the one of high, which never got an image; dropping both sides of it must do no
  // harm.
  list.DropImages(0, true, true);
  list.RemoveAll();
  EXPECT_EQ(list.GetCount(), 0u);
  EXPECT_EQ(list.FindByName(&low), nullptr);
}

// An entry is done when it holds what its re-scan gives: the front image,
// and the back image as well when both sides are read for it.
TEST(ImageRequestList, AnEntryIsDoneWithTheImagesOfTheSidesItWants) {
  struct Case {
    const char* name;
    bool front, back, bothSides, done;
  };
  const Case cases[] = {
      {"no image, one side", false, false, false, false}, {"no image, both sides", false, false, true, false},
      {"front, one side", true, false, false, true},      {"front, both sides", true, false, true, false},
      {"back alone, one side", false, true, false, false}, {"back alone, both sides", false, true, true, false},
      {"both, one side", true, true, false, true},        {"both, both sides", true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CImageRequestList list;
    const ImageRequestParam request = Request(300);
    list.Add(&request, 1691);
    // Images without pixels will do, because IsDone goes by whether an image is there and not by
    // what it holds.
    list.SetImages(0, c.front ? std::make_unique<CImageInfo>() : nullptr,
                   c.back ? std::make_unique<CImageInfo>() : nullptr);
    EXPECT_EQ(list.IsDone(0, c.bothSides), c.done);
    EXPECT_FALSE(list.IsDone(1, false)) << "no such entry";
  }
}

TEST(ImageRequestList, DetectorsAddTheirRequestsAndGiveBackTheirClaims) {
  ZerudLibrary library;
  // Declared outside the block so that it outlives the detectors: the blank page detector gives
  // its claim back to this list when it is destroyed.
  CImageRequestList list;
  {
    CBlankPageLibrary blank(1, 2, true);
    COutlineLibrary outline;
    list.AddFrom(&blank);
    list.AddFrom(&outline);
    ASSERT_EQ(list.GetCount(), 1u) << "the outline asks for nothing";
    list.SetImages(0, std::make_unique<CImageInfo>(), nullptr);
    CImageInfo page;
    // The list already holds an image for this request, so that one is answered and not the page
    // passed in.
    EXPECT_EQ(blank.AcquireImage(&list, &page), list.GetImageAt(0, 0));
  }
  EXPECT_EQ(list.GetCount(), 0u) << "its detector gone, the entry goes with its images";
}


// The requests of the page's own steps: the barcode reader's at 300 dpi,
// the punch-hole library's at 100 dpi, asked by the page's switches or by
// the driver's TagDeleteHole.
TEST(ImageRequestList, ThePagesOwnStepsAskForTheirImages) {
  StagedTree tree;
  // Only the two wrappers' requests are asked; the hole library's stand-in
  // may be any library.
  StagedTree::Plant(VX_TEST_BARCODE_READER_LIB, tree.SharedFolder(), "deroro.so");
  StagedTree::Plant(VX_TEST_VOPIX_LIB, tree.SharedFolder(), "Vopix.so");
  RuvaDriverC driver;
  struct Case {
    const char* name;
    uint32_t state, state2;
    long deleteHole;
    bool withDriver;
    std::vector<int32_t> requesters;
  } cases[] = {
      {"nothing asked", 0, 0, 0, true, {}},
      {"barcodes", kStateBarcode, 0, 0, false, {1691}},
      {"the page's holes", 0, kState2DeleteHole, 0, false, {1891}},
      {"the driver's holes", 0, 0, 1, true, {1891}},
      {"the driver's holes, no driver", 0, 0, 1, false, {}},
      {"both", kStateBarcode, kState2DeleteHole, 0, true, {1691, 1891}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The qualified name calls the base class's SetLong directly, without virtual dispatch, so an
    // override in the tag's own class does not run.
    driver.TagDeleteHole.SDKTagLongC::SetLong(0, c.deleteHole);
    TIP tip;
    tip.lScannerState = c.state;
    tip.lScannerState2 = c.state2;
    // The page's 600 by 300 differs from what the steps ask for, so a request that copied the
    // page's resolution would fail the comparison below.
    tip.XResolution = {600, 1};
    tip.YResolution = {300, 1};
    CImageRequestList list;
    EXPECT_TRUE(tip.GetRequiredImages(&list, c.withDriver ? &driver : nullptr));
    ASSERT_EQ(list.GetCount(), c.requesters.size());
    for (size_t i = 0; i < c.requesters.size(); ++i) {
      const int32_t requester = c.requesters[i];
      EXPECT_TRUE(list.EntryHasRequester(i, requester));
      ImageRequestParam expected;
      // Filling the whole record first gives every word a defined value, which the memcmp needs.
      ResetImageRequest(&expected);
      expected.words[2] = expected.words[3] = 1;
      expected.words[5] = expected.words[6] = requester == 1691 ? 300 : 100;
      expected.words[7] = 0;
      EXPECT_EQ(std::memcmp(list.GetRequest(i), &expected, sizeof expected), 0) << requester;
    }
  }
}

TEST(ImageRequestList, BarcodesWithoutTheirLibraryAreAnError) {
  StagedTree tree;
  ui::ClearMessageBoxes();
  TIP tip;
  tip.lScannerState = kStateBarcode;
  CImageRequestList list;
  try {
    tip.GetRequiredImages(&list, nullptr);
    ADD_FAILURE() << "no error";
  } catch (int code) {
    EXPECT_EQ(code, PIX_ERR_LIB_NOTFOUND);
  }
  // The error comes before anything is listed, so no entry is left behind for a reader that could
  // not be loaded.
  EXPECT_EQ(list.GetCount(), 0u);
  ui::ClearMessageBoxes();
}

}  // namespace
