// The driver's image: geometry, buffers, line operations, the histogram and
// the BMP and TIFF files, read back by readers of their own.
#include "TovClassLib/ImageInfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "TovClassLib/AllocRetry.h"
#include "TovClassLib/Histogram.h"
#include "TovClassLib/VirtualMemory.h"
#include "platform/debug.h"
#include "test_support.h"
#include "ui/messagebox.h"

// GCC 12 at -O2 follows CreateImage's path for an empty image into the
// pixel writes below and warns of a zero-size region; every test writes
// only into images it created with pixels (the sanitizer build checks it).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif

namespace {

using Bytes = std::vector<uint8_t>;

// The code an allocation throws when memory is short. CreateImage tries again on this one and lets
// other codes pass to the caller at once.
constexpr int kNoMemory = -4500;

// Fills the pixels with a pattern in which any 256 bytes in a row all differ, because 7 is odd. A
// shifted byte can thus be recognised: with seed 0, byte 3 holds 21.
void Fill(CImageInfo& image, uint8_t seed) {
  for (uint32_t i = 0; i < image.Size(); ++i) image.GetPtr()[i] = static_cast<uint8_t>(i * 7 + seed);
}

// A line here is LineBytes long and so covers all three rows of a line-interleaved colour image.
// `bytes` may be less, to leave the padding out.
Bytes Line(const CImageInfo& image, int y, int bytes) {
  const uint8_t* p = image.GetPtr() + size_t(y) * uint32_t(image.LineBytes());
  return Bytes(p, p + bytes);
}

// Boxes shown for layouts an operation does not handle.
std::vector<std::string> NoCodeBoxes() {
  // Collects the texts with this prefix since the boxes were last cleared, so a test that counts
  // them clears the boxes first.
  std::vector<std::string> texts;
  for (const auto& box : ui::ShownMessageBoxes())
    if (box.text.rfind("No Code Here ImageInfo.cpp : ", 0) == 0) texts.push_back(box.text);
  return texts;
}

// An image whose allocations fail a given number of times first.
class ShortOfMemoryImage : public CImageInfo {
 public:
  int failures = 0;
  int code = kNoMemory;
  std::vector<uint32_t> requests;
  // The size is recorded before the throw, so the length of `requests` is the number of attempts,
  // failed ones included.
  uint8_t* AllocateMemory(uint32_t bytes) override {
    requests.push_back(bytes);
    if (failures > 0) {
      --failures;
      throw code;
    }
    return CImageInfo::AllocateMemory(bytes);
  }
};

TEST(ImageInfoTest, CreateImageRoundsLinesTo32BitsAndKeepsASpareLine) {
  struct Case {
    int width, bps, spp, order;
    int sync, lineBytes;
  };
  // Traced for 10 pixels of 8-bit colour: pixel order needs 30 bytes, rounded up to 32, while in
  // line order each colour row of 10 is rounded to 12 and a line is 3 * 12 = 36. One-bit pixels
  // work alike: 100 of them need 13 bytes, rounded to 16.
  const Case cases[] = {
      {100, 1, 1, 0, 16, 16},
      {10, 8, 3, 0, 32, 32},
      {10, 8, 3, 1, 12, 36},
      {3, 16, 1, 0, 8, 8},
  };
  for (const Case& c : cases) {
    ShortOfMemoryImage image;
    image.CreateImage(c.width, 5, c.bps, c.spp, c.order);
    EXPECT_EQ(image.Sync(), c.sync) << c.width << "x" << c.bps << "x" << c.spp;
    EXPECT_EQ(image.LineBytes(), c.lineBytes);
    EXPECT_EQ(image.Size(), uint32_t(c.lineBytes) * 5);
    ASSERT_EQ(image.requests.size(), 1u);
    // The request covers a sixth line that Size does not count, for example 192 bytes asked for
    // and 160 reported.
    EXPECT_EQ(image.requests[0], uint32_t(c.lineBytes) * 6);
    EXPECT_TRUE(image.OwnsData());
    EXPECT_EQ(image.GetDescriptor()->dwSize, kImageDescriptorSize);
  }
}

TEST(ImageInfoTest, AllocationWaitsAndRetriesOnlyWhileMemoryIsShort) {
  std::vector<std::string> debug;
  // The sink writes into the local `debug`, so it has to be taken off again before the test
  // returns.
  platform::SetDebugOutputSink([&](std::string_view t) { debug.emplace_back(t); });

  ShortOfMemoryImage retried;
  // Two failures and then success make three requests and two retry lines.
  retried.failures = 2;
  retried.CreateImage(8, 2, 8, 1, 0);
  EXPECT_EQ(retried.requests.size(), 3u);
  EXPECT_EQ(debug, std::vector<std::string>(2, "retry CImageInfo::AllocateBuffer\r\n"));
  EXPECT_NE(retried.GetPtr(), nullptr);

  ShortOfMemoryImage other;
  other.failures = 1;
  other.code = -4512;
  // The inner handler checks the value and throws it on, because EXPECT_THROW by itself checks no
  // more than the type.
  EXPECT_THROW(
      try { other.CreateImage(8, 2, 8, 1, 0); } catch (int code) {
        EXPECT_EQ(code, -4512);
        throw;
      },
      int);
  EXPECT_EQ(other.requests.size(), 1u);

  ShortOfMemoryImage hopeless;
  hopeless.failures = 1000;
  EXPECT_THROW(
      try { hopeless.CreateImage(8, 2, 8, 1, 0); } catch (int code) {
        EXPECT_EQ(code, kNoMemory);
        throw;
      },
      int);
  // When memory stays short the attempts end at the fixed limit, and the last error reaches the
  // caller.
  EXPECT_EQ(hopeless.requests.size(), classlib::AllocationAttempts());
  platform::SetDebugOutputSink({});
}

TEST(ImageInfoTest, SettersKeepTheDataSizeInStep) {
  CImageInfo image;
  image.CreateImageSync(10, 10, 4, 8, 1, 0);
  // Changing the depth recomputes the line from the width: 10 samples of 16 bits take 20 bytes,
  // and four lines make 80. The 12-bit case below needs 15 bytes, which are rounded up to 16.
  image.SetBps(16);
  EXPECT_EQ(image.Sync(), 20);
  EXPECT_EQ(image.Size(), 80u);

  CImageInfo twelve;
  twelve.CreateImageSync(10, 10, 4, 8, 1, 0);
  twelve.SetBps(12);
  EXPECT_EQ(twelve.Sync(), 16);
  EXPECT_EQ(twelve.Bps(), 12);

  CImageInfo planes;
  planes.CreateImage(10, 4, 8, 3, 1);
  planes.SetHeight(2);
  // Three colour rows of 12 bytes for two lines: 3 * 12 * 2 = 72.
  EXPECT_EQ(planes.Size(), 72u);
  planes.SetResolution(300, 0);
  // A negative value leaves that direction as it is, so the vertical resolution stays at 0 while
  // the horizontal one becomes 200.
  planes.SetResolution(200, -1);
  EXPECT_EQ(planes.XResolution(), 200);
  EXPECT_EQ(planes.YResolution(), 0);
  planes.SetResolution(200, 150);
  EXPECT_EQ(planes.YResolution(), 150);
}

TEST(ImageInfoTest, BorrowedDescriptorsAndCopiesNeverFreeWhatTheyDoNotOwn) {
  Bytes pixels(3 * 8 * 4, 0x11);
  CImageDescriptor d{};
  d.dwSize = kImageDescriptorSize;
  d.lpData = pixels.data();
  d.lWidth = 8;
  d.lHeight = 4;
  d.lSync = 8;
  d.lBps = 8;
  d.lSpp = 3;
  d.lRGBOrder = kLineInterleaved;
  {
    CImageInfo over(&d);
    // The image works directly on the caller's descriptor and writes the computed size into it: 8
    // bytes by 3 colours by 4 lines is 96.
    EXPECT_EQ(d.dwDataSize, 96u);
    // Detaching hands over ownership, so borrowed data yields null and not a pointer that the
    // caller might release.
    EXPECT_EQ(over.DetachData(), nullptr);
    over.SetData(pixels.data() + 8);  // allowed: nothing is owned
    EXPECT_EQ(d.lpData, pixels.data() + 8);
  }
  EXPECT_EQ(d.lWidth, 8);  // the caller's descriptor stays

  CImageInfo owner;
  owner.CreateImage(4, 4, 8, 1, 0);
  owner.SetNegative(true);
  {
    // A copy shares the pixels but has a descriptor of its own, so narrowing it to a region leaves
    // the owner's geometry alone.
    CImageInfo view(owner);
    EXPECT_EQ(view.GetPtr(), owner.GetPtr());
    EXPECT_FALSE(view.OwnsData());
    EXPECT_TRUE(view.Polarity());
    view.SetRegion(1, 1, 2, 2);
    EXPECT_EQ(view.GetPtr(), owner.GetPtr() + 4 + 1);
    EXPECT_EQ(owner.Width(), 4);
  }
  uint8_t* before = owner.GetPtr();
  // Replacing an owned pointer would lose the buffer, so both this call and AttachData leave it in
  // place.
  owner.SetData(nullptr);  // ignored: the buffer is owned
  EXPECT_EQ(owner.GetPtr(), before);
  owner.AttachData(nullptr);  // ignored as well
  EXPECT_EQ(owner.GetPtr(), before);
  uint8_t* taken = owner.DetachData();
  EXPECT_EQ(taken, before);
  EXPECT_FALSE(owner.OwnsData());
  owner.FreeBuffer();  // nothing owned: nothing freed, the pointer stays
  EXPECT_EQ(owner.GetPtr(), taken);
  taken[19] = 1;  // the spare line is the caller's too
  // After DetachData the test owns the range and has to release it itself, with the size of the
  // allocation: four lines and the spare one, 20 bytes.
  classlib::ReleaseRange(taken, 4 * 5);
}

TEST(ImageInfoTest, PolarityInvertsOnlyOnAChange) {
  CImageInfo image;
  image.CreateImage(4, 2, 8, 1, 0);
  Fill(image, 3);
  const Bytes original(image.GetPtr(), image.GetPtr() + image.Size());
  EXPECT_TRUE(image.SetNegative(true));
  // The second call must leave the pixels alone; inverting twice would bring back the original
  // values and fail the checks below.
  EXPECT_TRUE(image.SetNegative(true));
  EXPECT_EQ(image.GetPtr()[0], uint8_t(~original[0]));
  EXPECT_EQ(image.GetPtr()[7], uint8_t(~original[7]));
  EXPECT_TRUE(image.SetPositive(true));
  EXPECT_FALSE(image.Polarity());
  EXPECT_EQ(Bytes(image.GetPtr(), image.GetPtr() + image.Size()), original);
  // Asking for "not positive" makes the image negative. The result repeats the state asked for,
  // not whether anything changed.
  EXPECT_FALSE(image.SetPositive(false));
  EXPECT_TRUE(image.Polarity());
}

TEST(ImageInfoTest, DeleteLinesClampsTheRange) {
  struct Case {
    int first, count, height, firstLineLeft;
  };
  const Case cases[] = {
      {5, 1, 9, 6},   // line 5 removed: line 5 now holds the old line 6
      {8, 5, 8, -1},  // lines 8 and 9
      {0, 3, 7, 3},
      {10, 2, 10, -1},  // nothing there
      {-2, 3, 9, 1},
  };
  for (const Case& c : cases) {
    CImageInfo image;
    image.CreateImage(4, 10, 8, 1, 0);
    // Each line is filled with its own number, so a byte read after the deletion tells which old
    // line now stands there.
    for (int y = 0; y < 10; ++y) std::memset(image.GetPtr() + 4 * y, y, 4);
    image.DeleteLines(c.first, c.count);
    EXPECT_EQ(image.Height(), c.height) << c.first << "+" << c.count;
    EXPECT_EQ(image.Size(), uint32_t(4 * c.height));
    if (c.firstLineLeft >= 0) {
      EXPECT_EQ(image.GetPtr()[4 * std::max(c.first, 0)], c.firstLineLeft);
    }
  }
}

TEST(ImageInfoTest, PackAndAlignMoveLinesFromTheirLeftOffset) {
  // 6 pixels of 8-bit grey in lines of 12 bytes: x at byte x, value 10y+x.
  auto make = [](CImageInfo& image) {
    image.CreateImageSync(6, 12, 3, 8, 1, 0);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 12; ++x) image.GetPtr()[12 * y + x] = uint8_t(10 * y + x);
  };
  CImageInfo packed;
  make(packed);
  packed.PackLines(2);
  EXPECT_EQ(packed.Sync(), 6);
  EXPECT_EQ(packed.Size(), 18u);
  EXPECT_EQ(Line(packed, 2, 6), (Bytes{22, 23, 24, 25, 26, 27}));

  CImageInfo grown;
  make(grown);
  // Lines grow from 12 to 16 bytes and the data from 36 to 48. Eleven bytes remain behind the
  // offset of 1, and the five after them must read as zero.
  grown.AlignSync(16, 1);
  EXPECT_EQ(grown.Sync(), 16);
  EXPECT_EQ(grown.Size(), 48u);
  EXPECT_EQ(Line(grown, 1, 16), (Bytes{11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Line(grown, 0, 2), (Bytes{1, 2}));

  CImageInfo shrunk;
  make(shrunk);
  shrunk.AlignSync(4, 3);
  EXPECT_EQ(shrunk.Sync(), 8);
  EXPECT_EQ(Line(shrunk, 1, 8), (Bytes{13, 14, 15, 16, 17, 18, 19, 20}));

  // Colour planes: every plane row moves on its own.
  CImageInfo planes;
  planes.CreateImageSync(2, 4, 1, 8, 3, kLineInterleaved);
  for (int i = 0; i < 12; ++i) planes.GetPtr()[i] = uint8_t(i);
  // The offset applies within each colour row of 4 bytes: bytes 1 and 2, then 5 and 6, then 9 and
  // 10.
  planes.PackLines(1);
  EXPECT_EQ(planes.Sync(), 2);
  EXPECT_EQ(Line(planes, 0, 6), (Bytes{1, 2, 5, 6, 9, 10}));
}

TEST(ImageInfoTest, ShiftLeftByLayout) {
  ui::ClearMessageBoxes();
  CImageInfo grey;
  grey.CreateImage(8, 2, 8, 1, 0);
  Fill(grey, 0);
  // The pixels lost on the left come off the width, 8 - 3 = 5, and old byte 3, which holds 21,
  // becomes the first.
  grey.ShiftLeft(3);
  EXPECT_EQ(grey.Width(), 5);
  EXPECT_EQ(grey.GetPtr()[0], 21);

  CImageInfo rgb;
  rgb.CreateImage(4, 1, 8, 3, 0);
  Fill(rgb, 0);
  // One colour pixel is three bytes wide, so this shift also brings byte 3 to the front.
  rgb.ShiftLeft(1);
  EXPECT_EQ(rgb.GetPtr()[0], 21);
  EXPECT_EQ(rgb.Width(), 3);

  CImageInfo bits;
  bits.CreateImage(16, 1, 1, 1, 0);
  // Pixels 7 and 8 are set, across the byte border. Shifted by 3 they become pixels 4 and 5, which
  // is 0x0C. Unlike the byte layouts, the width stays 16.
  bits.GetPtr()[0] = 0x01;
  bits.GetPtr()[1] = 0x80;
  bits.ShiftLeft(3);
  EXPECT_EQ(bits.GetPtr()[0], 0x0C);
  EXPECT_EQ(bits.Width(), 16);

  CImageInfo twelve;
  twelve.CreateImage(8, 1, 12, 1, 0);
  Fill(twelve, 0);
  // Two 12-bit pixels fill exactly three bytes, so an even shift can be done by moving bytes.
  twelve.ShiftLeft(2);
  EXPECT_EQ(twelve.GetPtr()[0], 21);
  EXPECT_TRUE(NoCodeBoxes().empty());
  twelve.ShiftLeft(1);  // half a byte cannot be moved
  EXPECT_EQ(twelve.Width(), 6);
  twelve.ShiftLeft(7);  // beyond the width
  EXPECT_EQ(twelve.Width(), 6);
  // The two refused shifts leave the width alone and show one box between them.
  EXPECT_EQ(NoCodeBoxes().size(), 1u);
}

TEST(ImageInfoTest, MirrorHorizontalPerLayout) {
  CImageInfo bits;  // 10 pixels: 6 bits of padding move to the end again
  bits.CreateImage(10, 1, 1, 1, 0);
  bits.GetPtr()[0] = 0xC0;  // pixels 0 and 1
  bits.GetPtr()[1] = 0x40;  // pixel 9
  // Reversing all 16 bits gives 0x0203, with the padding in front. Moving that left by the 6
  // padding bits gives 0x80C0, the two bytes expected below.
  ASSERT_TRUE(bits.MirrorHorizontal());
  EXPECT_EQ(Line(bits, 0, 2), (Bytes{0x80, 0xC0}));  // pixels 0, 8 and 9

  CImageInfo rgb;
  rgb.CreateImage(2, 1, 8, 3, 0);
  for (int i = 0; i < 6; ++i) rgb.GetPtr()[i] = uint8_t(i);
  // Whole pixels change places; the order of the three colours inside a pixel is kept.
  ASSERT_TRUE(rgb.MirrorHorizontal());
  EXPECT_EQ(Line(rgb, 0, 6), (Bytes{3, 4, 5, 0, 1, 2}));

  CImageInfo planes;
  planes.CreateImageSync(3, 4, 1, 8, 3, kLineInterleaved);
  for (int i = 0; i < 12; ++i) planes.GetPtr()[i] = uint8_t(i);
  // Each colour row is mirrored by itself over its 3 pixels, and its padding byte, 3, 7 or 11,
  // stays where it is.
  ASSERT_TRUE(planes.MirrorHorizontal());
  EXPECT_EQ(Line(planes, 0, 12), (Bytes{2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11}));

  CImageInfo deep;
  deep.CreateImage(2, 1, 16, 1, 0);
  EXPECT_FALSE(deep.MirrorHorizontal());
}

TEST(ImageInfoTest, FlipEqualsCloneAndCrop) {
  CImageInfo image;
  image.CreateImageSync(3, 8, 3, 8, 1, 0);
  Fill(image, 1);
  image.SetResolution(300, 200);
  image.SetNegative(true);

  CImageInfo tighter;  // same pixels, other padding
  tighter.CreateImageSync(3, 4, 3, 8, 1, 0);
  for (int y = 0; y < 3; ++y) std::memcpy(tighter.GetPtr() + 4 * y, image.GetPtr() + 8 * y, 3);
  // `tighter` was not given the resolution or the negative state of `image`, so the comparison
  // rests on geometry and pixels and skips the padding.
  EXPECT_TRUE(image.Equals(tighter));
  tighter.GetPtr()[4 + 2] ^= 1;
  EXPECT_FALSE(image.Equals(tighter));

  const Bytes last = Line(image, 2, 8);
  image.FlipVertical();
  EXPECT_EQ(Line(image, 0, 8), last);
  EXPECT_TRUE(image.OwnsData());

  // The clone takes over line length, resolution and polarity but has pixels of its own.
  std::unique_ptr<CImageInfo> clone = image.Clone();
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->Sync(), 8);
  EXPECT_EQ(clone->Height(), 3);
  EXPECT_EQ(clone->YResolution(), 200);
  EXPECT_TRUE(clone->Polarity());
  EXPECT_NE(clone->GetPtr(), image.GetPtr());

  CImageInfo page;
  page.CreateImage(100, 50, 8, 1, 0);
  CImageInfo view(page);
  // Cropping moves the view's pointer and size; the pixels of `page` are not copied. Half of 50
  // lines split over two margins is 12.5, cut to 12, which leaves 26 lines.
  view.CropCentre(0.5);
  EXPECT_EQ(view.Width(), 50);
  EXPECT_EQ(view.Height(), 26);  // margins of 25 and 12
  EXPECT_EQ(view.GetPtr(), page.GetPtr() + 12 * 100 + 25);
  // With a factor of 1.0 the view stays as it is.
  view.CropCentre(1.0);
  EXPECT_EQ(view.Width(), 50);
}

TEST(ImageInfoTest, DrawVerticalLinePaintsOneColumn) {
  ui::ClearMessageBoxes();
  CImageInfo bits;
  bits.CreateImage(16, 4, 1, 1, 0);
  std::memset(bits.GetPtr(), 0, bits.Size());
  bits.DrawVerticalLine(9, 1, 2, 1);
  EXPECT_EQ(bits.GetPtr()[4 + 1], 0x40);
  EXPECT_EQ(bits.GetPtr()[8 + 1], 0x40);
  EXPECT_EQ(bits.GetPtr()[12 + 1], 0x00);

  for (int order : {kPixelInterleaved, kLineInterleaved}) {
    CImageInfo rgb;
    rgb.CreateImage(4, 2, 8, 3, order);
    std::memset(rgb.GetPtr(), 0, rgb.Size());
    // The colour has red in its high byte. In pixel order the three values stand together at byte
    // 2 * 3 = 6; in line order each stands at byte 2 of its own row, one Sync apart.
    rgb.DrawVerticalLine(2, 0, 5, 0x112233);  // clipped to the two lines
    const uint8_t* line1 = rgb.GetPtr() + rgb.LineBytes();
    if (order == kPixelInterleaved)
      EXPECT_EQ(Bytes(line1 + 6, line1 + 9), (Bytes{0x11, 0x22, 0x33}));
    else
      EXPECT_EQ((Bytes{line1[2], line1[rgb.Sync() + 2], line1[2 * rgb.Sync() + 2]}),
                (Bytes{0x11, 0x22, 0x33}));
  }
  CImageInfo grey;
  grey.CreateImage(4, 1, 8, 1, 0);
  // A grey image takes the low byte of the colour, 0xEF.
  grey.DrawVerticalLine(3, 0, 1, 0xABCDEF);
  EXPECT_EQ(grey.GetPtr()[3], 0xEF);

  CImageInfo deep;
  deep.CreateImage(4, 1, 16, 1, 0);
  deep.DrawVerticalLine(0, 0, 1, 0);
  EXPECT_EQ(NoCodeBoxes().size(), 1u);
}

TEST(HistogramTest, CountsByDepth) {
  CImageInfo deep;
  deep.CreateImage(3, 2, 16, 1, 0);
  // Counted with 12 bits, the upper four bits are dropped: 0xF123 falls together with 0x0123, and
  // 0xFFFF with 0x0FFF, so three entries hold two samples apiece.
  const uint16_t values[] = {0xF123, 0x0123, 0x0FFF, 7, 7, 0xFFFF};
  // Copied line by line because three samples take 6 bytes while a line is 8 bytes long.
  for (int y = 0; y < 2; ++y) std::memcpy(deep.GetPtr() + y * deep.Sync(), values + 3 * y, 6);
  CHistogram twelve;
  const uint32_t* counts = twelve.Build(deep, 12);
  ASSERT_NE(counts, nullptr);
  EXPECT_EQ(twelve.EntryCount(), 4096u);
  EXPECT_EQ(counts[0x123], 2u);
  EXPECT_EQ(counts[0xFFF], 2u);
  EXPECT_EQ(counts[7], 2u);

  CImageInfo grey;
  grey.CreateImageSync(2, 4, 2, 8, 1, 0);
  const uint8_t bytes[] = {5, 9, 77, 77, 5, 5, 77, 77};  // padding is not counted
  std::memcpy(grey.GetPtr(), bytes, 8);
  CHistogram eight;
  counts = eight.Build(grey, 0);
  EXPECT_EQ(eight.EntryCount(), 256u);
  EXPECT_EQ(counts[5], 3u);
  EXPECT_EQ(counts[9], 1u);
  EXPECT_EQ(counts[77], 0u);

  // Native 12-bit samples are not counted.
  CImageInfo packed;
  packed.CreateImage(4, 1, 12, 1, 0);
  // With no zero byte in the data, and the total taken over all entries, a sample counted under
  // any value would show.
  std::memset(packed.GetPtr(), 0x11, packed.Size());
  CHistogram none;
  counts = none.Build(packed, 0);
  uint32_t total = 0;
  for (uint32_t i = 0; i < none.EntryCount(); ++i) total += counts[i];
  EXPECT_EQ(total, 0u);

  vxtest::ScratchDir dir;
  // Two bits make four entries, which the text file holds one to a line.
  CHistogram small(2);
  small.GetData()[1] = 4;
  ASSERT_TRUE(small.SaveText((dir.path() / "h.txt").c_str()));
  EXPECT_EQ(vxtest::ReadFile(dir.path() / "h.txt"), "0\n4\n0\n0\n");
}

// --- Files, read by readers of their own.

Bytes ReadBytes(const std::filesystem::path& p) {
  std::string s = vxtest::ReadFile(p);
  return Bytes(s.begin(), s.end());
}
// Little-endian, as both file formats are read here. at() throws past the end, so a file cut short
// fails the test instead of being read beyond its data.
uint32_t Le16(const Bytes& b, size_t at) { return b.at(at) | b.at(at + 1) << 8; }
uint32_t Le32(const Bytes& b, size_t at) { return Le16(b, at) | Le16(b, at + 2) << 16; }

struct Bmp {
  int width = 0, height = 0, bpp = 0;
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  std::vector<Bytes> rows;        // top-down, the bitmap's row length
};

// Checks the header fields while it reads them. The 14-byte file header and the 40-byte
// information header end at 54, so whatever lies between there and the pixel offset is the
// palette.
Bmp ReadBmp(const Bytes& f) {
  Bmp bmp;
  EXPECT_EQ(f.at(0), 'B');
  EXPECT_EQ(f.at(1), 'M');
  EXPECT_EQ(Le32(f, 2), f.size());
  const uint32_t bits = Le32(f, 10);
  EXPECT_EQ(Le32(f, 14), 40u);
  bmp.width = int(Le32(f, 18));
  bmp.height = int(Le32(f, 22));
  EXPECT_EQ(Le16(f, 26), 1u);
  bmp.bpp = int(Le16(f, 28));
  EXPECT_EQ(Le32(f, 30), 0u);
  // Rows fill whole 32-bit words: 10 pixels of one bit take 4 bytes, and two pixels of 24 bits
  // take 8.
  const uint32_t row = (uint32_t(bmp.bpp * bmp.width) + 31) / 32 * 4;
  EXPECT_EQ(Le32(f, 34), row * uint32_t(bmp.height));
  for (size_t at = 54; at < bits; at += 4) bmp.palette.push_back(Le32(f, at) & 0xFFFFFF);
  // The rows of the file run from the bottom up, so they are read from the last to the first and
  // rows[0] is the top line.
  for (int y = bmp.height; y-- > 0;) {
    size_t at = bits + size_t(y) * row;
    bmp.rows.emplace_back(f.begin() + long(at), f.begin() + long(at + row));
  }
  return bmp;
}

TEST(ImageFileTest, BmpOfEachDepthReadsBack) {
  vxtest::ScratchDir dir;
  // The same path serves one image after another, so a save has to replace the old file
  // completely; ReadBmp compares the stored size with the real one.
  const auto path = dir.path() / "dump" / "a.bmp";
  std::filesystem::create_directories(path.parent_path());

  CImageInfo bits;
  bits.CreateImage(10, 2, 1, 1, 0);
  std::memset(bits.GetPtr(), 0, bits.Size());
  bits.GetPtr()[0] = 0x80;
  ASSERT_TRUE(bits.SaveBmp(path.c_str()));
  Bmp b = ReadBmp(ReadBytes(path));
  EXPECT_EQ(b.bpp, 1);
  EXPECT_EQ(b.palette, (std::vector<uint32_t>{0x000000, 0xFFFFFF}));
  EXPECT_EQ(b.rows[0][0], 0x80);
  // The pixels are inverted, 0x80 to 0x7F, and the palette is exchanged with them, so the file
  // still shows the same picture.
  bits.SetNegative(true);
  ASSERT_TRUE(bits.SaveBmp(path.c_str()));
  b = ReadBmp(ReadBytes(path));
  EXPECT_EQ(b.palette, (std::vector<uint32_t>{0xFFFFFF, 0x000000}));
  EXPECT_EQ(b.rows[0][0], 0x7F);

  CImageInfo grey;
  // Image lines of 3 bytes go into file rows of 4, so each row has to be copied by itself and
  // filled up with a zero.
  grey.CreateImageSync(3, 3, 2, 8, 1, 0);  // lines shorter than the bitmap's
  const uint8_t g[] = {1, 2, 3, 4, 5, 6};
  std::memcpy(grey.GetPtr(), g, 6);
  ASSERT_TRUE(grey.SaveBmp(path.c_str()));
  b = ReadBmp(ReadBytes(path));
  EXPECT_EQ(b.palette.size(), 256u);
  EXPECT_EQ(b.palette[200], 0xC8C8C8u);
  EXPECT_EQ(b.rows[1], (Bytes{4, 5, 6, 0}));

  for (int order : {kPixelInterleaved, kLineInterleaved}) {
    CImageInfo rgb;
    rgb.CreateImage(2, 2, 8, 3, order);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x)
        for (int k = 0; k < 3; ++k) {
          uint8_t v = uint8_t(100 * k + 10 * y + x);  // R 0.., G 100.., B 200..
          size_t at = order == kPixelInterleaved ? size_t(y * rgb.Sync() + 3 * x + k)
                                                 : size_t(y * rgb.LineBytes() + k * rgb.Sync() + x);
          rgb.GetPtr()[at] = v;
        }
    ASSERT_TRUE(rgb.SaveBmp(path.c_str()));
    b = ReadBmp(ReadBytes(path));
    EXPECT_EQ(b.bpp, 24);
    EXPECT_TRUE(b.palette.empty());
    // The file holds blue, green and red in that order and fills the 6 bytes up to 8. Both memory
    // layouts must give the same row.
    EXPECT_EQ(b.rows[1], (Bytes{210, 110, 10, 211, 111, 11, 0, 0})) << "order " << order;
  }

  CImageInfo empty;
  EXPECT_FALSE(empty.SaveBmp((dir.path() / "none.bmp").c_str()));
  CImageInfo nothing;  // an empty block from the heap: still no file
  nothing.CreateImage(0, 0, 8, 1, 0);
  EXPECT_NE(nothing.GetPtr(), nullptr);
  EXPECT_EQ(nothing.Size(), 0u);
  EXPECT_FALSE(nothing.SaveBmp((dir.path() / "none.bmp").c_str()));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "none.bmp"));
  CImageInfo deep;
  deep.CreateImage(2, 2, 16, 1, 0);
  // A depth that cannot be saved is refused with the file already created and left empty, whereas
  // an image without pixels leaves no file.
  EXPECT_FALSE(deep.SaveBmp((dir.path() / "deep.bmp").c_str()));
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "deep.bmp"), 0u);
}

struct Tiff {
  std::map<uint16_t, std::vector<uint32_t>> tags;  // values; rationals as numerator, denominator
  Bytes strip;
};

// Reads the little-endian header and its directory of 12-byte entries: tag, type, count, and then
// a value or the offset of one. The types handled are 16-bit, 32-bit and rational numbers.
Tiff ReadTiff(const Bytes& f) {
  Tiff t;
  EXPECT_EQ(f.at(0), 'I');
  EXPECT_EQ(f.at(1), 'I');
  EXPECT_EQ(Le16(f, 2), 42u);
  const uint32_t ifd = Le32(f, 4);
  const uint32_t count = Le16(f, ifd);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t e = ifd + 2 + 12 * i;
    const uint16_t tag = uint16_t(Le16(f, e));
    const uint32_t type = Le16(f, e + 2);
    const uint32_t n = Le32(f, e + 4);
    std::vector<uint32_t>& v = t.tags[tag];
    if (type == 3) {
      // Up to two 16-bit values fit into the entry itself. Three of them, as in tag 258 of a
      // colour image, stand elsewhere and the entry holds their offset.
      size_t at = n <= 2 ? e + 8 : Le32(f, e + 8);
      for (uint32_t k = 0; k < n; ++k) v.push_back(Le16(f, at + 2 * k));
    } else if (type == 4) {
      v.push_back(Le32(f, e + 8));
    } else if (type == 5) {
      size_t at = Le32(f, e + 8);
      v = {Le32(f, at), Le32(f, at + 4)};
    }
  }
  const uint32_t offset = t.tags[273].at(0);
  const uint32_t bytes = t.tags[279].at(0);
  // The pixel data must be the last part of the file, with nothing behind it.
  EXPECT_EQ(offset + bytes, f.size());
  t.strip.assign(f.begin() + offset, f.begin() + offset + bytes);
  return t;
}

TEST(ImageFileTest, TiffHeadersStripsAndBothResolutions) {
  vxtest::ScratchDir dir;
  const auto path = dir.path() / "a.tif";

  CImageInfo grey;
  grey.CreateImageSync(3, 4, 2, 8, 1, 0);
  // The 9s are padding and must not appear in the strip.
  const uint8_t g[] = {1, 2, 3, 9, 4, 5, 6, 9};
  std::memcpy(grey.GetPtr(), g, 8);
  grey.SetResolution(300, 150);
  ASSERT_TRUE(grey.SaveTiff(path.c_str()));
  Tiff t = ReadTiff(ReadBytes(path));
  EXPECT_EQ(t.tags.size(), 12u);
  EXPECT_EQ(t.tags[254], std::vector<uint32_t>{0});
  EXPECT_EQ(t.tags[256], std::vector<uint32_t>{3});
  EXPECT_EQ(t.tags[257], std::vector<uint32_t>{2});
  EXPECT_EQ(t.tags[258], std::vector<uint32_t>{8});
  EXPECT_EQ(t.tags[259], std::vector<uint32_t>{1});
  EXPECT_EQ(t.tags[262], std::vector<uint32_t>{1});
  EXPECT_EQ(t.tags[273], std::vector<uint32_t>{256});
  EXPECT_EQ(t.tags[277], std::vector<uint32_t>{1});
  EXPECT_EQ(t.tags[282], (std::vector<uint32_t>{300, 1}));
  EXPECT_EQ(t.tags[283], (std::vector<uint32_t>{150, 1}));
  EXPECT_EQ(t.tags[296], std::vector<uint32_t>{2});
  EXPECT_EQ(t.strip, (Bytes{1, 2, 3, 4, 5, 6}));

  for (int order : {kPixelInterleaved, kLineInterleaved}) {
    CImageInfo rgb;
    rgb.CreateImage(2, 1, 16, 3, order);
    for (int x = 0; x < 2; ++x)
      for (int k = 0; k < 3; ++k) {
        // Samples come out shifted left by four bits to fill 16: 0x001 becomes 0x10 and 0x101
        // becomes 0x1010. The strip is in pixel order for both layouts, so one list serves for
        // both.
        uint16_t v = uint16_t(0x100 * k + x + 1);  // 12-bit samples
        size_t at = order == kPixelInterleaved ? size_t(2 * (3 * x + k)) : size_t(k * rgb.Sync() + 2 * x);
        std::memcpy(rgb.GetPtr() + at, &v, 2);
      }
    rgb.SetResolution(200, 100);
    // Kept to show that the shift and the reordering for the file do not change the image itself.
    const Bytes before(rgb.GetPtr(), rgb.GetPtr() + rgb.Size());
    ASSERT_TRUE(rgb.SaveTiff(path.c_str()));
    EXPECT_EQ(Bytes(rgb.GetPtr(), rgb.GetPtr() + rgb.Size()), before);  // the image stays
    t = ReadTiff(ReadBytes(path));
    EXPECT_EQ(t.tags[258], (std::vector<uint32_t>{16, 16, 16}));
    EXPECT_EQ(t.tags[262], std::vector<uint32_t>{2});
    EXPECT_EQ(t.tags[277], std::vector<uint32_t>{3});
    EXPECT_EQ(t.tags[283], (std::vector<uint32_t>{100, 1}));
    ASSERT_EQ(t.strip.size(), 12u);
    std::vector<uint32_t> samples;
    for (size_t i = 0; i < 12; i += 2) samples.push_back(Le16(t.strip, i));
    EXPECT_EQ(samples, (std::vector<uint32_t>{0x10, 0x1010, 0x2010, 0x20, 0x1020, 0x2020}))
        << "order " << order;
  }

  ui::ClearMessageBoxes();
  CImageInfo bits;
  bits.CreateImage(8, 1, 1, 1, 0);
  EXPECT_FALSE(bits.SaveTiff(path.c_str()));
  EXPECT_EQ(NoCodeBoxes().size(), 1u);
}

}  // namespace

// Page buffers given back wait for the next image of their size, so that a
// batch does not fault in fresh memory for every piece; a buffer used
// again reads as zero, as a fresh one does, and the store stays bounded.
TEST(ReusableMemory, ARangeGivenBackServesTheNextImageOfItsSizeAsZeroes) {
  classlib::KeepReusable(true);
  // Later counts are compared with this one, since the store may already hold ranges.
  const size_t rangesBefore = classlib::ReusableRanges();
  uint8_t* first = nullptr;
  {
    CImageInfo image;
    image.CreateImage(4096, 63, 8, 1, 0);  // 64 lines with the spare one: 256 KiB
    first = image.GetPtr();
    ASSERT_NE(first, nullptr);
    // The whole buffer, spare line included, is made dirty, so the zeroes read from it later prove
    // that it was cleared for the next user.
    std::memset(first, 0xA5, size_t(4096) * 64);
  }
  EXPECT_EQ(classlib::ReusableRanges(), rangesBefore + 1);
  CImageInfo again;
  again.CreateImage(4096, 63, 8, 1, 0);
  EXPECT_EQ(again.GetPtr(), first) << "the range given back is used again";
  EXPECT_EQ(classlib::ReusableRanges(), rangesBefore);
  size_t nonZero = 0;
  for (size_t i = 0; i < size_t(4096) * 64; ++i) nonZero += again.GetPtr()[i] != 0;
  EXPECT_EQ(nonZero, 0u);
  CImageInfo other;
  other.CreateImage(4096, 31, 8, 1, 0);
  EXPECT_NE(other.GetPtr(), first) << "another size takes a range of its own";

  // However many ranges come back, the store keeps only a few.
  std::vector<void*> ranges;
  // All 40 ranges are taken before any goes back, so 40 different ones are offered. Together they
  // are 40 MiB, below the byte limit of 48, so here it is the limit of 16 ranges that has to hold.
  for (int i = 0; i < 40; ++i) ranges.push_back(classlib::AllocateReusable(size_t(1) << 20));
  for (void* range : ranges) classlib::ReleaseReusable(range, size_t(1) << 20);
  EXPECT_LE(classlib::ReusableRanges(), 16u);
  EXPECT_LE(classlib::ReusableBytes(), size_t(48) << 20);
  // Outside the page work nothing is kept.
  classlib::KeepReusable(false);
  // Switching the keeping off empties the store at once; a range released after that is not kept
  // either.
  EXPECT_EQ(classlib::ReusableRanges(), 0u);
  classlib::ReleaseReusable(classlib::AllocateReusable(size_t(1) << 20), size_t(1) << 20);
  EXPECT_EQ(classlib::ReusableBytes(), 0u);
}
