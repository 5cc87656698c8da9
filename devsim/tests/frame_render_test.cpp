// A frame's lines rendered ahead on worker threads: whatever the number of
// workers and however the reads cut the lines, the bytes are those of
// rendering each line on its own; a render stopped in the middle ends at
// once; the device's large buffers come back from the pool. Sides decoded
// as their rows are read render as their whole images.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "buffer_pool.h"
#include "devsim/sheet.h"
#include "device_support.h"
#include "frame_render.h"
#include "optics.h"
#include "side_rows.h"

using namespace devtest;
using devsim::FrameRender;
using devsim::FrameSource;
using devsim::RawFormat;
using devsim::Target;

namespace frame_render_test {

constexpr uint64_t kSeed = 0x5EED;

FrameSource Source(bool colour, bool duplex, bool backOnly, uint8_t bits) {
  FrameSource s;
  s.target = Target::Document;
  devsim::Sheet sheet = devsim::GenerateSheet(0, 2);  // a card: short, so quick
  sheet.truth.leadMm = 1;
  s.sheet = devsim::ShareSheet(std::move(sheet));
  s.format.xResolution = 300;
  s.format.yResolution = 300;
  s.format.firstPixel = 0;
  s.format.pixelCount = 3 * 936;
  s.format.colour = colour;
  s.format.bits = bits;
  s.format.duplex = duplex;
  s.format.backDelayMm = duplex ? 10.16 : 0;
  s.backOnly = backOnly;
  s.adjust = {14, 0, 9, 0, 0x02, 0xB0, 0x02, 0x9A, 0x02, 0xD4, 0x02, 0xA8, 0x02, 0x90, 0x02, 0xC0,
              17, 0, 8, 0, 0x02, 0xB8, 0x02, 0x94, 0x02, 0xCE, 0x02, 0xB0, 0x02, 0x88, 0x02, 0xC8};
  return s;
}

// Each line rendered on its own, on this thread.
Bytes LineByLine(const devsim::Optics& optics, const FrameSource& s, uint32_t first,
                 uint32_t lines) {
  const size_t lineBytes = devsim::RawLineBytes(s.format);
  Bytes all(size_t(lines - first) * lineBytes);
  for (uint32_t l = first; l < lines; ++l)
    devsim::RenderFrameLines(optics, s, l, 1, all.data() + size_t(l - first) * lineBytes);
  return all;
}

TEST(FrameRender, ReadsOfAnySizeGetTheLinesAsRenderedOneByOne) {
  const devsim::Optics optics(kSeed);
  const struct {
    bool colour, duplex, backOnly;
    uint8_t bits;
  } formats[] = {{true, true, false, 8}, {false, false, false, 12}, {true, false, true, 12}};
  for (const auto& f : formats) {
    const FrameSource source = Source(f.colour, f.duplex, f.backOnly, f.bits);
    constexpr uint32_t kLines = 900;  // the card and some path after it
    constexpr uint32_t kFirst = 37;   // a render that starts inside the frame
    const Bytes expected = LineByLine(optics, source, kFirst, kLines);
    const uint64_t start = uint64_t{kFirst} * devsim::RawLineBytes(source.format);
    for (unsigned workers : {0u, 1u, 4u}) {
      for (size_t chunk : {size_t{4093}, size_t{1} << 20}) {
        SCOPED_TRACE(testing::Message() << "colour " << f.colour << " duplex " << f.duplex
                                        << " back only " << f.backOnly << " workers " << workers
                                        << " chunk " << chunk);
        FrameRender render(optics, source, kFirst, kLines, workers);
        Bytes got(expected.size(), 0xA5);
        for (size_t at = 0; at < got.size(); at += chunk) {
          const size_t n = std::min(chunk, got.size() - at);
          render.Copy(start + at, n, got.data() + at);
        }
        EXPECT_TRUE(got == expected);
      }
    }
  }
}

// The device renders with the settings of each READ: a render knows the
// adjust data and lamps it was made with.
TEST(FrameRender, KnowsTheSettingsItRendersWith) {
  const devsim::Optics optics(kSeed);
  const FrameSource source = Source(false, false, false, 8);
  FrameRender render(optics, source, 0, 10, 0);
  EXPECT_TRUE(render.RendersWith(source.adjust.data(), source.adjust.size(), source.lamps));
  Bytes other = source.adjust;
  other[31] ^= 1;
  EXPECT_FALSE(render.RendersWith(other.data(), other.size(), source.lamps));
  devsim::LampFaults weak = source.lamps;
  weak.ledShare[1][2] = 0.5f;
  EXPECT_FALSE(render.RendersWith(source.adjust.data(), source.adjust.size(), weak));
  devsim::LampFaults dead = source.lamps;
  dead.deadChannel[0][0] = true;
  EXPECT_FALSE(render.RendersWith(source.adjust.data(), source.adjust.size(), dead));
}

// A page that leaves the path half read (a reset, a stop, the device
// closed) stops its workers: the render goes at once, whatever they were
// doing, and its ring goes back to the pool.
TEST(FrameRender, ARenderLeftHalfReadEndsItsWorkers) {
  const devsim::Optics optics(kSeed);
  const FrameSource source = Source(true, true, false, 8);
  for (int i = 0; i < 5; ++i) {
    auto render = std::make_unique<FrameRender>(optics, source, 0, 5000, 4);
    Bytes some(100000);
    if (i % 2) render->Copy(0, some.size(), some.data());
    render.reset();
  }
  EXPECT_GT(devsim::PooledBytes(), 0u);
}

// The device's pages: a reset in the middle of a page drops it with its
// render, and the device closed in the middle of one closes at once.
TEST(FrameRender, AResetOrACloseInTheMiddleOfAPageEndsItsRender) {
  auto d = OpenDevice("mid-page");
  ASSERT_TRUE(d);
  d->SetFeederSource("generate:3");
  const auto start = [&] {
    for (uint8_t id : {0, 1})
      ASSERT_EQ(SetWindow(*d, Window{id, 300, 300, 0, 0, 11232, 0, 5, 8}).status,
                devsim::Status::Good);
    ASSERT_EQ(Scan(*d, {0, 1}).status, devsim::Status::Good);
    EXPECT_EQ(ReadData(*d, 0x00, 0, 1 << 20).size(), size_t{1} << 20);
  };
  start();
  d->InjectFault(devsim::Fault::PowerOnReset);
  EXPECT_EQ(Exec(*d, {0x00, 0, 0, 0, 0, 0}).status, devsim::Status::CheckCondition);
  EXPECT_EQ(LastSense(*d), (Code{6, 0x29, 0}));
  // The page in flight is gone: a READ has nothing to read.
  ReadData(*d, 0x00, 0, 1 << 20, devsim::Status::CheckCondition);
  start();
  d.reset();
}

// A page read to its end has left the path: its sheet's images go back to
// the pool with that READ, for the next sheet to be drawn into, not when
// the next page replaces it.
TEST(FrameRender, APageReadToItsEndGivesItsSheetsImagesBackAtOnce) {
  // The pool emptied first, so that what comes back is seen.
  {
    std::vector<std::vector<uint8_t>> drained;
    while (devsim::PooledBuffers() > 0) drained.push_back(devsim::TakeBuffer(256 * 1024));
  }
  constexpr uint64_t kSheetSeed = 6;  // sheet 0 of this seed is an A4
  const devsim::Sheet drawn = devsim::GenerateSheet(kSheetSeed, 0);
  const size_t images = drawn.front.rgb.size() + drawn.back.rgb.size();
  auto d = OpenDevice("page-end");
  ASSERT_TRUE(d);
  d->SetFeederSource("generate:1:" + std::to_string(kSheetSeed));
  for (uint8_t id : {0, 1})
    ASSERT_EQ(SetWindow(*d, Window{id, 300, 300, 0, 0, 11232, 0, 5, 8}).status, devsim::Status::Good);
  ASSERT_EQ(Scan(*d, {0, 1}).status, devsim::Status::Good);
  constexpr uint32_t kRead = 4 << 20;
  for (int reads = 0;; ++reads) {
    ASSERT_LT(reads, 1000) << "the page never ended";
    Bytes data(kRead);
    const devsim::Result r = Exec(*d, Read10(0x00, 0, kRead), devsim::Direction::FromDevice, &data);
    if (r.status == devsim::Status::Good) {
      EXPECT_LT(devsim::PooledBytes(), images) << "the sheet went back before its page ended";
      continue;
    }
    ASSERT_EQ(r.status, devsim::Status::CheckCondition);
    break;
  }
  EXPECT_GE(devsim::PooledBytes(), images);
}

TEST(BufferPool, ABufferGivenBackIsTakenAgain) {
  std::vector<uint8_t> b = devsim::TakeBuffer(3 << 20);
  ASSERT_EQ(b.size(), size_t{3} << 20);
  b[0] = 1;
  const uint8_t* memory = b.data();
  devsim::GiveBuffer(std::move(b));
  // A smaller need takes the same memory, at the size asked for.
  std::vector<uint8_t> again = devsim::TakeBuffer(2 << 20);
  EXPECT_EQ(again.data(), memory);
  EXPECT_EQ(again.size(), size_t{2} << 20);
  // A small buffer is not kept: it would only take room.
  std::vector<uint8_t> small(1000);
  const size_t before = devsim::PooledBytes();
  devsim::GiveBuffer(std::move(small));
  EXPECT_EQ(devsim::PooledBytes(), before);
  devsim::GiveBuffer(std::move(again));
}

TEST(BufferPool, WhatThePoolKeepsIsBounded) {
  std::vector<std::vector<uint8_t>> many;
  constexpr size_t kStep = 256 * 1024;  // the smallest size kept
  for (int i = 0; i < 12; ++i) many.push_back(devsim::TakeBuffer((1 + i) * kStep));
  for (auto& b : many) devsim::GiveBuffer(std::move(b));
  EXPECT_LE(devsim::PooledBuffers(), 8u);
  EXPECT_LE(devsim::PooledBytes(), size_t{512} << 20);
  // The largest stay: they serve every smaller need.
  std::vector<uint8_t> large = devsim::TakeBuffer(12 * kStep);
  EXPECT_EQ(devsim::PooledBuffers(), 7u) << "the largest buffer came from the pool";
  devsim::GiveBuffer(std::move(large));
}

void PutWord32(Bytes* out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutPngChunk(Bytes* out, const char* type, const Bytes& data) {
  PutWord32(out, static_cast<uint32_t>(data.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  out->insert(out->end(), typed.begin(), typed.end());
  PutWord32(out, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// A side's image as a plain PNG, every other row filtered by the one above.
Bytes PngOf(const devsim::SheetSide& side) {
  const size_t row = size_t{side.width} * 3;
  Bytes raw;
  raw.reserve((row + 1) * side.height);
  for (uint32_t y = 0; y < side.height; ++y) {
    const uint8_t* cur = &side.rgb[y * row];
    const bool up = y % 2 == 1;
    raw.push_back(up ? 2 : 0);
    for (size_t i = 0; i < row; ++i) raw.push_back(static_cast<uint8_t>(cur[i] - (up ? cur[i - row] : 0)));
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes z(size);
  EXPECT_EQ(compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 1), Z_OK);
  z.resize(size);
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes header;
  PutWord32(&header, side.width);
  PutWord32(&header, side.height);
  header.insert(header.end(), {8, 2, 0, 0, 0});
  PutPngChunk(&png, "IHDR", header);
  PutPngChunk(&png, "IDAT", z);
  PutPngChunk(&png, "IEND", {});
  return png;
}

// A sheet's sides decoded as a scan reads their rows, as the device's
// feeder opens a folder's images, render the bytes their whole images
// render, skewed, both sides at their distance, the back alone, at 300 and
// 600 dpi: the render holds enough rows for every line it renders at once,
// and lets go of those above the lines still to be read, so that the rows
// held stay a small part of the image.
TEST(FrameRender, SidesDecodedAsReadRenderAsTheirWholeImages) {
  const devsim::Optics optics(kSeed);
  const struct {
    uint32_t sheet;  // GenerateSheet's: 0 an A4, 2 a card
    uint16_t dpi;
    bool colour, duplex, backOnly;
    uint8_t bits;
    double skew;
    uint32_t lines;  // read of the frame
  } cases[] = {
      {0, 300, true, true, false, 8, 4.5, 2500},
      {0, 300, false, false, true, 12, -3, 2500},
      {2, 600, true, true, false, 8, 2, 1400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "sheet " << c.sheet << " dpi " << c.dpi << " colour " << c.colour
                                    << " duplex " << c.duplex << " back only " << c.backOnly);
    FrameSource whole = Source(c.colour, c.duplex, c.backOnly, c.bits);
    whole.format.xResolution = whole.format.yResolution = c.dpi;
    whole.format.pixelCount = 3 * 936u * c.dpi / 300;  // the whole sensor
    devsim::Sheet sheet = devsim::GenerateSheet(0, c.sheet);
    sheet.truth.leadMm = 1;
    sheet.truth.skewDegrees = c.skew;
    devsim::Sheet asRead;
    asRead.truth = sheet.truth;
    for (int s = 0; s < 2; ++s) {
      const devsim::SheetSide& from = s == 0 ? sheet.front : sheet.back;
      devsim::SheetSide& to = s == 0 ? asRead.front : asRead.back;
      to.width = from.width;
      to.height = from.height;
      to.dpi = from.dpi;
      Bytes png = PngOf(from);
      to.rows = devsim::SideRows::Open(&png);
      ASSERT_TRUE(to.rows);
    }
    const size_t imageBytes = size_t{sheet.front.width} * sheet.front.height * 3;
    const devsim::SideRowsRef rows[2] = {asRead.front.rows, asRead.back.rows};
    FrameSource streamed = whole;
    whole.sheet = devsim::ShareSheet(std::move(sheet));
    streamed.sheet = devsim::ShareSheet(std::move(asRead));
    const size_t lineBytes = devsim::RawLineBytes(whole.format);
    Bytes expected(size_t{c.lines} * lineBytes), got(expected.size(), 0xA5);
    constexpr size_t kRead = size_t{1} << 20;  // the host's data requests
    for (auto [source, out] : {std::pair{&whole, &expected}, std::pair{&streamed, &got}}) {
      FrameRender render(optics, *source, 0, c.lines, 4);
      for (size_t at = 0; at < out->size(); at += kRead)
        render.Copy(at, std::min(kRead, out->size() - at), out->data() + at);
    }
    EXPECT_TRUE(got == expected);
    // A one-sided page reads the front alone; a back-only one both sides.
    for (int s = 0; s < (c.duplex || c.backOnly ? 2 : 1); ++s) {
      EXPECT_FALSE(rows[s]->Whole()) << "side " << s;
      EXPECT_LT(rows[s]->PixelBytes(), imageBytes / 2) << "side " << s;
    }
  }
}

}  // namespace frame_render_test
