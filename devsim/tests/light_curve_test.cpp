// The light curves in device memory: they read back as the host's loader
// reads them, they are the device's own, so that the host's correction of
// the white reference makes a white document come out even, and stores
// made before the curves were kept get them without losing anything else.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "device_support.h"
#include "firmware_image.h"
#include "light_curve.h"
#include "optics.h"
#include "platform/folders.h"
#include "sensor_layout.h"
#include "store.h"
#include "test_support.h"

using namespace devtest;
using devsim::Direction;
using devsim::Status;

namespace light_curve_test {

constexpr uint32_t kArea = 0x10080000;
constexpr uint32_t kAreaSize = 0x80000;

Bytes GetMemory(devsim::Device& d, uint32_t address, uint32_t length) {
  Bytes cdb{0x3B, 0, uint8_t(address >> 24), uint8_t(address >> 16), uint8_t(address >> 8),
            uint8_t(address), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length), 0};
  Bytes data(length);
  const devsim::Result r = Exec(d, cdb, Direction::FromDevice, &data);
  EXPECT_EQ(r.status, Status::Good);
  EXPECT_EQ(r.transferred, length);
  return data;
}

// ---- the host's reading of the area, bounded by what was read ----

struct Curve {
  uint16_t headerSize = 0, side = 0, samples = 0, bits = 0;
  uint32_t divisor = 0, perPlane = 0, planeDistance = 0, dataSize = 0;
  uint16_t dpi = 0, layout = 0;
  uint8_t flags = 0, dropOut = 0, emphasis = 0;
  std::vector<uint32_t> values;  // perPlane per plane, the planes one after another

  // The value the host takes for pixel x of channel c.
  uint32_t At(uint32_t x, uint32_t c) const {
    return layout == 1 ? values[c * perPlane + x] : values[3 * x + c];
  }
};

struct Decoded {
  uint32_t stamp = 0;
  uint32_t count = 0;
  bool complete = false;  // every record announced was read without fault
  std::vector<Curve> curves;
};

class Reader {
 public:
  explicit Reader(const Bytes& b) : b_(b) {}
  bool Has(size_t n) const { return n <= b_.size() - pos_; }
  uint32_t Le(size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= uint32_t(b_[pos_ + i]) << (8 * i);
    pos_ += n;
    return v;
  }
  size_t Pos() const { return pos_; }
  void Seek(size_t p) { pos_ = p; }

 private:
  const Bytes& b_;
  size_t pos_ = 0;
};

Decoded Decode(const Bytes& area) {
  Decoded d;
  Reader r(area);
  if (!r.Has(12)) return d;
  d.stamp = r.Le(4);
  r.Le(4);
  d.count = r.Le(4);
  for (uint32_t i = 0; i < d.count; ++i) {
    Curve c;
    if (!r.Has(2)) return d;
    c.headerSize = uint16_t(r.Le(2));
    if ((c.headerSize != 32 && c.headerSize != 34) || !r.Has(c.headerSize - 2u)) return d;
    c.side = uint16_t(r.Le(2));
    c.samples = uint16_t(r.Le(2));
    c.bits = uint16_t(r.Le(2));
    c.divisor = r.Le(4);
    c.perPlane = r.Le(4);
    c.planeDistance = r.Le(4);
    c.dataSize = r.Le(4);
    c.dpi = uint16_t(r.Le(2));
    c.layout = uint16_t(r.Le(2));
    c.flags = uint8_t(r.Le(1));
    r.Le(3);
    if (c.headerSize == 34) {
      c.dropOut = uint8_t(r.Le(1));
      c.emphasis = uint8_t(r.Le(1));
    }
    const size_t width = c.bits / 8;
    if ((c.bits != 8 && c.bits != 16 && c.bits != 32) || !r.Has(c.dataSize)) return d;
    const size_t data = r.Pos();
    for (uint32_t k = 0; k < (c.samples == 3 ? 3u : 1u); ++k) {
      const size_t plane = data + size_t{k} * c.planeDistance;
      if (plane + size_t{c.perPlane} * width > data + c.dataSize) return d;
      r.Seek(plane);
      for (uint32_t x = 0; x < c.perPlane; ++x) c.values.push_back(r.Le(width));
    }
    r.Seek(data + c.dataSize);
    d.curves.push_back(std::move(c));
  }
  d.complete = true;
  return d;
}

// The curve the host picks for a side's white line: samples per pixel of
// that line, its drop-out and emphasis colours, its resolution.
const Curve* Match(const Decoded& d, int side, int lineSamples, int dropOut, int emphasis,
                   int dpi) {
  for (const Curve& c : d.curves) {
    bool kind = false;
    if (dropOut != 0)
      kind = c.samples == 3 && lineSamples == 1;
    else if (emphasis != 0)
      kind = c.samples == lineSamples && c.emphasis != 0;
    else
      kind = c.samples == lineSamples && c.dropOut == 0 && c.emphasis == 0;
    if (c.side == side && kind && c.dpi == dpi && (c.flags & 1)) return &c;
  }
  return nullptr;
}

Decoded ReadCurves(devsim::Device& d) {
  const Bytes stamp = GetMemory(d, kArea, 4);
  const Bytes area = GetMemory(d, kArea, kAreaSize);
  EXPECT_TRUE(std::equal(stamp.begin(), stamp.end(), area.begin()));
  return Decode(area);
}

TEST(LightCurve, RecordsReadBackAsTheHostLoadsThem) {
  auto d = OpenDevice("curves-a");
  const Bytes stamp = GetMemory(*d, kArea, 4);
  ASSERT_NE(stamp, Bytes(4, 0xFF)) << "a new device carries its curves";
  const Decoded curves = ReadCurves(*d);
  ASSERT_TRUE(curves.complete);
  EXPECT_EQ(curves.stamp, devsim::LightCurveTimeStamp(d->PatternSeed()));
  EXPECT_EQ(curves.curves.size(), 12u);  // two sides, two resolutions, three lightings
  for (int dpi : {300, 600}) {
    const uint32_t pixels = devsim::GeometryFor(uint16_t(dpi)).pixels;
    for (int side = 0; side < 2; ++side) {
      struct Want {
        const char* what;
        int lineSamples, dropOut, emphasis, curveSamples;
      };
      for (const Want& w : {Want{"grey", 1, 0, 0, 1}, Want{"colour", 3, 0, 0, 3},
                            Want{"grey with drop-out", 1, 2, 0, 3},
                            Want{"grey with red emphasis", 1, 0, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << w.what << " side " << side << " at " << dpi);
        const Curve* c = Match(curves, side, w.lineSamples, w.dropOut, w.emphasis, dpi);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->samples, w.curveSamples);
        EXPECT_EQ(c->bits, 16);
        EXPECT_EQ(c->divisor, 4096u);
        EXPECT_EQ(c->perPlane, pixels) << "a value for every pixel of the side";
        EXPECT_EQ(c->dataSize, pixels * 2u * c->samples);
        const auto [low, high] = std::minmax_element(c->values.begin(), c->values.end());
        // A document gets a little less light than the reference, most at the ends.
        EXPECT_GT(*low, 4096 * 0.95);
        EXPECT_LT(*high, 4096 * 1.01);
        EXPECT_LT(c->At(0, 0), c->At(pixels / 2, 0));
      }
    }
  }
  // Another device: its own curves under its own time stamp.
  auto other = OpenDevice("curves-b");
  const Decoded theirs = ReadCurves(*other);
  ASSERT_TRUE(theirs.complete);
  EXPECT_NE(theirs.stamp, curves.stamp);
  EXPECT_NE(theirs.curves[0].values, curves.curves[0].values);
}

// ---- the host's correction on what the sensor delivers ----

using Plane = std::vector<double>;  // one side's pixels, averaged over lines

// Averages `lines` lines of a two-sided, full-width 12-bit frame into each
// side's planes in image order.
std::array<std::vector<Plane>, 2> Average(const devsim::Optics& optics, devsim::Target target,
                                          const devsim::Sheet* sheet,
                                          const devsim::RawFormat& f, const Bytes& adjust,
                                          uint32_t lines) {
  const uint32_t pixels = devsim::GeometryFor(f.xResolution).pixels;
  const int planes = f.colour ? 3 : 1;
  const std::vector<int32_t> map = devsim::RawSampleMap(f);
  Bytes raw(devsim::RawLineBytes(f) * lines);
  optics.Render(target, sheet, f, 0, lines, adjust.data(), adjust.size(), raw.data());
  // Which line last counted each pixel: samples that the chip joints lose
  // repeat a pixel already counted.
  std::array<std::vector<std::vector<int64_t>>, 2> seen;
  std::array<std::vector<Plane>, 2> sum;
  for (int side = 0; side < 2; ++side) {
    seen[side].assign(planes, std::vector<int64_t>(pixels, -1));
    sum[side].assign(planes, Plane(pixels, 0));
  }
  const size_t rowBytes = devsim::RawRowBytes(f);
  for (uint32_t line = 0; line < lines; ++line) {
    for (int plane = 0; plane < planes; ++plane) {
      const uint8_t* row = raw.data() + (size_t{line} * planes + plane) * rowBytes;
      for (size_t k = 0; k < map.size(); ++k) {
        if (map[k] < 0) continue;
        const uint8_t* g = row + k / 2 * 3;
        const int sample = k % 2 == 0 ? g[0] | (g[1] & 0x0F) << 8 : g[1] >> 4 | g[2] << 4;
        const int side = map[k] / int(pixels), pixel = map[k] % int(pixels);
        if (seen[side][plane][pixel] == line) continue;
        seen[side][plane][pixel] = line;
        sum[side][plane][pixel] += sample;
      }
    }
  }
  for (auto& side : sum)
    for (Plane& p : side)
      for (double& v : p) v /= lines;
  return sum;
}

Bytes AdjustBlock(uint16_t led) {
  Bytes b(32, 0);
  for (size_t side : {0, 16}) {
    b[side] = 1;        // gain
    b[side + 2] = 40;   // offset: the dark level well above 0
    for (size_t w = 4; w < 16; w += 2) PutBe(b, side + w, led, 2);
  }
  return b;
}

struct FlattenCase {
  uint16_t dpi;
  bool colour;
};

class LightCurveFlatten : public testing::TestWithParam<FlattenCase> {};

// A white sheet over the whole sensor, shaded with the black and white
// reference lines: without the curves the ends come out darker, with the
// curves applied to the white line as the host does it comes out even.
TEST_P(LightCurveFlatten, CorrectedWhiteLineMakesAWhiteSheetEven) {
  const FlattenCase c = GetParam();
  auto d = OpenDevice("flatten");
  const Decoded curves = ReadCurves(*d);
  ASSERT_TRUE(curves.complete);
  const devsim::Optics optics(d->PatternSeed());
  devsim::RawFormat f;
  f.xResolution = f.yResolution = c.dpi;
  f.pixelCount = 3 * devsim::GeometryFor(c.dpi).steps;
  f.colour = c.colour;
  f.bits = 12;
  f.duplex = true;
  // Grey lights all three colours at once.
  const uint16_t led = uint16_t((c.colour ? 700 : 230) * c.dpi / 300);
  const Bytes adjust = AdjustBlock(led);
  devsim::Sheet sheet;
  sheet.truth.widthMm = 240;
  sheet.truth.heightMm = 100;
  sheet.truth.leftMm = -10;
  sheet.truth.leadMm = -10;
  constexpr uint32_t kLines = 32;
  const auto black = Average(optics, devsim::Target::DarkReference, nullptr, f, adjust, kLines);
  const auto white = Average(optics, devsim::Target::WhiteReference, nullptr, f, adjust, kLines);
  const auto page = Average(optics, devsim::Target::Document, &sheet, f, adjust, kLines);
  for (int side = 0; side < 2; ++side) {
    const Curve* curve = Match(curves, side, c.colour ? 3 : 1, 0, 0, c.dpi);
    ASSERT_TRUE(curve);
    for (size_t plane = 0; plane < page[side].size(); ++plane) {
      SCOPED_TRACE(testing::Message() << "side " << side << " plane " << plane);
      const Plane &b = black[side][plane], &w = white[side][plane], &x = page[side][plane];
      double low = 2, high = 0, lowCorrected = 2, highCorrected = 0;
      for (size_t p = 0; p < x.size(); ++p) {
        ASSERT_GT(b[p], 20) << "the dark level is not cut at 0";
        const double v = curve->At(uint32_t(p), uint32_t(plane));
        const double corrected = b[p] + (v * std::max(w[p] - b[p], 0.0) + 2048) / 4096;
        const double plain = (x[p] - b[p]) / (w[p] - b[p]);
        const double even = (x[p] - b[p]) / (corrected - b[p]);
        low = std::min(low, plain);
        high = std::max(high, plain);
        lowCorrected = std::min(lowCorrected, even);
        highCorrected = std::max(highCorrected, even);
      }
      EXPECT_GT(high / low - 1, 0.015) << "the document's own fall-off shows";
      EXPECT_LT(highCorrected / lowCorrected - 1, 0.004);
      EXPECT_NEAR((lowCorrected + highCorrected) / 2, 0.88, 0.01);  // the sheet's white
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, LightCurveFlatten,
                         testing::Values(FlattenCase{300, false}, FlattenCase{300, true},
                                         FlattenCase{600, false}, FlattenCase{600, true}));

// ---- stores made before the curves were kept ----

uint32_t Crc32(const std::string& s) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char byte : s) {
    c ^= byte;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

// The store as the first format wrote it: version 1, no curves of its own.
std::string FirstFormat(const devsim::NvData& data) {
  std::string bytes = devsim::EncodeStore(data);
  bytes[11] = 1;  // the version word after the 8-byte magic
  const size_t check = bytes.size() - 12;  // the check record: tag, length, CRC
  bytes.resize(check + 8);
  const uint32_t crc = Crc32(bytes.substr(0, check));  // of all before the record
  for (int i = 3; i >= 0; --i) bytes.push_back(char(crc >> (8 * i)));
  return bytes;
}

std::filesystem::path StoreFile(const std::string& name) {
  return platform::FolderPath(platform::Folder::Devices) / (name + ".nvs");
}

devsim::NvData OldDevice(const std::string& name) {
  devsim::NvData old = devsim::FactoryData(name);
  old.memory.clear();
  const Bytes firmware = Pattern(6000, 17);
  old.WriteMemory(0x10010000, firmware.data(), firmware.size());
  const Bytes counters = Pattern(128, 5);
  std::copy(counters.begin(), counters.end(), old.counterPage.begin());
  old.adjustData[4] = 0x0A;
  return old;
}

TEST(LightCurveStore, OldStoreGetsTheCurvesAndKeepsEverythingElse) {
  const std::string name = "old-store";
  const devsim::NvData old = OldDevice(name);
  std::filesystem::create_directories(StoreFile(name).parent_path());
  vxtest::WriteFile(StoreFile(name), FirstFormat(old));

  auto d = OpenDevice(name);
  ASSERT_TRUE(d);
  const Decoded curves = ReadCurves(*d);
  EXPECT_TRUE(curves.complete);
  EXPECT_EQ(curves.curves.size(), 12u);
  // Written back at once in the current format, with nothing else changed.
  devsim::NvData now;
  std::string reason;
  bool migrated = true;
  ASSERT_TRUE(devsim::DecodeStore(vxtest::ReadFile(StoreFile(name)), &now, &reason, &migrated))
      << reason;
  EXPECT_FALSE(migrated);
  EXPECT_EQ(now.counterPage, old.counterPage);
  EXPECT_EQ(now.settingPage, old.settingPage);
  EXPECT_EQ(now.adjustData, old.adjustData);
  EXPECT_EQ(now.patternSeed, old.patternSeed);
  for (const auto& [address, page] : old.memory) EXPECT_EQ(now.memory.at(address), page);
  const std::vector<uint8_t> area = devsim::LightCurveArea(old.patternSeed);
  Bytes stored(area.size());
  now.ReadMemory(kArea, stored.data(), stored.size());
  EXPECT_EQ(stored, area);
  // The firmware image an old store gets too takes pages of its own.
  const size_t imagePages = (devsim::FactoryFirmwareImage().size() + 4095) / 4096;
  EXPECT_EQ(now.memory.size(), old.memory.size() + (area.size() + 4095) / 4096 + imagePages);
}

// Whatever was written into the area of an old store stays: the curves
// never overwrite it.
TEST(LightCurveStore, OldStoreWithItsOwnCurvesKeepsThem) {
  const std::string name = "old-store-own";
  devsim::NvData old = OldDevice(name);
  const Bytes own = Pattern(300, 99);
  old.WriteMemory(kArea + 0x10000, own.data(), own.size());
  std::filesystem::create_directories(StoreFile(name).parent_path());
  vxtest::WriteFile(StoreFile(name), FirstFormat(old));
  auto d = OpenDevice(name);
  ASSERT_TRUE(d);
  EXPECT_EQ(GetMemory(*d, kArea, 4), Bytes(4, 0xFF));
  EXPECT_EQ(GetMemory(*d, kArea + 0x10000, 300), own);
}

}  // namespace light_curve_test
