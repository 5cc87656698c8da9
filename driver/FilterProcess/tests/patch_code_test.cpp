// Patch codes on a page: the search band laid out as the sheet lies, the
// library's types as ISIS barcode types, and the record the page flow keeps
// of a patch sheet for its first data request.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FilterProcess/PatchCodeLibrary.h"
#include "TovClassLib/ImageInfo.h"
#include "core/DriverMembers.h"
#include "core/ScanDataBuffer.h"
#include "filter_test_pages.h"
#include "model/RuvaDriver.h"

namespace patch_code_test {

using filtertest::ZerudLibrary;

constexpr int32_t kDpi = 100;
// The library's types 1 to 6, their bars (wide first), and their ISIS types.
constexpr std::array<std::array<bool, 4>, 6> kWide = {{{true, false, false, true},
                                                        {true, false, true, false},
                                                        {true, true, false, false},
                                                        {false, true, true, false},
                                                        {false, true, false, true},
                                                        {false, false, true, true}}};
constexpr int32_t kIsisTypes[] = {24, 9, 10, 25, 11, 26};

int32_t Px(double mm) { return static_cast<int32_t>(mm * kDpi / 25.4 + 0.5); }

// A white bilevel A4 page at 100 dpi (set bits are ink), turned `quarters`
// clockwise, with the bars of `type` (0: none) `topMm` below the sheet's
// leading edge.
std::unique_ptr<CImageInfo> PatchPage(int type, int quarters = 0, double topMm = 12) {
  const int32_t w = Px(210), h = Px(297);
  const bool sideways = quarters % 2 == 1;
  auto image = std::make_unique<CImageInfo>();
  image->CreateImage(sideways ? h : w, sideways ? w : h, 1, 1, kLineInterleaved);
  std::memset(image->GetPtr(), 0, image->Size());
  image->SetResolution(kDpi, kDpi);
  auto set = [&](int32_t x, int32_t y) {
    // (x, y) on the upright sheet, placed on the turned image.
    int32_t ix = x, iy = y;
    if (quarters == 1) ix = h - 1 - y, iy = x;
    if (quarters == 2) ix = w - 1 - x, iy = h - 1 - y;
    if (quarters == 3) ix = y, iy = w - 1 - x;
    image->GetPtr()[size_t(iy) * size_t(image->Sync()) + size_t(ix / 8)] |= uint8_t(0x80 >> (ix % 8));
  };
  if (type == 0) return image;
  double y = topMm;
  for (bool wide : kWide[size_t(type - 1)]) {
    const double bar = wide ? 5 : 2;
    for (int32_t row = Px(y); row < Px(y + bar); ++row)
      for (int32_t col = Px(75); col < Px(135); ++col) set(col, row);
    y += bar + 5;
  }
  return image;
}

int32_t Detect(RuvaDriverC& d, CImageInfo* image, int32_t detOri, int32_t types = 63) {
  return d.DetectPatchCode(image, kDpi, kDpi, image->Width(), image->Height(), 1, 0, 0, image->Width(),
                           image->Height(), detOri, types);
}

TEST(PatchCodeLibrary, AsksForItsOwnImageAndPassesItsBlock) {
  ZerudLibrary library;
  CPatchCodeLibrary patch(2, 0x3F);
  EXPECT_TRUE(patch.IsEnabled());
  EXPECT_EQ(patch.RequesterId(), 5314);
  const ImageRequestParam request = *patch.GetRequest();
  EXPECT_EQ(request.words[kRequestBitsPerSample], 1);
  EXPECT_EQ(request.words[kRequestSamplesPerPixel], 1);
  EXPECT_EQ(request.words[kRequestXResolution], 100);
  EXPECT_EQ(request.words[kRequestYResolution], 100);
  EXPECT_EQ(patch.Word(0), 36);
  EXPECT_EQ(patch.Word(CPatchCodeLibrary::kOrientation), 2);
  EXPECT_EQ(patch.Word(CPatchCodeLibrary::kTypes), 0x3F);
  int32_t length = 0, across = -1, start = -1;
  ASSERT_TRUE(patch.SearchArea(100, 200, &length, &across, &start));
  EXPECT_EQ(length, 600);
  EXPECT_FALSE(patch.SearchArea(0, 100, &length, &across, &start));
  // Upside down, read from the bottom band.
  std::unique_ptr<CImageInfo> page = PatchPage(3, 2);
  patch.SetRect(0, page->Height() - 300, page->Width(), page->Height());
  EXPECT_EQ(patch.Detect(page->GetDescriptor()), 0);
  EXPECT_EQ(patch.Word(CPatchCodeLibrary::kFound), 3);
}

TEST(DetectPatchCode, EachTypeAsItsIsisTypeInEachTurn) {
  ZerudLibrary library;
  RuvaDriverC d;
  for (int type = 1; type <= 6; ++type)
    for (int quarters = 0; quarters < 4; ++quarters) {
      std::unique_ptr<CImageInfo> page = PatchPage(type, quarters);
      EXPECT_EQ(Detect(d, page.get(), quarters + 1), kIsisTypes[type - 1]) << type << " turned " << quarters;
      // Looked for as upright, a turned sheet's band holds no code.
      if (quarters != 0) {
        EXPECT_EQ(Detect(d, page.get(), 1), 0) << type << " turned " << quarters;
      }
    }
  // DetOri outside 2..4 is upright.
  std::unique_ptr<CImageInfo> page = PatchPage(2);
  for (int32_t detOri : {0, 1, 5, -1}) EXPECT_EQ(Detect(d, page.get(), detOri), 9) << detOri;
}

TEST(DetectPatchCode, TypesOutsideTheSetBandOrAreaAreNone) {
  ZerudLibrary library;
  RuvaDriverC d;
  std::unique_ptr<CImageInfo> page = PatchPage(4);
  EXPECT_EQ(Detect(d, page.get(), 1, 1 << 3), 25);
  EXPECT_EQ(Detect(d, page.get(), 1, 63 & ~(1 << 3)), 0) << "type 4 not asked for";
  EXPECT_EQ(Detect(d, page.get(), 1, 0x40 | 0x07), 0) << "only the six low bits count";
  EXPECT_EQ(Detect(d, page.get(), 1, 0x40 | (1 << 3)), 25);
  // Bars that reach past the 3-inch band are no patch code; the page's
  // margin setting takes the band 10 mm further.
  std::unique_ptr<CImageInfo> low = PatchPage(4, 0, 50);
  EXPECT_EQ(Detect(d, low.get(), 1), 0);
  d.Members()->m_Caps.marginSupported = 1;
  d.Margin.SDKTagLongC::SetLong(0, 1);
  d.Marginmm.SDKTagLongC::SetLong(0, 10);
  ASSERT_EQ(d.Marginmm.GetLongValue(0), 10);
  EXPECT_EQ(Detect(d, low.get(), 1), 25);
  d.Marginmm.SDKTagLongC::SetLong(0, 0);
  // The area searched: one beside the bars or past the band is none; one
  // that starts inside the image is counted from its own corner.
  const int32_t w = page->Width(), h = page->Height();
  EXPECT_EQ(d.DetectPatchCode(page.get(), kDpi, kDpi, w, h, 1, 0, 0, Px(60), h, 1, 63), 0);
  EXPECT_EQ(d.DetectPatchCode(page.get(), kDpi, kDpi, w, h, 1, 0, 400, w, h - 400, 1, 63), 0);
  EXPECT_EQ(d.DetectPatchCode(page.get(), kDpi, kDpi, w, h, 1, 0, Px(5), w, Px(80), 1, 63), 25);
  std::unique_ptr<CImageInfo> blank = PatchPage(0);
  EXPECT_EQ(Detect(d, blank.get(), 1), 0);
  EXPECT_EQ(d.DetectPatchCode(nullptr, kDpi, kDpi, w, h, 1, 0, 0, w, h, 1, 63), 0);
  // The image takes the resolutions given.
  d.DetectPatchCode(page.get(), 200, 150, w, h, 1, 0, 0, w, h, 1, 63);
  EXPECT_EQ(page->XResolution(), 200);
  EXPECT_EQ(page->YResolution(), 150);
}

// ReadPatchCode on a held page: the code recorded with the action the
// separation mode gives, PatchOrientation as the sheet's turn (on an
// upright page), and a code that asks the application deferred while blank
// pages are skipped.
TEST(ReadPatchCode, RecordsTheCodeOfTheHeldPage) {
  ZerudLibrary library;
  struct Case {
    const char* name;
    int type, quarters;
    long patchOrientation, scanOrientation;
    bool fixed;
    long batchMode, blankSkip;
    uint8_t separation;
    int32_t code, action, deferred;
    bool patchSheet;
  } cases[] = {
      {"type 3 upright", 3, 0, 1, 1, false, 2, 0, 1, 10, 2, 0, true},
      {"type 1 upright", 1, 0, 1, 1, false, 2, 0, 1, 24, 2, 0, true},
      {"type 5, mode 2", 5, 0, 1, 1, false, 2, 0, 1, 11, 2, 0, false},
      {"type 6, mode 1", 6, 0, 1, 1, false, 1, 0, 1, 26, 1, 0, false},
      {"upside down by PatchOrientation", 2, 2, 3, 1, false, 2, 0, 1, 9, 2, 0, true},
      {"a quarter by PatchOrientation", 2, 1, 2, 1, false, 2, 0, 1, 9, 2, 0, true},
      {"three quarters, taken as upright", 2, 3, 4, 1, true, 2, 0, 1, 9, 2, 0, true},
      {"turned but looked for upright", 2, 2, 1, 1, false, 2, 0, 0, 0, 0, 0, false},
      {"no bars", 0, 0, 1, 1, false, 2, 0, 0, 0, 0, 0, false},
      {"type 4 deferred while blank pages are skipped", 4, 0, 1, 1, false, 1, 1, 0, 0, 0, 25, false},
      {"type 4 with blank skip, mode 2", 4, 0, 1, 1, false, 2, 1, 1, 25, 2, 0, false},
      {"type 3 with blank skip, mode 1", 3, 0, 1, 1, false, 1, 1, 1, 10, 2, 0, true},
  };
  for (const Case& c : cases) {
    RuvaDriverC d;
    BypassScope bypass(&d);
    DriverMembersC& m = *d.Members();
    m.m_nBatchSepMode = c.batchMode;
    // The search's settings are read while patch codes are looked for.
    d.PatchcodeEnable.SDKTagLongC::SetLong(0, 1);
    d.DetectPatchType.SDKTagLongC::SetLong(0, 63);
    d.PatchOrientation.SDKTagLongC::SetLong(0, c.patchOrientation);
    ASSERT_EQ(d.TovScanOrientation.GetLongValue(0), c.scanOrientation) << c.name;
    d.TagBlankSkip.SDKTagLongC::SetLong(0, c.blankSkip);
    CScanDataBuffer buffer;
    buffer.AttachImage(PatchPage(c.type, c.quarters));
    EXPECT_EQ(d.ReadPatchCode(&buffer, c.fixed), c.separation) << c.name;
    EXPECT_EQ(m.m_PatchCode.detected, c.code ? 1 : 0) << c.name;
    EXPECT_EQ(m.m_PatchCode.separation, c.separation) << c.name;
    EXPECT_EQ(m.m_PatchCode.code, c.code) << c.name;
    EXPECT_EQ(m.m_PatchCode.action, c.action) << c.name;
    EXPECT_EQ(m.m_PatchCode.deferred, c.deferred) << c.name;
    EXPECT_EQ(m.m_bPatchSheet, 0) << c.name;
  }
  // A buffer without a page finds nothing.
  RuvaDriverC d;
  d.Members()->m_nBatchSepMode = 2;
  d.PatchcodeEnable.SDKTagLongC::SetLong(0, 1);
  d.DetectPatchType.SDKTagLongC::SetLong(0, 63);
  CScanDataBuffer empty;
  EXPECT_EQ(d.ReadPatchCode(&empty, false), 0);
  EXPECT_EQ(d.Members()->m_PatchCode.detected, 0);
}

}  // namespace patch_code_test
