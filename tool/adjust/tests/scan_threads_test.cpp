// The image thread's bands: whole lines, the partial line kept, segments
// placed by the device's streams.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "adjust/Raw12.h"
#include "adjust/ScanThreads.h"

namespace {

CSetting Settings(int duplex, int xres, int width, int lineBytes, int bits, int samples) {
  CSetting s;
  s.ApplyMessage(kTagDuplex, duplex);
  s.ApplyMessage(kTagXResolution, xres);
  s.ApplyMessage(kTagWidth, width);
  s.ApplyMessage(kTagLineBytes, lineBytes);
  s.ApplyMessage(kTagBitsPerPixel, bits);
  s.ApplyMessage(kTagSamplesPerPixel, samples);
  return s;
}

CMsgBuffer Counting(uint32_t size) {
  CMsgBuffer b(size);
  for (uint32_t i = 0; i < size; ++i) b[i] = uint8_t(i);
  return b;
}

TEST(ScanThreads, WholeLinesMakeTheBandAndAPartialLineStays) {
  struct Case { uint32_t bytes, lines, rest; };
  // 2.5 lines, less than one line, exactly two.
  for (const Case& c : {Case{25, 2, 5}, Case{7, 0, 7}, Case{20, 2, 0}}) {
    CMsgBuffer buffer = Counting(c.bytes);
    auto band = MakeImageBand(buffer, Settings(0, 200, 10, 10, 8, 1));
    ASSERT_TRUE(band) << c.bytes;
    EXPECT_EQ(band->nHeight, int32_t(c.lines));
    EXPECT_EQ(band->nLineBytes, 10);
    EXPECT_EQ(band->nWidth, 10);
    ASSERT_EQ(buffer.GetSize(), c.rest);
    // Unplaced lines are copied as they came; the rest moves to the front.
    for (uint32_t i = 0; i < c.lines * 10; ++i) EXPECT_EQ(band->lpData[i], uint8_t(i));
    for (uint32_t i = 0; i < c.rest; ++i) EXPECT_EQ(buffer[i], uint8_t(c.lines * 10 + i));
  }
  CMsgBuffer buffer = Counting(30);
  auto band = MakeImageBand(buffer, Settings(0, 200, 10, 0, 8, 1));
  ASSERT_TRUE(band);  // no line length: no lines, nothing taken
  EXPECT_EQ(band->nHeight, 0);
  EXPECT_EQ(buffer.GetSize(), 30u);
}

TEST(ScanThreads, FullSensorLinesArePlacedPlaneByPlane) {
  // A duplex colour line at 300 dpi: three planes of the full sensor.
  const RawGeometry g = RawGeometryFor(300);
  const uint32_t plane = 6 * g.steps;
  CMsgBuffer buffer(3 * plane);
  for (uint32_t p = 0; p < 3; ++p)
    for (uint32_t i = 0; i < plane; ++i) buffer[p * plane + i] = uint8_t(10 * p + (i % 6));
  auto band = MakeImageBand(buffer, Settings(1, 300, 2552, int(3 * plane), 8, 3));
  ASSERT_TRUE(band);
  EXPECT_EQ(band->nWidth, 2 * 2552);
  EXPECT_EQ(band->LineStride(), int32_t(3 * plane));
  EXPECT_EQ(buffer.GetSize(), 0u);
  for (uint32_t p = 0; p < 3; ++p) {
    const uint8_t* row = band->lpData + p * plane;
    // Front left from stream 1, front right from stream 0, back left from
    // stream 5, back right from stream 4; nothing past the two sides.
    EXPECT_EQ(row[0], 10 * p + 1);
    EXPECT_EQ(row[2551], 10 * p + 0);
    EXPECT_EQ(row[2552], 10 * p + 5);
    EXPECT_EQ(row[2 * 2552 - 1], 10 * p + 4);
    EXPECT_EQ(row[2 * 2552], 0);
  }
}

std::atomic<uint32_t> g_partial{0};

TEST(ScanThreads, TheImageThreadJoinsBlocksIntoLinesAndPassesTheRestOn) {
  CMessageQueue scan(true), image(true);
  g_partial = 0;
  std::thread worker([&] {
    ImageThreadLoop(scan, image, Settings(0, 200, 10, 10, 8, 1),
                    [](uint32_t bytes) { g_partial = bytes; });
  });
  // From another thread, as the scan thread posts: a start, 2.5 lines, 1.5
  // lines, a page end, a new line length, one line, a half line and a page
  // end, the end marker.
  std::thread producer([&] {
    scan.Post(std::make_unique<CMessageStart>());
    scan.Post(std::make_unique<CMsgBuffer>(Counting(25)));
    scan.Post(std::make_unique<CMsgBuffer>(Counting(15)));
    scan.Post(std::make_unique<CMessagePageEnd>());
    scan.Post(std::make_unique<CMessageLong>(kTagLineBytes, 4));
    scan.Post(std::make_unique<CMessageLong>(kTagScanCode, 3));
    scan.Post(std::make_unique<CMsgBuffer>(Counting(6)));
    scan.Post(std::make_unique<CMessagePageEnd>());
    scan.Post(std::make_unique<CMessageEnd>());
  });
  producer.join();
  worker.join();
  // What arrived, in order: type, and the height of a band or the value of
  // a number.
  std::vector<std::pair<int32_t, int32_t>> got;
  std::unique_ptr<CMessage> m;
  while (image.TryGet(m)) {
    ASSERT_TRUE(m);
    int32_t detail = 0;
    if (m->GetType() == kMsgImage) detail = static_cast<CMessageImage&>(*m).nHeight;
    if (m->GetType() == kMsgLong) detail = static_cast<CMessageLong&>(*m).value;
    got.emplace_back(m->GetType(), detail);
  }
  const std::vector<std::pair<int32_t, int32_t>> want = {
      {kMsgStart, 0}, {kMsgLong, 8}, {kMsgLong, 10}, {kMsgImage, 2}, {kMsgImage, 2},
      {kMsgPageEnd, 0}, {kMsgLong, 3}, {kMsgLong, 8}, {kMsgLong, 4}, {kMsgImage, 1},
      {kMsgPageEnd, 0}, {kMsgEnd, 0}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(g_partial.load(), 2u);  // the half line of the second page
}

}  // namespace
