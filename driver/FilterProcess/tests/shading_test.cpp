// The chunk-file reader and the shading step: reference lines, light
// curves from LightAdj.dat, and what a bad calibration file leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FilterProcess/ChunkFile.h"
#include "FilterProcess/FilterRecord.h"
#include "FilterProcess/Shading.h"
#include "TovClassLib/ImageInfo.h"
#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "kit/pixerr.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// --- chunk files -------------------------------------------------------------

struct Chunk {
  uint8_t kind;
  // The key is the quotient of these two words, so 600/1 and 1200/2 name the same chunk. A
  // denominator of 0 makes a key that matches nothing.
  int32_t numerator, denominator;
  std::vector<uint8_t> data;
  // A length word other than the data's, for heads that lie.
  int64_t statedLength = -1;
};

// The least significant byte goes first on any host: 0x12345678 is written as 78 56 34 12.
void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// The file is one 32-bit header word, then for each chunk a 13-byte head (kind, numerator,
// denominator, length) and its data, with no padding between. A chunk with two data bytes
// therefore takes 15 bytes.
std::string ChunkBytes(uint32_t header, const std::vector<Chunk>& chunks) {
  std::string out;
  Put32(out, header);
  for (const Chunk& c : chunks) {
    out.push_back(static_cast<char>(c.kind));
    Put32(out, static_cast<uint32_t>(c.numerator));
    Put32(out, static_cast<uint32_t>(c.denominator));
    // A negative statedLength means the real size is written. The field is 64 bits wide so that a
    // stated length such as 0xFFFFFFF0 stays positive here and reaches the file unchanged.
    Put32(out, c.statedLength >= 0 ? uint32_t(c.statedLength) : uint32_t(c.data.size()));
    out.append(c.data.begin(), c.data.end());
  }
  return out;
}

// The order of the members matters: path is built from dir, and since members are destroyed in
// reverse, file goes before the directory that holds it on disk.
struct ChunkFixture {
  vxtest::ScratchDir dir;
  fs::path path = dir.path() / "LightAdj.dat";
  CChunkFile file;
  explicit ChunkFixture(const std::string& bytes) {
    // The bytes must be on disk before Open, which is set to open an existing file only.
    vxtest::WriteFile(path, bytes);
    file.SetReadOnly();
    file.SetOpenExisting();
    EXPECT_TRUE(file.Open(path.string().c_str()));
  }
  // 1 and the data when found, 0 otherwise.
  int Find(uint8_t kind, int32_t n, int32_t d, std::vector<uint8_t>* data = nullptr) {
    // Kind and key go in as the search terms. The length starts as a filler and is read back after
    // a hit to size the buffer. On a miss the caller's vector stays as it was.
    ChunkHead head{kind, n, d, 0xFFFFFFFF};
    if (!file.FindChunk(&head)) return 0;
    std::vector<uint8_t> bytes(head.length);
    EXPECT_EQ(file.Read(bytes.data()), head.length ? bytes.data() : bytes.data());
    if (data) *data = bytes;
    return 1;
  }
};

TEST(ChunkFile, AHeaderAloneHoldsNoChunk) {
  ChunkFixture f(ChunkBytes(0x12345678, {}));
  EXPECT_EQ(f.file.Rewind(), 0);
  EXPECT_EQ(f.Find(0x10, 600, 1), 0);
}

TEST(ChunkFile, FindsByKindAndEqualKeyInFileOrder) {
  ChunkFixture f(ChunkBytes(7, {{0x11, 300, 1, {1, 2}},
                                {0x10, 0, 0, {9}},  // a key of nothing equals nothing
                                {0x10, 300, 1, {}},
                                {0x10, 600, 2, {3, 4, 5}},
                                {0x20, 600, 1, {6}}}));
  // Rewind returns 1 when there is a first chunk to stand on; with a header and nothing after it,
  // the test above expects 0.
  ASSERT_EQ(f.file.Rewind(), 1);
  EXPECT_EQ(f.file.Header(), 7u);
  std::vector<uint8_t> data;
  // Two chunks come before the hit: 0x11 has the right key but the wrong kind, and the 0/0 entry
  // has the right kind but no usable key.
  ASSERT_EQ(f.Find(0x10, 300, 1, &data), 1);
  EXPECT_TRUE(data.empty()) << "the first of 300/1 and 600/2, of length 0";
  EXPECT_EQ(f.file.Next(), 1) << "the next head follows a chunk of length 0 at once";
  // 600/2 also equals 300/1, so the quotient could not tell the two chunks apart. The denominator
  // 2 shows that Next moved on to the later one.
  const int32_t denominator = f.file.Current().keyDenominator;
  EXPECT_EQ(denominator, 2);
  // 1200/2 is 600, which finds the chunk stored as 600/1 although neither word is the same.
  ASSERT_EQ(f.Find(0x20, 1200, 2, &data), 1);
  EXPECT_EQ(data, std::vector<uint8_t>{6});
  EXPECT_EQ(f.Find(0x30, 600, 1), 0) << "no such kind";
  EXPECT_EQ(f.Find(0x10, -600, -1), 0) << "a key out of range";
  EXPECT_EQ(f.Find(0x11, 600, 1), 0);
  EXPECT_TRUE(CChunkFile::KeysEqual(600, 1, 1200, 2));
  EXPECT_FALSE(CChunkFile::KeysEqual(0, 0, 600, 1));
  EXPECT_FALSE(CChunkFile::KeysEqual(INT32_MAX, 1, -1, INT32_MAX)) << "no 32-bit wrap";
}

TEST(ChunkFile, DataPastTheEndEndTheListAndAreNeverRead) {
  // A truncated chunk: its head says 100 bytes, the file holds 3.
  ChunkFixture cut(ChunkBytes(0, {{0x10, 600, 1, {1, 2, 3}, 100}}));
  // Kind and key both match here, so only the check of the stated length against the end of the
  // file can turn the chunk down.
  EXPECT_EQ(cut.Find(0x10, 600, 1), 0);
  // An overlong length before a chunk that would match: no step past it.
  ChunkFixture overlong(ChunkBytes(0, {{0x11, 600, 1, {1}, 0xFFFFFFF0}, {0x10, 600, 1, {2}}}));
  // Taken as a signed 32-bit number, 0xFFFFFFF0 is -16, and a step by it would go backwards. The
  // list has to end here, even though a chunk that matches follows.
  EXPECT_EQ(overlong.Find(0x10, 600, 1), 0);
  // A head cut short.
  std::string bytes = ChunkBytes(0, {{0x10, 600, 1, {1, 2}}});
  // Ten bytes are the 4-byte header and 6 of the 13 bytes of the first head.
  ChunkFixture shortHead(bytes.substr(0, 10));
  EXPECT_EQ(shortHead.file.Rewind(), 0);
  EXPECT_EQ(shortHead.Find(0x10, 600, 1), 0);
  // A file that was never opened reports no chunk, like an empty one.
  CChunkFile closed;
  EXPECT_EQ(closed.Rewind(), 0);
  EXPECT_EQ(closed.Next(), 0);
}

// --- reference lines ------------------------------------------------------------

TEST(ShadingLine, ResamplingKeepsTheSamplesOfTheRatio) {
  // Sample i of the result is source sample i * d / n, rounded down. For 400/600 that is 0, 1.5,
  // 3, 4.5 and so on, which keeps 0, 1, 3, 4.
  struct Case {
    int32_t n, d;
    std::vector<uint8_t> kept;
  } cases[] = {
      {200, 600, {0, 3, 6, 9}},
      {400, 600, {0, 1, 3, 4, 6, 7, 9, 10}},
      {300, 300, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
  };
  for (const Case& c : cases) {
    CShadingLine line;
    line.SetRatio(c.n, c.d);
    line.SetSampleBits(8);
    std::vector<uint8_t> samples(12);
    // Each sample holds its own index, so the value read back tells which source sample was kept.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i);
    // No second line is given, which is why SecondaryAt(0) must be null below.
    ASSERT_TRUE(line.SetLines(samples.data(), 12, nullptr, 0));
    ASSERT_EQ(line.PrimarySamples(), c.kept.size()) << c.n;
    for (size_t i = 0; i < c.kept.size(); ++i)
      EXPECT_EQ(*static_cast<uint8_t*>(line.PrimaryAt(int32_t(i))), c.kept[i]) << c.n << " " << i;
    EXPECT_EQ(line.PrimaryAt(-1), nullptr);
    // Twelve is past the end in every case, even for 300/300, which keeps all 12 samples.
    EXPECT_EQ(line.PrimaryAt(12), nullptr);
    EXPECT_EQ(line.SecondaryAt(0), nullptr);
  }
}

// Entry i is the full scale times the number of entries, divided by i and rounded up. Entry 7 of
// the small table is 65280 / 7, so 9326, and 7 * 9326 / 256 gives 255 again; with 9325 it would
// give 254. Entry 0 is 0, so no division by zero takes place.
TEST(ShadingLine, TablesAreRoundedUpReciprocals) {
  CShadingLine small, large;
  ASSERT_TRUE(small.MakeTable(255));
  ASSERT_TRUE(large.MakeTable(4095));
  EXPECT_EQ(small.TableEntries(), 256u);
  EXPECT_EQ(large.TableEntries(), 4096u);
  EXPECT_EQ(small.Table()[0], 0u);
  EXPECT_EQ(small.Table()[7], (255u * 256 + 6) / 7);
  EXPECT_EQ(large.Table()[4095], 4096u);
}

// --- the step ----------------------------------------------------------------

constexpr int32_t kWidth = 64;
constexpr int32_t kBlackLevel = 10;

// White falls off towards both ends of the line, to 70 % at the edges.
double FallOff(int32_t x) {
  // The centre is 31.5, between pixels 31 and 32, so the curve is symmetric and no pixel reaches
  // exactly 1.0.
  const double c = (kWidth - 1) / 2.0;
  return 1.0 - 0.3 * std::abs(x - c) / c;
}

// Lets a test choose the path of the shading file. With shadingFile left empty, as on the grey
// pages, the driver is told there is none.
class ShadingDriver : public SDK_DRIVERC {
 public:
  std::string shadingFile;
  char* GetShadingFileName(char* buffer, size_t capacity) override {
    // The test is >= and not > because strcpy also writes the terminating zero.
    if (shadingFile.empty() || shadingFile.size() >= capacity) return nullptr;
    std::strcpy(buffer, shadingFile.c_str());
    return buffer;
  }
};

struct ShadedPage {
  TIP tip;
  DriverMembersC::ShadingRecord record;
  std::unique_ptr<CImageInfo> image;

  // One reference line per side of `sampleBytes`-wide samples.
  void SetArray(size_t array, const std::vector<uint32_t>& front, const std::vector<uint32_t>& back,
                uint32_t sampleBytes) {
    // count is the bytes of one side's line, and the buffer holds two of them, front first: 64
    // samples of 2 bytes give a count of 128 and 256 bytes. All arrays share this one count, and
    // the buffer is sized from the front alone, so every line set on a page needs the same length
    // and sample width.
    record.count = uint32_t(front.size()) * sampleBytes;
    record.buffers[array].reset(new uint8_t[2 * record.count]);
    uint8_t* out = record.buffers[array].get();
    for (const auto* side : {&front, &back})
      for (uint32_t v : *side) {
        std::memcpy(out, &v, sampleBytes);  // little-endian host
        out += sampleBytes;
      }
  }
};

std::vector<uint32_t> Line(uint32_t (*f)(int32_t), int32_t count = kWidth) {
  std::vector<uint32_t> v(count);
  for (int32_t i = 0; i < count; ++i) v[i] = f(i);
  return v;
}

// A grey 8-bit page of `lines` lines of paper that the white reference's
// fall-off has darkened, its level 95 % of the way from black to white.
void GreyPage(ShadedPage& p, int32_t lines, bool front) {
  // The depth, the resolution and the side are read from the tip, so they must agree with the
  // image and the record built below. Page and record are both 300 dpi, which gives one reference
  // sample per pixel.
  p.tip.lBitsPerSample = 8;
  p.tip.XResolution = {300, 1};
  p.tip.lScannerState = front ? uint32_t{kStateFront} : 0u;
  p.record.resolution = SDKRatC(300, 1);
  constexpr size_t kGrayWhiteArray = 6, kBlackArray = 7;
  const auto white = Line([](int32_t x) { return uint32_t(std::lround(kBlackLevel + 240 * FallOff(x))); });
  const auto black = Line([](int32_t) { return uint32_t(kBlackLevel); });
  // The side not in use gets a flat line. If the correction took the wrong side's reference, the
  // fall-off would stay in the page and the spread test would fail.
  const auto flat = Line([](int32_t) { return 250u; });
  p.SetArray(kGrayWhiteArray, front ? white : flat, front ? flat : white, 1);
  p.SetArray(kBlackArray, black, black, 1);
  p.image = std::make_unique<CImageInfo>();
  p.image->CreateImage(kWidth, lines, 8, 1, kLineInterleaved);
  for (int32_t y = 0; y < lines; ++y)
    for (int32_t x = 0; x < kWidth; ++x)
      p.image->GetPtr()[y * p.image->Sync() + x] =
          uint8_t(std::lround(kBlackLevel + 0.95 * 240 * FallOff(x)));
}

// (max - min) / mean over the first `columns` samples of a line.
template <typename T>
double Spread(const T* line, int32_t columns) {
  // Needs at least one column, since both the dereference and the mean depend on it.
  const auto [lo, hi] = std::minmax_element(line, line + columns);
  double sum = 0;
  for (int32_t i = 0; i < columns; ++i) sum += line[i];
  return (*hi - *lo) / (sum / columns);
}

TEST(ShadingCorrection, FlattensTheFallOffOfEitherSide) {
  for (bool front : {true, false}) {
    ShadingDriver d;
    ShadedPage p;
    GreyPage(p, 4, front);
    // Makes sure the input really is uneven: it runs from 170 at the edges to 237 in the middle, a
    // spread of about 0.33.
    EXPECT_GT(Spread(p.image->GetPtr(), kWidth), 0.25);
    auto out = d.ShadingCorrection(std::move(p.image), &p.tip, &p.record);
    ASSERT_TRUE(out);
    for (int32_t y = 0; y < 4; ++y) {
      const uint8_t* line = out->GetPtr() + y * out->Sync();
      EXPECT_LE(Spread(line, kWidth), 0.03) << (front ? "front" : "back") << " line " << y;
      // An edge pixel shows how the level comes out: value 170, white 178 and black 10 give 160 /
      // 168 of 255, about 243, close to the 242 expected in the middle.
      EXPECT_NEAR(line[kWidth / 2], 0.95 * 255, 3);
    }
  }
}

TEST(ShadingCorrection, ClampsAtWhiteAndBlack) {
  ShadingDriver d;
  ShadedPage p;
  GreyPage(p, 1, true);
  uint8_t* line = p.image->GetPtr();
  line[0] = 255;           // above its white reference
  line[1] = 0;             // below black
  line[2] = kBlackLevel;   // at black
  constexpr size_t kGrayWhiteArray = 6;
  // The front line comes first in the buffer, so index 3 is pixel 3 of the front. Its white
  // becomes 9 against a black of 10, a span below zero, and the sample of 100 must still come out
  // as full white.
  p.record.buffers[kGrayWhiteArray][3] = kBlackLevel - 1;  // white below black
  line[3] = 100;
  auto out = d.ShadingCorrection(std::move(p.image), &p.tip, &p.record);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->GetPtr()[0], 255);
  EXPECT_EQ(out->GetPtr()[1], 0);
  EXPECT_EQ(out->GetPtr()[2], 0);
  EXPECT_EQ(out->GetPtr()[3], 255);
}

TEST(ShadingCorrection, PassesThePageWhenTheScannerShadedItOrThereIsNoRecord) {
  for (bool deviceShaded : {true, false}) {
    ShadingDriver d;
    ShadedPage p;
    GreyPage(p, 2, true);
    // Bit 24 of the scanner state marks a page that the scanner has shaded. The record is passed
    // along in this round, so the bit alone has to stop the correction.
    if (deviceShaded) p.tip.lScannerState |= 1u << 24;
    // The bytes are copied before the call because the image is moved into it.
    const std::vector<uint8_t> before(p.image->GetPtr(), p.image->GetPtr() + p.image->Size());
    auto out = d.ShadingCorrection(std::move(p.image), &p.tip, deviceShaded ? &p.record : nullptr);
    ASSERT_TRUE(out);
    EXPECT_EQ(std::vector<uint8_t>(out->GetPtr(), out->GetPtr() + out->Size()), before);
  }
  ShadingDriver d;
  TIP tip;
  EXPECT_EQ(d.ShadingCorrection(nullptr, &tip, nullptr), nullptr);
}

TEST(ShadingCorrection, RefusesADepthItHasNoRoutinesFor) {
  ShadingDriver d;
  ShadedPage p;
  GreyPage(p, 1, true);
  // Only the tip says 4 bits; the image keeps its 8. The refusal thus follows the depth in the
  // tip.
  p.tip.lBitsPerSample = 4;
  int code = 0;
  // Errors are thrown as plain int codes. Since code starts at 0, a call that returns normally
  // fails the check below too.
  try {
    d.ShadingCorrection(std::move(p.image), &p.tip, &p.record);
  } catch (int c) {
    code = c;
  }
  EXPECT_EQ(code, PIX_ERR_SOFTWARE);
}

// --- the light-adjust path ------------------------------------------------------

constexpr uint32_t kWhite16 = 3000, kBlack16 = 100;
// The lens position is the low part of a chunk's kind: with 3, the main-scan curve is kind 0x13
// and the sub-scan curve kind 0x23.
constexpr uint8_t kLens = 3;

// A 16-bit page whose white reference is flat: the fall-off is in the
// main-scan light curve of LightAdj.dat (at 600 dpi, twice the samples).
struct LightPage {
  vxtest::ScratchDir dir;
  ShadingDriver d;
  ShadedPage p;
  LightPage(int32_t lines) {
    // Shading1.dat itself is not written. Its path gives the directory in which LightAdj.dat is
    // found.
    d.shadingFile = (dir.path() / "Shading1.dat").string();
    p.tip.lBitsPerSample = 16;
    p.tip.lUsedBitsPerSample = 16;
    p.tip.XResolution = {300, 1};
    p.tip.lScannerState = kStateFront | kStatePositionTags;  // bit 14: light adjust
    p.tip.lCondenserLensPosition = kLens;
    p.record.resolution = SDKRatC(300, 1);
    const auto white = Line([](int32_t) { return kWhite16; });
    const auto black = Line([](int32_t) { return kBlack16; });
    p.SetArray(6, white, white, 2);
    p.SetArray(7, black, black, 2);
    p.image = std::make_unique<CImageInfo>();
    p.image->CreateImage(kWidth, lines, 16, 1, kLineInterleaved);
    for (int32_t y = 0; y < lines; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        // The fall-off is applied to the white level only, and the page sits 90 % of the way from
        // black to it. In the middle that is 100 + 0.9 * (2986 - 100), about 2697.
        const double white = kWhite16 * FallOff(x);
        reinterpret_cast<uint16_t*>(p.image->GetPtr() + y * p.image->Sync())[x] =
            uint16_t(std::lround(kBlack16 + 0.9 * (white - kBlack16)));
      }
  }
  static std::vector<uint8_t> Curve(const std::vector<uint16_t>& values) {
    std::vector<uint8_t> bytes(values.size() * 2);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
  }
  static std::vector<uint8_t> MainCurve() {
    std::vector<uint16_t> v(2 * kWidth);
    // Dividing i by 2 gives each page pixel two equal curve entries, so thinning the curve from
    // 600 to 300 dpi leaves exactly one value per pixel.
    for (int32_t i = 0; i < 2 * kWidth; ++i) v[i] = uint16_t(std::lround(4095 * FallOff(i / 2)));
    return Curve(v);
  }
  void WriteFile(const std::vector<Chunk>& chunks) {
    vxtest::WriteFile(dir.path() / "LightAdj.dat", ChunkBytes(0, chunks));
  }
  // The image is moved out, so a LightPage can be run only once.
  std::unique_ptr<CImageInfo> Run() { return d.ShadingCorrection(std::move(p.image), &p.tip, &p.record); }
};

const uint16_t* Line16(const CImageInfo& image, int32_t y) {
  return reinterpret_cast<const uint16_t*>(image.GetPtr() + y * image.Sync());
}

TEST(ShadingLightAdjust, CurvesFromTheFileFlattenThePageLineByLine) {
  LightPage l(4);
  // The sub-scan curve from the page's place on (line 1): 1.0 for two
  // lines, then 0.5, held after the last entry.
  l.WriteFile({{kLens | 0x10, 1200, 2, LightPage::MainCurve()},
               {kLens | 0x20, 600, 1, LightPage::Curve({2048, 4096, 4096, 2048})}});
  l.p.tip.lAbsoluteYPosition = 1;
  auto out = l.Run();
  ASSERT_TRUE(out);
  for (int32_t y : {0, 1}) {
    EXPECT_LE(Spread(Line16(*out, y), kWidth), 0.03) << y;
    EXPECT_NEAR(Line16(*out, y)[kWidth / 2], 0.9 * 4095, 41) << y;
  }
  // Halved white: every sample is at or above it.
  for (int32_t y : {2, 3}) EXPECT_EQ(Line16(*out, y)[kWidth / 2], 4095) << y;
}

TEST(ShadingLightAdjust, ABadFileLeavesThePageCorrectedWithoutCurves) {
  const auto main = LightPage::MainCurve();
  // One entry of 4096, a factor of 1.0, is held for the whole page. In the cases that carry it,
  // the sub-scan curve is valid and only the main-scan curve is at fault.
  const auto sub = LightPage::Curve({4096});
  std::vector<uint8_t> oddMain(main.begin(), main.end() - 1);
  std::vector<uint8_t> shortMain(main.begin(), main.begin() + kWidth);  // half the page
  struct Case {
    const char* name;
    std::vector<Chunk> chunks;
    bool noFile = false;
  } cases[] = {
      {"no file", {}, true},
      {"no main-scan curve", {{kLens | 0x20, 600, 1, sub}}},
      {"wrong kind", {{kLens | 0x30, 600, 1, main}, {kLens | 0x20, 600, 1, sub}}},
      {"key out of range", {{kLens | 0x10, 0, 0, main}, {kLens | 0x20, 600, 1, sub}}},
      {"odd length", {{kLens | 0x10, 600, 1, oddMain}, {kLens | 0x20, 600, 1, sub}}},
      {"short of the page", {{kLens | 0x10, 600, 1, shortMain}, {kLens | 0x20, 600, 1, sub}}},
      {"truncated", {{kLens | 0x20, 600, 1, sub}, {kLens | 0x10, 600, 1, main, 4 * int64_t(main.size())}}},
      {"overlong", {{kLens | 0x10, 600, 1, main, 0x7FFFFFF0}, {kLens | 0x20, 600, 1, sub}}},
  };
  for (const Case& c : cases) {
    // Each case gets its own scratch directory, so no LightAdj.dat is left over from the case
    // before.
    LightPage l(1);
    if (!c.noFile) l.WriteFile(c.chunks);
    auto out = l.Run();
    ASSERT_TRUE(out) << c.name;
    // The flat white reference alone: the page keeps its fall-off, scaled.
    const uint16_t* line = Line16(*out, 0);
    // At x = 0 the page's white is 2100, so 0.9 * (2100 - 100) / 2900 of 4095 gives about 2542,
    // against about 3667 in the middle. A curve applied by mistake would lift the edge to the
    // level of the middle.
    for (int32_t x : {0, kWidth / 4, kWidth / 2})
      EXPECT_NEAR(line[x], 4095 * 0.9 * (kWhite16 * FallOff(x) - kBlack16) / (kWhite16 - kBlack16), 8)
          << c.name << " x " << x;
  }
}

}  // namespace
