// The JPEG codec binding over the staged TovJpgDC and the driver's JPEG
// page operations: streams coded and decoded again, the private page
// header, the JPEG chain on a decoded page, the header rebuild and the
// stream header of a given geometry; bad streams refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FilterProcess/DataMessages.h"
#include "FilterProcess/FilterRecord.h"
#include "FilterProcess/JpegPages.h"
#include "FilterProcess/JpegStream.h"
#include "TovClassLib/ImageInfo.h"
#include "TovClassLib/LargeBuffer.h"
#include "core/SDK_DRIVERC.h"
#include "kit/pixerr.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Offset 0 is a valid hit for Find, so a miss needs a value no buffer offset can take.
constexpr size_t kNotFound = static_cast<size_t>(-1);

// Returns the int that `f` throws, or 0 when it returns normally. A std::exception is not one of
// the expected error codes, so it fails the test outright, whatever the caller compares the 1
// with. Other exception types pass through.
int ThrownByPages(const std::function<void()>& f) {
  try {
    f();
  } catch (int code) {
    return code;
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
    return 1;
  }
  return 0;
}

// `sync` may exceed `width * spp`, so rows must be addressed through it. The bytes beyond the last
// sample of a line are padding.
struct JpegPage {
  int32_t width, height, spp, sync;
  Bytes pixels;  // pixel-interleaved, `sync` bytes a line
};

// A page with a smooth pattern that JPEG keeps well.
JpegPage Pattern(int32_t w, int32_t h, int32_t spp) {
  // Each line is rounded up to a multiple of 4 bytes: 57 colour pixels give 171 sample bytes and a
  // 172-byte line, 57 grey pixels a 60-byte line.
  JpegPage p{w, h, spp, (w * spp + 3) / 4 * 4, {}};
  p.pixels.assign(size_t(p.sync) * size_t(h), 0);
  // The largest value must stay below 256, or the cast wraps and puts a hard edge into the smooth
  // ramp, which JPEG would blur past the tolerances. The 57 x 35 colour page peaks at 40 + 112 +
  // 34 + 60 = 246.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < spp; ++c)
        p.pixels[size_t(y) * size_t(p.sync) + size_t(x * spp + c)] = uint8_t(40 + x * 2 + y + c * 30);
  return p;
}

// The page behind the private header, with `jpegHeader` (none: the
// built-in stream stands in) between them.
Bytes PrivatePage(const JpegPage& p, const Bytes& jpegHeader, int32_t resolution) {
  JpegPrivateHeader h;
  h.headerStart = kJpegPrivateHeaderSize;
  // An empty `jpegHeader` makes both offsets equal, which is how a page asks for the built-in
  // stream.
  h.headerEnd = h.headerStart + uint32_t(jpegHeader.size());
  h.width = p.width;
  h.height = p.height;
  h.sync = p.sync;
  h.size = uint32_t(p.pixels.size());
  h.bps = 8;
  h.spp = p.spp;
  h.xResolution = h.yResolution = resolution;
  // The buffer ends exactly with the last pixel byte, so the tests can cut a single byte and have
  // the pixels run past the end.
  Bytes b(h.headerEnd + h.size);
  WriteJpegPrivateHeader(b.data(), h);
  if (!jpegHeader.empty()) std::memcpy(b.data() + h.headerStart, jpegHeader.data(), jpegHeader.size());
  std::memcpy(b.data() + h.headerEnd, p.pixels.data(), p.pixels.size());
  return b;
}

Bytes OutputOf(CFltJpegBase& coder) {
  Bytes out(coder.Output().GetSize());
  // Rewinds first, so that the read covers the coded stream from its first byte.
  coder.Output().SetPointer(0);
  if (!out.empty()) coder.Output().Read(out.data(), uint32_t(out.size()));
  return out;
}

// A JPEG stream of the page, coded by the codec with the built-in tables.
Bytes Stream(SDK_DRIVERC& d, const JpegPage& p, int32_t resolution = 300) {
  // The page is a named local because the coder's override descriptor points into this buffer, so
  // it has to outlive `raw`.
  Bytes page = PrivatePage(p, {}, resolution);
  CFltJpegRaw raw(&d);
  raw.Write(page.data(), uint32_t(page.size()));
  // An EXPECT rather than an ASSERT, since gtest's fatal checks can't be used in a function that
  // returns a value.
  EXPECT_EQ(raw.GetError(), 0);
  return OutputOf(raw);
}

// Takes the stream by value because the decoder wants a writable pointer; the caller's bytes stay
// as they were for later comparisons.
std::unique_ptr<CImageInfo> Decode(SDK_DRIVERC& d, Bytes stream) {
  return DecodeJpegImage(&d, stream.data(), uint32_t(stream.size()), "test", 1);
}

double MeanDifference(const CImageInfo& image, const JpegPage& p) {
  // A wrong shape returns a difference no tolerance accepts, and keeps the loop below from reading
  // outside either image.
  if (image.Width() != p.width || image.Height() != p.height || image.Spp() != p.spp) return 1e9;
  double sum = 0;
  // Compares samples rather than pixels, and steps each image by its own line length, so padding
  // never enters the mean.
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width * p.spp; ++x)
      sum += std::abs(int(image.GetPtr()[size_t(y) * size_t(image.Sync()) + size_t(x)]) -
                      int(p.pixels[size_t(y) * size_t(p.sync) + size_t(x)]));
  return sum / double(p.width * p.height * p.spp);
}

// A plain byte scan that doesn't follow segment lengths, so it returns the first matching pair
// even inside a payload. Writing the bound as `i + 1 < size` keeps an empty buffer from
// underflowing.
size_t Find(const Bytes& b, uint8_t code) {
  for (size_t i = 0; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == code) return i;
  return kNotFound;
}

TEST(JpegBinding, ColourAndGreyPagesRoundTripThroughTheCodec) {
  SDK_DRIVERC d;
  // Neither 57 nor 35 is a multiple of 8, so both sample counts also exercise partly filled blocks
  // at the right and bottom edges.
  for (const int32_t spp : {3, 1}) {
    SCOPED_TRACE(spp);
    const JpegPage page = Pattern(57, 35, spp);
    const Bytes stream = Stream(d, page, 200);
    ASSERT_GT(stream.size(), 100u);
    CFltJpegDecode decoder(&d);
    Bytes copy = stream;
    decoder.Write(copy.data(), uint32_t(copy.size()));
    EXPECT_EQ(decoder.GetError(), 0);
    // Type 1 told the image, type 2 its lines in bands.
    EXPECT_EQ(decoder.Descriptor().lWidth, 57);
    EXPECT_EQ(decoder.Descriptor().lHeight, 35);
    EXPECT_EQ(decoder.Descriptor().lSpp, spp);
    // The lower bound comes from 16 + 16 + 3 lines, the upper one from a piece for each line.
    EXPECT_GE(decoder.Pieces(), 3) << "35 lines in bands of at most 16";
    EXPECT_LE(decoder.Pieces(), 35);
    // An ordinary stream has no private header, so there are no separate pixels to take the place
    // of the decoded ones.
    EXPECT_FALSE(decoder.HasOverride());
    // Detach gives the image away, so a second call must find nothing left.
    std::unique_ptr<CImageInfo> image = decoder.Detach();
    ASSERT_TRUE(image);
    EXPECT_EQ(decoder.Detach(), nullptr) << "handed over once";
    EXPECT_EQ(image->Bps(), 8);
    EXPECT_EQ(image->XResolution(), 200);
    EXPECT_FALSE(image->Polarity());
    EXPECT_LT(MeanDifference(*image, page), 3.0);
    // Nothing of the decoded page is coded again: at most one pixel.
    if (spp == 3) {
      EXPECT_EQ(decoder.Output().GetSize(), 0u);
    } else {
      EXPECT_LT(decoder.Output().GetSize(), 400u);
    }
  }
}

TEST(JpegBinding, APrivateHeaderPageIsCodedFromItsOwnPixelsWithItsHeadersTables) {
  SDK_DRIVERC d;
  const JpegPage page = Pattern(40, 24, 3);
  // Equal offsets: the built-in stream is the header.
  Bytes builtIn = PrivatePage(page, {}, 300);
  CFltJpegRaw raw(&d);
  raw.Write(builtIn.data(), uint32_t(builtIn.size()));
  EXPECT_EQ(raw.GetError(), 0);
  EXPECT_TRUE(raw.HasOverride());
  // The override descriptor points straight into the caller's buffer. With equal offsets the
  // pixels begin directly behind the private header.
  EXPECT_EQ(raw.OverrideDescriptor().lpData, builtIn.data() + kJpegPrivateHeaderSize);
  EXPECT_EQ(raw.Descriptor().lWidth, 8) << "the codec decoded the built-in 8 x 8 stream";
  const Bytes coded = OutputOf(raw);
  auto image = Decode(d, coded);
  // The comparison also checks the size: the output must be 40 x 24 as the private header says,
  // although the codec decoded an 8 x 8 stream to get its tables.
  EXPECT_LT(MeanDifference(*image, page), 4.0);
  EXPECT_EQ(image->XResolution(), 300);
  // A JPEG header of its own between the offsets: a grey stream's tables.
  const Bytes header = Stream(d, Pattern(16, 8, 1));
  Bytes own = PrivatePage(page, header, 150);
  CFltJpegRaw raw2(&d);
  raw2.Write(own.data(), uint32_t(own.size()));
  EXPECT_EQ(raw2.GetError(), 0);
  EXPECT_EQ(raw2.Descriptor().lWidth, 16);
  auto image2 = Decode(d, OutputOf(raw2));
  EXPECT_EQ(image2->Width(), 40);
  EXPECT_EQ(image2->XResolution(), 150);
}

TEST(JpegBinding, BadBuffersAreRefusedWithoutReadingPastThem) {
  SDK_DRIVERC d;
  const JpegPage page = Pattern(32, 16, 1);
  const Bytes good = Stream(d, page);
  struct Case {
    const char* what;
    Bytes bytes;
  };
  std::vector<Case> cases = {
      {"cut in half", Bytes(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2))},
      {"no JPEG at all", Bytes(200, 0x42)},
      {"one byte", Bytes{0xFF}},
  };
  Bytes damaged = good;
  // Counted from the 0xFF of SOF0: marker 2 bytes, segment length 2, precision 1, height 2, width
  // 2, which puts the component count at offset 9.
  damaged[Find(damaged, 0xC0) + 9] = 4;  // four components
  cases.push_back({"four components", damaged});
  Bytes priv = PrivatePage(page, {}, 300);
  priv.resize(priv.size() - 1);  // the pixels run past the buffer
  cases.push_back({"private page cut", priv});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    CFltJpegDecode decoder(&d);
    decoder.Write(c.bytes.data(), uint32_t(c.bytes.size()));
    // The two entry points report the same failure differently: Write stores the code for
    // GetError, while DecodeJpegImage throws it. Each buffer goes through both.
    EXPECT_EQ(decoder.GetError(), PIX_ERR_SOFTWARE);
    EXPECT_EQ(decoder.Detach(), nullptr);
    EXPECT_EQ(ThrownByPages([&] { DecodeJpegImage(&d, c.bytes.data(), uint32_t(c.bytes.size()), "test", 1); }),
              PIX_ERR_SOFTWARE);
  }
}

TEST(JpegBinding, OutputBeyondFiveMebibytesContinuesInTheTemporaryFile) {
  SDK_DRIVERC d;
  // Noise codes to about two bytes a pixel.
  JpegPage noise{4000, 2800, 3, 12000, {}};
  noise.pixels.resize(size_t(noise.sync) * size_t(noise.height));
  // The fixed seed gives the same noise on each run, so the coded size doesn't vary between runs.
  std::mt19937 random(7);
  for (uint8_t& b : noise.pixels) b = uint8_t(random());
  Bytes page = PrivatePage(noise, {}, 300);
  CFltJpegRaw raw(&d);
  raw.Write(page.data(), uint32_t(page.size()));
  ASSERT_EQ(raw.GetError(), 0);
  // At about two bytes a pixel, 4000 x 2800 pixels code to some 22 million bytes, well past the
  // limit of 5,242,880.
  EXPECT_GT(raw.Output().GetSize(), CFltJpegBase::kOutputMemoryLimit);
  EXPECT_TRUE(raw.Output().IsSpilled());
  // Decoding needs the whole output read back, both what stayed in memory and what went to the
  // file. Just the size is compared, as noise doesn't survive JPEG closely enough for a pixel
  // tolerance.
  auto image = Decode(d, OutputOf(raw));
  EXPECT_EQ(image->Width(), 4000);
  EXPECT_EQ(image->Height(), 2800);
}

// The JPEG chain's steps, recorded; the quarter turn makes a new image.
class ChainDriver : public SDK_DRIVERC {
 public:
  std::vector<std::string> calls;
  // Not parallel to `calls`: Barcode adds a name but no flag, and DeleteHole, which takes no flag,
  // records -1.
  std::vector<int> flags;
  // When not 0, the code FltMask throws. It throws before noting itself, so "Mask" is then absent
  // from `calls`.
  int maskFails = 0;

  FilterImage Note(const char* name, FilterImage i, int f) {
    calls.push_back(name);
    flags.push_back(f);
    return i;
  }
  FilterImage FltColor2Gray(FilterImage i, TIP*, int f, void*) override { return Note("Color2Gray", std::move(i), f); }
  FilterImage FltDeleteHole(FilterImage i, TIP*, void*) override { return Note("DeleteHole", std::move(i), -1); }
  FilterImage FltAddon(FilterImage i, TIP*, int f, void*) override { return Note("Addon", std::move(i), f); }
  FilterImage FLTSkewCorrection(FilterImage i, TIP*, int f, void*) override { return Note("Skew", std::move(i), f); }
  FilterImage FltMask(FilterImage i, TIP*, int f, void*) override {
    if (maskFails) throw maskFails;
    return Note("Mask", std::move(i), f);
  }
  void FLTBarcode(CImageInfo*, TIP*, void*) override { calls.push_back("Barcode"); }
  FilterImage FltRotate90(FilterImage i, TIP*, int f, void*) override {
    // Notes the call with an empty image, because the page itself is still needed as the source of
    // the turn.
    Note("Rotate90", nullptr, f);
    // A new image: the page turned a quarter clockwise.
    auto turned = std::make_unique<CImageInfo>();
    // Height and width change places. Source pixel (x, y) lands in row x, column height - 1 - y,
    // so on a 32-line page the top-left pixel moves to column 31 of row 0.
    turned->CreateImage(i->Height(), i->Width(), 8, i->Spp(), kPixelInterleaved);
    const int spp = i->Spp();
    for (int y = 0; y < i->Height(); ++y)
      for (int x = 0; x < i->Width(); ++x)
        for (int c = 0; c < spp; ++c)
          turned->GetPtr()[size_t(x) * size_t(turned->Sync()) + size_t((i->Height() - 1 - y) * spp + c)] =
              i->GetPtr()[size_t(y) * size_t(i->Sync()) + size_t(x * spp + c)];
    // The new image has to be given the page's resolution, which the test reads back from the
    // coded result.
    turned->SetResolution(i->XResolution(), i->YResolution());
    return turned;
  }
  FilterImage FltBlankCheck(FilterImage i, TIP*, int f, void*) override { return Note("BlankCheck", std::move(i), f); }
};

// The record says 200 while most streams here are coded at 300, so a decoded resolution shows
// whether it came from the record or from the page.
void JpegTip(TIP& tip, uint32_t state = 0) {
  tip.lCompression = kCompressionJpeg;
  tip.lTrueComp = kCompressionJpeg;
  tip.lScannerState = int32_t(state);
  tip.XResolution = {200, 1};
  tip.YResolution = {200, 1};
  tip.ratImageWidthPercentage = tip.ratImageLengthPercentage = {1, 1};
}

// `spare` is capacity beyond the used size. The header rebuild works inside the message and needs
// it for the bytes it inserts and appends.
std::unique_ptr<SDKMsgDataC> Message(const Bytes& bytes, uint32_t spare = 0) {
  auto m = std::make_unique<SDKMsgDataC>(uint32_t(bytes.size()) + spare);
  std::memcpy(m->Data(), bytes.data(), bytes.size());
  m->SetSize(uint32_t(bytes.size()));
  return m;
}

Bytes BytesOf(const SDKMsgDataC& m) { return Bytes(m.Data(), m.Data() + m.Size()); }

TEST(JpegPages, RawFilteringRunsTheJpegChainAndCodesItsNewImage) {
  ChainDriver d;
  TIP tip;
  JpegTip(tip, 1u << 0);  // deskew: the page needs the JPEG chain
  ASSERT_TRUE(JpegPageNeedsRawFiltering(tip));
  const JpegPage page = Pattern(48, 32, 3);
  auto result = d.RecompressJpeg(Message(Stream(d, page, 300), 1024), &tip, nullptr, nullptr);
  ASSERT_TRUE(result);
  const std::vector<std::string> order = {"Color2Gray", "DeleteHole", "Addon", "Skew", "Mask",
                                          "Barcode", "Rotate90", "BlankCheck"};
  EXPECT_EQ(d.calls, order);
  // All steps that take a flag must get 3; the -1 skipped here is DeleteHole's placeholder.
  for (int f : d.flags) {
    if (f != -1) {
      EXPECT_EQ(f, 3);
    }
  }
  auto image = Decode(d, BytesOf(*result));
  EXPECT_EQ(image->Width(), 32);
  EXPECT_EQ(image->Height(), 48);
  EXPECT_EQ(image->XResolution(), 300) << "the decoded page's own resolution";
  // The top-left pixel of the page is now at the top right.
  const uint8_t* corner = image->GetPtr() + size_t(31 * 3);
  EXPECT_NEAR(corner[0], page.pixels[0], 10);

  // A failure in the chain is thrown after the codec's run.
  ChainDriver failing;
  failing.maskFails = PIX_ERR_NOMEM;
  TIP tip2;
  JpegTip(tip2, 1u << 3);
  EXPECT_EQ(ThrownByPages([&] { failing.RecompressJpeg(Message(Stream(d, page), 1024), &tip2, nullptr, nullptr); }),
            PIX_ERR_NOMEM);
  // The mask step throws, so neither it nor the barcode, rotation and blank check steps after it
  // leave a name.
  EXPECT_EQ(failing.calls, (std::vector<std::string>{"Color2Gray", "DeleteHole", "Addon", "Skew"}));
}

TEST(JpegPages, APageWithoutResolutionTakesTheRecordsOnTheJpegChain) {
  ChainDriver d;
  TIP tip;
  JpegTip(tip);
  // No scanner state bit is set; the rotation alone sends the page through the chain. The test's
  // FltRotate90 makes a quarter turn whatever the angle, hence the width of 16 below.
  tip.lImageRotate = 180;
  Bytes page = PrivatePage(Pattern(24, 16, 1), {}, 0);
  auto result = d.RecompressJpeg(Message(page), &tip, nullptr, nullptr);
  auto image = Decode(d, BytesOf(*result));
  EXPECT_EQ(image->XResolution(), 200);
  EXPECT_EQ(image->Width(), 16) << "turned by the chain";
}

TEST(JpegPages, APageWithoutFilteringKeepsItsMessageWithARebuiltHeader) {
  SDK_DRIVERC d;
  TIP tip;
  JpegTip(tip);
  const JpegPage page = Pattern(40, 40, 3);
  Bytes stream = Stream(d, page, 300);
  // Without its APP0 segment and its EOI, as a device might send it.
  ASSERT_EQ(Find(stream, 0xE0), 2u);
  // The APP0 segment is a 2-byte marker and 16 bytes of length and payload, so it fills offsets 2
  // to 19 right behind SOI.
  stream.erase(stream.begin() + 2, stream.begin() + 20);
  stream.resize(stream.size() - 2);
  auto message = Message(stream, 1024);
  // Kept before the move, to prove afterwards that the page was rebuilt in place and not copied
  // into another message.
  const SDKMsgDataC* original = message.get();
  auto result = d.RecompressJpeg(std::move(message), &tip, nullptr, nullptr);
  ASSERT_EQ(result.get(), original) << "the message itself is the result";
  const Bytes out = BytesOf(*result);
  EXPECT_EQ(out.size(), stream.size() + 18 + 2);
  EXPECT_EQ(Find(out, 0xE0), 2u);
  // XDensity is big-endian behind SOI (2), marker (2), length (2), "JFIF" with its zero (5),
  // version (2) and units (1), which makes offset 14. The value 200 is stored as 0x00, 0xC8.
  EXPECT_EQ(out[14], 0x00);
  EXPECT_EQ(out[15], 200) << "XDensity: the record's resolution";
  EXPECT_EQ(out[out.size() - 1], 0xD9);
  auto image = Decode(d, out);
  EXPECT_LT(MeanDifference(*image, page), 4.0);
  EXPECT_EQ(image->XResolution(), 200);

  // The same page in pieces from the data list: gathered with spare room.
  SDKMsgDataListC list;
  // The last piece takes the remainder of the division, so the three together give back the whole
  // stream.
  const size_t third = stream.size() / 3;
  list.PutBufferData(Message(Bytes(stream.begin(), stream.begin() + std::ptrdiff_t(third))));
  list.PutBufferData(Message(Bytes(stream.begin() + std::ptrdiff_t(third), stream.begin() + std::ptrdiff_t(2 * third))));
  list.PutBufferData(Message(Bytes(stream.begin() + std::ptrdiff_t(2 * third), stream.end())));
  auto rewrapped = d.JpegPageRewrap(&list, &tip, nullptr, nullptr);
  // Gathering the pieces must end in the same bytes as the in-place rebuild above, and must leave
  // the list empty.
  EXPECT_EQ(BytesOf(*rewrapped), out);
  EXPECT_EQ(rewrapped->Capacity(), stream.size() + 1024);
  EXPECT_EQ(list.GetTotal(), 0);

  // A private-header page without filtering is coded from its pixels.
  Bytes priv = PrivatePage(page, {}, 300);
  auto coded = d.RecompressJpeg(Message(priv), &tip, nullptr, nullptr);
  EXPECT_LT(MeanDifference(*Decode(d, BytesOf(*coded)), page), 4.0);
}

TEST(JpegPages, StreamsThatCannotBeRebuiltOrDecodedAreRefused) {
  ChainDriver d;
  TIP plain, filtered;
  JpegTip(plain);
  JpegTip(filtered, 1u << 0);
  const JpegPage page = Pattern(32, 16, 1);
  Bytes good = Stream(d, page);
  Bytes noFrame = good;
  // Changes just the marker code and leaves the segment intact, so the refusal comes from the
  // missing SOF0 and not from broken lengths.
  noFrame[Find(noFrame, 0xC0) + 1] = 0xC2;  // progressive: no SOF0
  Bytes cut(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2));
  Bytes priv = PrivatePage(page, {}, 300);
  priv.resize(priv.size() - 3);
  struct Case {
    const char* what;
    Bytes bytes;
    uint32_t spare;
    TIP* tip;
  } cases[] = {
      {"no frame header", noFrame, 1024, &plain},
      {"no room for the APP0 segment", Bytes(good.begin(), good.begin() + 2), 0, &plain},
      {"no SOI", Bytes(64, 0x33), 1024, &plain},
      {"private page cut", priv, 0, &plain},
      {"private page cut, filtered", priv, 0, &filtered},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ThrownByPages([&] { d.RecompressJpeg(Message(c.bytes, c.spare), c.tip, nullptr, nullptr); }),
              PIX_ERR_SOFTWARE);
  }
  // Cut in its headers, the repaired end does not make it whole.
  EXPECT_EQ(ThrownByPages([&] { d.RecompressJpeg(Message(cut, 1024), &filtered, nullptr, nullptr); }),
            PIX_ERR_SOFTWARE);
  // Cut in its scan, it is repaired at its end and decoded as far as it goes.
  const Bytes scanCut(good.begin(), good.end() - 6);
  auto repaired = d.RecompressJpeg(Message(scanCut, 1024), &filtered, nullptr, nullptr);
  auto image = Decode(d, BytesOf(*repaired));
  EXPECT_EQ(image->Width(), 16) << "turned by the test's chain";
  EXPECT_EQ(image->Height(), 32);
}

TEST(JpegPages, BuildJpegHeaderCodesTheGeometryWithTheBuiltInTables) {
  SDK_DRIVERC d;
  auto header = d.BuildJpegHeader(100, 1, 8, 3);
  const Bytes out = BytesOf(*header);
  CJpegStream s;
  // The parser works on the buffer it is given through a writable pointer, so it gets a copy that
  // outlives its use, and `out` stays unchanged for the checks below.
  Bytes copy = out;
  s.Init(copy.data(), copy.size());
  ASSERT_TRUE(s.ReadHeaders());
  EXPECT_EQ(s.Width(), 100);
  EXPECT_EQ(s.Height(), 1);
  EXPECT_EQ(out[Find(out, 0xC0) + 9], 3) << "three components";
  // Both quantisation tables as the built-in stream has them.
  const Bytes builtIn(kBuiltInJpegStream, kBuiltInJpegStream + sizeof kBuiltInJpegStream);
  const size_t dqt = Find(out, 0xDB);
  // Has to stop the test here, since the iterators below are built from this offset.
  ASSERT_NE(dqt, kNotFound);
  // The 138 bytes are two segments of 69: marker 2, length 2, table id 1 and 64 entries. In the
  // built-in stream they start at 20, behind SOI (2) and APP0 (18).
  EXPECT_EQ(Bytes(out.begin() + std::ptrdiff_t(dqt), out.begin() + std::ptrdiff_t(dqt + 138)),
            Bytes(builtIn.begin() + 20, builtIn.begin() + 158));
  auto grey = d.BuildJpegHeader(640, 1, 8, 1);
  // The result is more than bare headers: it decodes as a complete one-line image.
  auto image = Decode(d, BytesOf(*grey));
  EXPECT_EQ(image->Width(), 640);
  EXPECT_EQ(image->Spp(), 1);
  EXPECT_EQ(ThrownByPages([&] { d.BuildJpegHeader(64, 1, 1, 1); }), PIX_ERR_SOFTWARE) << "no 1-bit JPEG";
}

TEST(JpegPages, MakePageImageDecodesTheBufferAtTheRecordsSize) {
  SDK_DRIVERC d;
  const JpegPage page = Pattern(40, 24, 1);
  const Bytes stream = Stream(d, page);
  TIP tip;
  JpegTip(tip);
  tip.lImageWidth = 40;
  tip.lImageLength = 24;
  tip.lPhotometricInterpretation = 1;
  CLargeBuffer buffer;
  buffer.Write(stream.data(), uint32_t(stream.size()));
  auto image = d.MakePageImage(&buffer, &tip);
  ASSERT_TRUE(image);
  EXPECT_LT(MeanDifference(*image, page), 3.0);
  // The stream was coded at 300, so 200 shows that the record's resolution wins.
  EXPECT_EQ(image->XResolution(), 200);
  EXPECT_FALSE(image->Polarity());
  // A record longer than the stream: the frame header takes its length,
  // the lines the stream lacks are decoded as the codec fills them.
  tip.lImageLength = 40;
  // Decodes the same buffer a second time, so MakePageImage must leave its contents usable for
  // another call.
  auto longer = d.MakePageImage(&buffer, &tip);
  EXPECT_EQ(longer->Height(), 40);
  EXPECT_EQ(longer->Width(), 40);
  // A cut stream is refused.
  CLargeBuffer cut;
  cut.Write(stream.data(), uint32_t(stream.size() / 2));
  EXPECT_EQ(ThrownByPages([&] { d.MakePageImage(&cut, &tip); }), PIX_ERR_SOFTWARE);
}

}  // namespace
