// The JPEG marker functions, the private page header, the stream parser
// and the header rebuild, on buffers exactly as long as their streams, so
// that a read or write past one is caught.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "FilterProcess/JpegStream.h"
#include "kit/pixerr.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kNoMarker = static_cast<size_t>(-1);

Bytes BuiltIn() { return Bytes(kBuiltInJpegStream, kBuiltInJpegStream + sizeof kBuiltInJpegStream); }

size_t FindMarker(const Bytes& b, uint8_t code) {
  for (size_t i = 0; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == code) return i;
  return kNoMarker;
}

// A stream of w x h with a restart interval, whose scan holds the given
// bytes (restart markers among them) and ends without EOI.
Bytes RestartStream(uint16_t w, uint16_t h, uint16_t interval, const Bytes& scan) {
  Bytes s = {0xFF, 0xD8,
             0xFF, 0xC0, 0x00, 0x0B, 0x08, uint8_t(h >> 8), uint8_t(h), uint8_t(w >> 8), uint8_t(w), 0x01, 0x01, 0x11, 0x00,
             0xFF, 0xDD, 0x00, 0x04, uint8_t(interval >> 8), uint8_t(interval),
             0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00};
  s.insert(s.end(), scan.begin(), scan.end());
  return s;
}

TEST(JpegMarkers, FindMarkersWithinTheLengthAndStopAtEOI) {
  const Bytes b = {0x00, 0xFF, 0xD8, 0x11, 0xFF, 0xC0, 0x22, 0xFF, 0xD9, 0xFF, 0xDB, 0xFF};
  EXPECT_EQ(JpegFindMarker(b.data(), b.size(), 0xD8), b.data() + 1);
  EXPECT_EQ(JpegFindMarker(b.data(), b.size(), 0xC0), b.data() + 4);
  EXPECT_EQ(JpegFindMarker(b.data(), b.size(), 0xDB), nullptr) << "EOI comes first";
  EXPECT_EQ(JpegFindMarker(b.data() + 9, 3, 0xDB), b.data() + 9);
  EXPECT_EQ(JpegFindMarker(b.data() + 9, 2, 0xDB), b.data() + 9);
  EXPECT_EQ(JpegFindMarker(b.data() + 11, 1, 0xDB), nullptr) << "a 0xFF at the end has no code";
  EXPECT_EQ(JpegFindMarker(b.data(), 0, 0xD8), nullptr);

  EXPECT_TRUE(JpegHasPrivateHeader(b.data(), 1));
  EXPECT_FALSE(JpegHasPrivateHeader(b.data(), b.size()));
  const Bytes priv = {0xFF, 0xFF, 0x00};
  EXPECT_TRUE(JpegHasPrivateHeader(priv.data(), priv.size()));

  struct Case {
    Bytes bytes;
    int64_t length;
    size_t soi;
  } cases[] = {
      {{0x00, 0xFF, 0xD8, 0x11, 0xFF, 0xD9, 0x00}, 5, 1},  // junk on both sides
      {{0xFF, 0xD8, 0x11, 0x22}, -1, 0},                  // no EOI
      {{0x11, 0xFF, 0xD9}, -1, 0},                        // no SOI
      {{0xFF, 0xFF, 0x01, 0x02}, 4, 0},                   // private header: the length itself
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JpegStreamLength(c.bytes.data(), c.bytes.size()), c.length);
    size_t length = c.bytes.size();
    const uint8_t* at = JpegLocateStream(c.bytes.data(), &length);
    const bool privateHeader = c.bytes[0] == 0xFF && c.bytes[1] == 0xFF;
    if (c.length > 0 && !privateHeader) {
      EXPECT_EQ(at, c.bytes.data() + c.soi);
      EXPECT_EQ(length, size_t(c.length));
    } else {
      EXPECT_EQ(at, nullptr) << "a private header holds no stream";
      EXPECT_EQ(length, c.bytes.size());
    }
  }
}

TEST(JpegMarkers, SetImageSizeWritesTheFrameHeaderOnlyInsideTheBuffer) {
  Bytes b = BuiltIn();
  const size_t sof = FindMarker(b, 0xC0);
  ASSERT_EQ(JpegFindSOF0(b.data(), b.size()), b.data() + sof);
  EXPECT_EQ(SetJpegImageSize(b.data(), b.size(), 0, 0x1234, true), 1);
  EXPECT_EQ(b[sof + 5], 0x12);
  EXPECT_EQ(b[sof + 6], 0x34);
  EXPECT_EQ(b[sof + 7], 0x00) << "a width of 0 leaves the width";
  EXPECT_EQ(b[sof + 8], 0x08);
  EXPECT_EQ(SetJpegImageSize(b.data(), b.size(), 700, 0, false), 1);
  EXPECT_EQ(b[sof + 5], 0x12);
  EXPECT_EQ(b[sof + 7], 0x02);
  EXPECT_EQ(b[sof + 8], 0xBC);

  // A frame header cut at the buffer's end, no frame header, too short,
  // and the private header.
  Bytes cut(b.begin(), b.begin() + std::ptrdiff_t(sof + 8));
  EXPECT_EQ(SetJpegImageSize(cut.data(), cut.size(), 9, 9, false), 0);
  Bytes none = {0xFF, 0xD8, 0xFF, 0xD9};
  EXPECT_EQ(SetJpegImageSize(none.data(), none.size(), 9, 9, true), 0);
  EXPECT_EQ(SetJpegImageSize(none.data(), 1, 9, 9, true), 0);
  Bytes priv = {0xFF, 0xFF, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0};
  const Bytes before = priv;
  EXPECT_EQ(SetJpegImageSize(priv.data(), priv.size(), 9, 9, false), 1);
  EXPECT_EQ(priv, before);
}

TEST(JpegPrivateHeader, ReadsWhatFitsItsBufferAndRefusesTheRest) {
  const Bytes header = BuiltIn();
  // Header, the built-in stream, then a 10 x 3 grey page of 12-byte lines.
  JpegPrivateHeader h;
  h.headerStart = kJpegPrivateHeaderSize;
  h.headerEnd = h.headerStart + uint32_t(header.size());
  h.width = 10;
  h.height = 3;
  h.sync = 12;
  h.size = 36;
  h.bps = 8;
  h.spp = 1;
  h.xResolution = h.yResolution = 300;
  Bytes page(h.headerEnd + h.size, 0x80);
  WriteJpegPrivateHeader(page.data(), h);
  std::memcpy(page.data() + h.headerStart, header.data(), header.size());
  JpegPrivateHeader read;
  ASSERT_TRUE(ReadJpegPrivateHeader(page.data(), page.size(), &read));
  EXPECT_EQ(read.headerEnd, h.headerEnd);
  EXPECT_EQ(read.width, 10);
  EXPECT_EQ(read.size, 36u);
  EXPECT_EQ(read.xResolution, 300);

  struct Case {
    const char* what;
    void (*spoil)(JpegPrivateHeader&);
  } cases[] = {
      {"pixels past the buffer", [](JpegPrivateHeader& x) { x.size = 37; }},
      {"lines past the pixels", [](JpegPrivateHeader& x) { x.height = 4; }},
      {"lines shorter than the width", [](JpegPrivateHeader& x) { x.sync = 9; }},
      {"header end past the buffer", [](JpegPrivateHeader& x) { x.headerEnd = 100000; }},
      {"header end before its start", [](JpegPrivateHeader& x) { x.headerEnd = x.headerStart - 1; }},
      {"header inside the private header", [](JpegPrivateHeader& x) { x.headerStart = 4; }},
      {"no width", [](JpegPrivateHeader& x) { x.width = 0; }},
      {"negative sync", [](JpegPrivateHeader& x) { x.sync = -12; }},
      {"unknown plane order", [](JpegPrivateHeader& x) { x.order = 2; }},
  };
  for (const Case& c : cases) {
    JpegPrivateHeader bad = h;
    c.spoil(bad);
    Bytes spoilt = page;
    WriteJpegPrivateHeader(spoilt.data(), bad);
    EXPECT_FALSE(ReadJpegPrivateHeader(spoilt.data(), spoilt.size(), &read)) << c.what;
  }
  EXPECT_FALSE(ReadJpegPrivateHeader(page.data(), kJpegPrivateHeaderSize - 1, &read));
}

TEST(JpegStreamParser, ReadsTheHeadersOfTheBuiltInStream) {
  Bytes b = BuiltIn();
  CJpegStream s;
  s.Init(b.data(), b.size());
  ASSERT_TRUE(s.ReadHeaders());
  EXPECT_EQ(s.Width(), 8);
  EXPECT_EQ(s.Height(), 8);
  EXPECT_EQ(s.RestartInterval(), 0);
  EXPECT_EQ(s.FindMarker(0xDB), FindMarker(b, 0xDB));
  EXPECT_EQ(s.FindMarker(0xE0), 2u);
  EXPECT_EQ(s.FindSegmentEnd(0xD8), 2u);
  EXPECT_EQ(s.FindSegmentEnd(0xE0), 20u);
  EXPECT_EQ(s.FindMarker(0xDA), FindMarker(b, 0xDA));
  EXPECT_EQ(s.FindMarker(0xDD), CJpegStream::kNone) << "no DRI before SOS";
  EXPECT_EQ(s.FindMarkerBackward(0xD9), b.size() - 2);
  // The same stream cut inside its quantisation segment: the walk stops.
  Bytes cut(b.begin(), b.begin() + 40);
  s.Init(cut.data(), cut.size());
  EXPECT_EQ(s.FindMarker(0xC0), CJpegStream::kNone);
  EXPECT_FALSE(s.ReadHeaders());
  // A frame header whose segment is cut at the end.
  const size_t sof = FindMarker(b, 0xC0);
  Bytes frame(b.begin(), b.begin() + std::ptrdiff_t(sof + 6));
  s.Init(frame.data(), frame.size());
  EXPECT_FALSE(s.ReadHeaders());
}

TEST(JpegStreamParser, FixEndRepairsTheEndAsTheRestartIntervalSays) {
  // Without a restart interval: an EOI is kept, a missing one appended.
  Bytes b = BuiltIn();
  CJpegStream s;
  s.Init(b.data(), b.size());
  ASSERT_TRUE(s.ReadHeaders());
  ASSERT_TRUE(s.FixEnd(b.size()));
  EXPECT_EQ(s.Length(), b.size());
  Bytes noEnd = BuiltIn();
  noEnd.resize(noEnd.size() - 2);
  const size_t cutLength = noEnd.size();
  noEnd.resize(cutLength + 2, 0);
  s.Init(noEnd.data(), cutLength);
  ASSERT_TRUE(s.ReadHeaders());
  EXPECT_FALSE(s.FixEnd(cutLength + 1)) << "no room for the EOI";
  ASSERT_TRUE(s.FixEnd(noEnd.size()));
  EXPECT_EQ(s.Length(), cutLength + 2);
  EXPECT_EQ(noEnd[cutLength], 0xFF);
  EXPECT_EQ(noEnd[cutLength + 1], 0xD9);

  // 100 x 100 with restart interval 8: 13 x 13 blocks, 22 intervals, the
  // last one's marker RST5 nearest the end becomes EOI.
  const Bytes scan = {0x11, 0xFF, 0xD5, 0x22, 0xFF, 0xD4, 0x33, 0xFF, 0xD5, 0x44, 0x55};
  Bytes r = RestartStream(100, 100, 8, scan);
  const size_t lastRst5 = r.size() - 4;
  ASSERT_EQ(r[lastRst5 + 1], 0xD5);
  s.Init(r.data(), r.size());
  ASSERT_TRUE(s.ReadHeaders());
  EXPECT_EQ(s.RestartInterval(), 8);
  ASSERT_TRUE(s.FixEnd(r.size()));
  EXPECT_EQ(s.Length(), lastRst5 + 2);
  EXPECT_EQ(r[lastRst5 + 1], 0xD9);
  EXPECT_EQ(r[lastRst5 - 5], 0xD5) << "the earlier RST5 stays";

  // Height 96 (12 block rows, a multiple of 32 lines): cut after the last EOI.
  Bytes tall = RestartStream(64, 96, 4, {0x11, 0xFF, 0xD9, 0x22, 0xFF, 0xD9, 0x33});
  s.Init(tall.data(), tall.size());
  ASSERT_TRUE(s.ReadHeaders());
  ASSERT_TRUE(s.FixEnd(tall.size()));
  EXPECT_EQ(s.Length(), tall.size() - 1);

  // The expected restart marker missing: EOI appended where there is room.
  Bytes none = RestartStream(100, 100, 8, {0x11, 0x22});
  const size_t noneLength = none.size();
  none.resize(noneLength + 2);
  s.Init(none.data(), noneLength);
  ASSERT_TRUE(s.ReadHeaders());
  ASSERT_TRUE(s.FixEnd(none.size()));
  EXPECT_EQ(s.Length(), none.size());
  EXPECT_EQ(none.back(), 0xD9);
}

int ThrownBy(const std::function<void()>& f) {
  try {
    f();
  } catch (int code) {
    return code;
  }
  return 0;
}

TEST(JpegHeaderRebuild, InsertsAJfifSegmentWithThePagesResolutions) {
  // The built-in stream without its APP0 segment, then spare room.
  Bytes b = BuiltIn();
  b.erase(b.begin() + 2, b.begin() + 20);
  const uint32_t length = uint32_t(b.size());
  b.resize(length + 64, 0);
  const uint32_t rebuilt = RebuildJpegHeader(b.data(), length, uint32_t(b.size()), 300, 150);
  EXPECT_EQ(rebuilt, length + 18);
  const Bytes app0 = {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0x01,
                      0x01, 0x2C, 0x00, 0x96, 0x00, 0x00};
  EXPECT_EQ(Bytes(b.begin() + 2, b.begin() + 20), app0);
  const Bytes builtIn = BuiltIn();
  EXPECT_EQ(Bytes(b.begin() + 20, b.begin() + rebuilt), Bytes(builtIn.begin() + 20, builtIn.end()));

  // A stream with APP0 keeps it; only its end is repaired.
  Bytes cut = BuiltIn();
  cut.resize(cut.size() - 2);
  const uint32_t cutLength = uint32_t(cut.size());
  cut.resize(cutLength + 2);
  EXPECT_EQ(RebuildJpegHeader(cut.data(), cutLength, uint32_t(cut.size()), 300, 300), cutLength + 2);
  EXPECT_EQ(cut, builtIn);

  // No room for the segment, no SOI, no frame header: refused.
  Bytes tight = BuiltIn();
  tight.erase(tight.begin() + 2, tight.begin() + 20);
  EXPECT_EQ(ThrownBy([&] { RebuildJpegHeader(tight.data(), uint32_t(tight.size()), uint32_t(tight.size()), 1, 1); }),
            PIX_ERR_SOFTWARE);
  Bytes noSoi = {0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(ThrownBy([&] { RebuildJpegHeader(noSoi.data(), 4, uint32_t(noSoi.size()), 1, 1); }), PIX_ERR_SOFTWARE);
  Bytes noFrame = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0xFF, 0xD9};
  EXPECT_EQ(ThrownBy([&] { RebuildJpegHeader(noFrame.data(), uint32_t(noFrame.size()), uint32_t(noFrame.size()), 1, 1); }),
            PIX_ERR_SOFTWARE);
}

}  // namespace
