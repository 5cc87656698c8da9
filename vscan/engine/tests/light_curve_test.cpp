// The light curves: the device read, the cache file and its records, and
// the correction of a white shading line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "emulated_device_fixture.h"
#include "engine/TovCdbData.h"
#include "engine/TovRegistry.h"
#include "engine/TovVSRuva.h"
#include "engine/TovVSRuvaLightCurve.h"
#include "home_fixture.h"
#include "ruva_device_fixture.h"
#include "test_support.h"
#include "vscan/exports.h"

namespace light_curve_test {

using Bytes = std::vector<uint8_t>;

// Stores the low 16 bits of v with the low byte first, so 0x1234 becomes 34 12. The caller must
// make the buffer large enough beforehand, because operator[] neither grows nor checks it.
void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = (v >> 8) & 0xFF;
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}

// The defaults describe one valid grey 16-bit curve in use at 300 dpi, so a test names just the
// fields it changes. Designated initializers must follow the order of declaration here, so moving
// a member breaks the tests that use them.
struct Record {
  uint16_t headerSize = 34, side = 0, spp = 1, bits = 16;
  uint32_t divisor = 1000;
  std::vector<uint32_t> values;  // planes one after another
  // Layout 1 stores the values plane by plane and layout 0 pixel by pixel. The values are written
  // in the order given, so a test has to list them to suit its layout.
  uint16_t resolution = 300, layout = 1;
  uint8_t flags = 1, dropout = 0, emphasis = 0;
  uint32_t dataSizeExtra = 0;  // a data size that claims more than there is
};

// Builds a whole curve area: a 12-byte head with the stamp at 0 and the record count at 8, then
// each header followed directly by its values. UINT32_MAX for count means the real number of
// records, so that one value cannot be written as a false count.
Bytes Area(uint32_t stamp, const std::vector<Record>& records, uint32_t count = UINT32_MAX) {
  Bytes b(12, 0);
  Put32(b, 0, stamp);
  Put32(b, 8, count == UINT32_MAX ? static_cast<uint32_t>(records.size()) : count);
  for (const Record& r : records) {
    const size_t bytes = r.bits / 8;
    // This is the count for one plane: six values with three samples per pixel give n = 2, while
    // the data size below covers all six.
    const uint32_t n = static_cast<uint32_t>(r.values.size() / r.spp);
    const uint32_t dataSize = static_cast<uint32_t>(r.values.size() * bytes);
    // The header starts with at least 34 bytes so that the writes up to offset 33 stay inside it
    // even when a shorter header is wanted.
    Bytes h(r.headerSize < 34 ? 34 : r.headerSize, 0);
    Put16(h, 0, r.headerSize);
    Put16(h, 2, r.side);
    Put16(h, 4, r.spp);
    Put16(h, 6, r.bits);
    Put32(h, 8, r.divisor);
    Put32(h, 12, n);
    Put32(h, 16, static_cast<uint32_t>(n * bytes));
    Put32(h, 20, dataSize + r.dataSizeExtra);
    Put16(h, 24, r.resolution);
    Put16(h, 26, r.layout);
    h[28] = r.flags;
    h[32] = r.dropout;
    h[33] = r.emphasis;
    // Cuts the header to the size it declares. With 32, the drop-out and emphasis bytes vanish and
    // the values begin right after byte 31.
    h.resize(r.headerSize);
    b.insert(b.end(), h.begin(), h.end());
    for (uint32_t v : r.values)
      for (size_t i = 0; i < bytes; ++i) b.push_back((v >> (8 * i)) & 0xFF);
  }
  return b;
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  vxtest::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// A one-line 16-bit image with the given samples.
void Line(CTovImageRaster& image, int width, int spp, int planeOrder, const std::vector<uint16_t>& samples) {
  // The ASSERT macros need a function that returns void, so the image is filled through a
  // reference.
  TovImageInfo info{};
  info.size = kImageInfoSize;
  info.width = width;
  info.lines = 1;
  info.bitsPerSample = 16;
  info.samplesPerPixel = spp;
  info.planeOrder = planeOrder;
  // Line-sequential data has a row for each channel, so a row holds one sample per pixel. Width 2
  // with three channels gives rows of 4 bytes there, and one row of 12 bytes otherwise.
  info.bytesPerLine = planeOrder == kLineSequential ? width * 2 : width * 2 * spp;
  info.xResolution = info.yResolution = 300;
  ASSERT_TRUE(image.CreateImageEx(info));
  ASSERT_TRUE(image.AllocateImage());
  // The copy below trusts the sample count, so a list that does not fill the image exactly must
  // stop here.
  ASSERT_EQ(image.GetSize(), samples.size() * 2);
  std::memcpy(image.GetBuffer(), samples.data(), samples.size() * 2);
}

// Returns a copy, so the result stays valid when the image is changed or filled again.
std::vector<uint16_t> Samples(CTovImageRaster& image) {
  std::vector<uint16_t> s(image.GetSize() / 2);
  std::memcpy(s.data(), image.GetBuffer(), s.size() * 2);
  return s;
}

class LightCurveFileTest : public OwnHomeTest {
 protected:
  std::string Path() const { return (home_.path() / "curves.dat").string(); }
};

TEST_F(LightCurveFileTest, RecordsAreWidenedToThirtyTwoBits) {
  Record grey8{.bits = 8, .values = {1, 2, 255}};
  // Three planes of two values each. Index 4 is therefore the first value of the third plane, and
  // it carries the largest 32-bit number to show that nothing is cut or sign-extended.
  Record colour32{.side = 1, .spp = 3, .bits = 32, .values = {10, 11, 20, 21, 0xFFFFFFFF, 31}};
  Record short16{.headerSize = 32, .values = {0xFFFF}, .dropout = 7};  // no bytes 32 and 33
  WriteFile(Path(), Area(5, {grey8, colour32, short16}));
  CLightCurveAdjustData curves;
  // CheckHead compares just the stamp: 0 means the same, 1 means another one. A file that is
  // absent or too short for a head gives -1, as the next test shows.
  EXPECT_EQ(curves.CheckHead(Path().c_str(), 5), 0);
  EXPECT_EQ(curves.CheckHead(Path().c_str(), 6), 1);
  ASSERT_TRUE(curves.Load(Path().c_str()));
  ASSERT_EQ(curves.m_nCount, 3u);
  EXPECT_EQ(curves.m_pCurve[0]->GetCount(), 3u);
  EXPECT_EQ(*curves.m_pCurve[0]->GetValue(2), 255u);
  ASSERT_EQ(curves.m_pCurve[1]->GetCount(), 6u);
  EXPECT_EQ(*curves.m_pCurve[1]->GetValue(4), 0xFFFFFFFFu);
  EXPECT_EQ(curves.m_pCurve[1]->m_Header.wSide, 1);
  EXPECT_EQ(*curves.m_pCurve[2]->GetValue(0), 0xFFFFu);
  EXPECT_EQ(curves.m_pCurve[2]->m_Header.byDropout, 0) << "a 32-byte header has no drop-out byte";
}

// Each bad record follows a good one, so Load must return false and still keep exactly one curve.
// Callers therefore cannot take a non-zero count as a sign of success.
TEST_F(LightCurveFileTest, DamagedFilesEndTheLoadingAndKeepWhatCameBefore) {
  const Record good{.values = {1, 2}};
  struct Case {
    const char* what;
    Bytes bytes;
  };
  Bytes truncated = Area(1, {good, good});
  // The full area has 12 + 38 + 38 = 88 bytes. Dropping one leaves the second record's header
  // whole but its last value incomplete.
  truncated.resize(truncated.size() - 1);
  const Case cases[] = {
      {"header size 33", Area(1, {good, Record{.headerSize = 33, .values = {1}}})},
      {"12 bits per value", Area(1, {good, Record{.bits = 12, .values = {1}}})},
      {"data size past the end", Area(1, {good, Record{.values = {1}, .dataSizeExtra = 0x7FFFFFFF}})},
      {"two samples per pixel", Area(1, {good, Record{.spp = 2, .values = {1, 2}}})},
      {"values past the data", Area(1, {good, Record{.values = {1, 2, 3}, .dataSizeExtra = 0}}, 2)},
      {"cut short", truncated},
  };
  for (const Case& c : cases) {
    Bytes bytes = c.bytes;
    // Offset 62 is the second record's n: 12 bytes of head, 34 + 4 for the first record, then 12
    // into the header. It now claims 1000 values while the data size still covers three.
    if (std::string(c.what) == "values past the data") Put32(bytes, 12 + 34 + 4 + 12, 1000);  // n too large
    WriteFile(Path(), bytes);
    CLightCurveAdjustData curves;
    EXPECT_FALSE(curves.Load(Path().c_str())) << c.what;
    EXPECT_EQ(curves.m_nCount, 1u) << c.what;
  }
  // A record count the file cannot hold reserves nothing.
  WriteFile(Path(), Area(1, {good}, 0xFFFFFFFF - 1));
  CLightCurveAdjustData curves;
  EXPECT_FALSE(curves.Load(Path().c_str()));
  EXPECT_EQ(curves.m_nCount, 0u);
  EXPECT_EQ(curves.CheckHead((home_.path() / "none.dat").c_str(), 1), -1);
  // Eleven bytes are one short of the head. The stamp asked for is 0 and the bytes are all zero,
  // so the -1 comes from the length and not from a mismatch.
  WriteFile(Path(), Bytes(11, 0));
  EXPECT_EQ(curves.CheckHead(Path().c_str(), 0), -1);
}

// --- the correction of the white line --------------------------------------

class AdjustDataTest : public OwnHomeTest {
 protected:
  // Goes through a real file because the curves are filled by Load from a path. The stamp 1 plays
  // no part, since Load is not given one to compare.
  void Load(const std::vector<Record>& records) {
    WriteFile(home_.path() / "c.dat", Area(1, records));
    ASSERT_TRUE(curves_.Load((home_.path() / "c.dat").c_str()));
  }
  CLightCurveAdjustData curves_;
  CTovImageRaster black_, white_;
};

TEST_F(AdjustDataTest, GreyLineFollowsItsCurve) {
  // w = b + (v * (w - b) + D / 2) / D, never below b, never above 0xFFFF.
  Load({Record{.divisor = 1000, .values = {500, 1000, 3000, 2000}}});
  // With black at 100, the first pixel gives (500 * 1001 + 500) / 1000 = 501, so 500.5 is rounded
  // up. The second has factor 1 and stays, the third passes 0xFFFF and is capped, and the fourth
  // lies below black and is raised to it.
  Line(black_, 4, 1, 0, {100, 100, 100, 100});
  Line(white_, 4, 1, 0, {1101, 50000, 60000, 50});
  ASSERT_TRUE(curves_.AdjustData(black_, white_, 0, 0, 0));
  EXPECT_EQ(Samples(white_), (std::vector<uint16_t>{100 + 501, 50000, 0xFFFF, 100}));
}

TEST_F(AdjustDataTest, ZeroDivisorLeavesTheLine) {
  Load({Record{.divisor = 0, .values = {5000}}});
  Line(black_, 1, 1, 0, {100});
  Line(white_, 1, 1, 0, {4000});
  // A curve with divisor 0 still counts as found, so the call succeeds, but the line is left alone
  // instead of being divided by zero.
  EXPECT_TRUE(curves_.AdjustData(black_, white_, 0, 0, 0));
  EXPECT_EQ(Samples(white_), (std::vector<uint16_t>{4000}));
}

TEST_F(AdjustDataTest, DropOutGreyUsesTheColourCurvesChannel) {
  // Planar colour curve: red 2000, green 500, blue 1500 for both pixels.
  Load({Record{.spp = 1, .values = {9999, 9999}},
        Record{.spp = 3, .divisor = 1000, .values = {2000, 2000, 500, 500, 1500, 1500}}});
  // A signal of 1000 over black 100 gives 100 + 2000 = 2100 for red, 600 for green and 1600 for
  // blue. Drop-out 9 is handled like 3. The grey curve comes first in the file, and its 9999 would
  // give 10099 if it were taken.
  for (auto [dropOut, expected] : {std::pair{1u, 2100}, {2u, 600}, {3u, 1600}, {9u, 1600}}) {
    // Both lines are built anew in each round because AdjustData writes its result into the white
    // image.
    Line(black_, 2, 1, 0, {100, 100});
    Line(white_, 2, 1, 0, {1100, 1100});
    ASSERT_TRUE(curves_.AdjustData(black_, white_, 0, dropOut, 0)) << dropOut;
    EXPECT_EQ(Samples(white_)[1], expected) << dropOut;
  }
}

TEST_F(AdjustDataTest, ColourChannelsByLayoutAndPlaneOrder) {
  // Interleaved curve values 3x + c; the line in plane rows.
  Load({Record{.spp = 3, .divisor = 1, .values = {1, 2, 3, 4, 5, 6}, .layout = 0}});
  Line(black_, 2, 3, kLineSequential, {0, 0, 0, 0, 0, 0});
  Line(white_, 2, 3, kLineSequential, {10, 10, 10, 10, 10, 10});  // R0 R1 G0 G1 B0 B1
  // Pixel 0 has the factors 1, 2, 3 and pixel 1 has 4, 5, 6. Red therefore becomes 10 and 40,
  // green 20 and 50, blue 30 and 60, which shows that curve and line are indexed independently.
  ASSERT_TRUE(curves_.AdjustData(black_, white_, 0, 0, 0));
  EXPECT_EQ(Samples(white_), (std::vector<uint16_t>{10, 40, 20, 50, 30, 60}));
}

TEST_F(AdjustDataTest, OnlyAMatchingCurveInUseApplies) {
  const Record base{.values = {2000}};
  // The side, drop-out and emphasis are what the scan asks for, while the resolution comes from
  // the image, which Line sets to 300. The flag matches is both the expected return value and
  // whether the line changes.
  struct Case {
    const char* what;
    Record curve;
    int side;
    uint32_t dropOut, emphasis;
    bool matches;
  };
  const Case cases[] = {
      {"other side", Record{base}, 1, 0, 0, false},
      {"other resolution", Record{.values = {2000}, .resolution = 600}, 0, 0, 0, false},
      {"not in use", Record{.values = {2000}, .flags = 0}, 0, 0, 0, false},
      {"drop-out curve for a plain scan", Record{.values = {2000}, .dropout = 1}, 0, 0, 0, false},
      {"emphasis asked, plain curve", Record{base}, 0, 0, 4, false},
      {"emphasis curve", Record{.values = {2000}, .emphasis = 1}, 0, 0, 4, true},
      {"plain", Record{base}, 0, 0, 0, true},
  };
  // A matching curve doubles the line, 2000 / 1000 * 100 = 200, and any other must leave 100.
  // Emphasis 4 matches a curve marked 1, so the two numbers need not be equal.
  for (const Case& c : cases) {
    CLightCurveAdjustData curves;
    WriteFile(home_.path() / "c.dat", Area(1, {c.curve}));
    ASSERT_TRUE(curves.Load((home_.path() / "c.dat").c_str()));
    Line(black_, 1, 1, 0, {0});
    Line(white_, 1, 1, 0, {100});
    EXPECT_EQ(curves.AdjustData(black_, white_, c.side, c.dropOut, c.emphasis), c.matches) << c.what;
    EXPECT_EQ(Samples(white_)[0], c.matches ? 200 : 100) << c.what;
  }
}

// --- the device and the cache file -----------------------------------------

class LightCurveDeviceTest : public RuvaOnDeviceTest {
 protected:
  // Reads the area straight from the device to have something to compare with. This read does not
  // show up in MemoryReads, so the counts below belong to the scanner alone.
  Bytes DeviceArea() {
    CTovGetMemoryCDB cdb;
    EXPECT_TRUE(cdb.SetAddress(kLightCurveAddress) && cdb.SetTransferLength(kLightCurveAreaSize));
    return device_.Direct(Bytes(cdb.Bytes().begin(), cdb.Bytes().end()), kLightCurveAreaSize);
  }
  std::filesystem::path Expected(uint32_t stamp) const {
    char name[32];
    // The stamp is part of the name as eight upper-case hex digits with leading zeros: 0x1A2B
    // gives TovRvaDkt00001A2B.dat.
    snprintf(name, sizeof name, "TovRvaDkt%08X.dat", stamp);
    return home_.path() / "AppData" / "Torvi Electronics" / GetModuleTitle() / name;
  }
  size_t MemoryReads() const {
    size_t n = 0;
    for (uint8_t op : device_.forwarded) n += op == 0x3B;
    return n;
  }
};

TEST_F(LightCurveDeviceTest, CacheIsWrittenOnceAndUsedAfter) {
  const Bytes area = DeviceArea();
  // The stamp is stored low byte first. The top byte is widened to unsigned before the shift,
  // because shifting it as an int could reach the sign bit.
  const uint32_t stamp = area[0] | area[1] << 8 | area[2] << 16 | static_cast<uint32_t>(area[3]) << 24;
  ASSERT_NE(stamp, kNoLightCurves);
  ASSERT_EQ(scanner_->LoadLightCurveData(), 0);
  // One read fetches the time stamp, which names the cache file, and the second fetches the area
  // because that file does not exist yet.
  EXPECT_EQ(MemoryReads(), 2u);
  EXPECT_EQ(scanner_->GetLightCurveCacheFileName(), Expected(stamp).string());
  const std::string file = vxtest::ReadFile(Expected(stamp));
  EXPECT_EQ(Bytes(file.begin(), file.end()), area);
  CLightCurveAdjustData curves;
  ASSERT_TRUE(curves.Load(Expected(stamp).c_str()));
  EXPECT_GT(curves.m_nCount, 0u);

  // The second SCAN reads the time stamp only.
  ASSERT_EQ(scanner_->LoadLightCurveData(), 0);
  EXPECT_EQ(MemoryReads(), 3u);
}

TEST_F(LightCurveDeviceTest, StaleOrDamagedCacheIsReadAgain) {
  const Bytes area = DeviceArea();
  const uint32_t stamp = area[0] | area[1] << 8 | area[2] << 16 | static_cast<uint32_t>(area[3]) << 24;
  Bytes stale = area;
  // The file keeps the name of the right stamp but holds another one inside, so the name alone
  // must not be enough to accept it.
  stale[0] ^= 1;
  Bytes damaged = area;
  // Here the stamp still matches, so the head check passes and the fault appears when the records
  // are loaded. Both caches must lead to a fresh read and be overwritten.
  Put16(damaged, 12, 33);  // the first record's header size
  for (const Bytes& cache : {stale, damaged}) {
    std::filesystem::create_directories(Expected(stamp).parent_path());
    WriteFile(Expected(stamp), cache);
    device_.forwarded.clear();
    ASSERT_EQ(scanner_->LoadLightCurveData(), 0);
    EXPECT_EQ(MemoryReads(), 2u);
    const std::string file = vxtest::ReadFile(Expected(stamp));
    EXPECT_TRUE(Bytes(file.begin(), file.end()) == area);
  }
}

TEST_F(LightCurveDeviceTest, UnwritableFolderReadsTheAreaEachTime) {
  const Bytes area = DeviceArea();
  const uint32_t stamp = area[0] | area[1] << 8 | area[2] << 16 | static_cast<uint32_t>(area[3]) << 24;
  // A file where the folder should be: no folder, no cache.
  std::filesystem::create_directories(home_.path() / "AppData");
  vxtest::WriteFile(home_.path() / "AppData" / "Torvi Electronics", "x");
  for (size_t round = 1; round <= 2; ++round) {
    // The load reports success without a cache, and each round costs the stamp read and the area
    // read: 2 in total, then 4.
    ASSERT_EQ(scanner_->LoadLightCurveData(), 0);
    EXPECT_EQ(MemoryReads(), 2 * round);
  }
  EXPECT_FALSE(std::filesystem::exists(Expected(stamp)));
}

TEST_F(LightCurveDeviceTest, FilterTakesTheWhiteLineCorrectedByTheDevicesCurve) {
  ASSERT_EQ(scanner_->LoadLightCurveData(), 0);
  platform::RegKey general;
  ASSERT_TRUE(OpenUserRegKey(GetRegKeyPath() + "\\" + kRegSubKeyGeneral, general));
  WriteRegDword(1, "ShadingDebug", general);
  constexpr int kWidth = 64;
  // With the switch at 0 the two logs must differ, so the device's curve has to change at least
  // one pixel of this line. With 1 they must be equal.
  for (uint32_t cancel : {0u, 1u}) {
    WriteRegDword(cancel, "CancelLightCurveAdj", general);
    Line(scanner_->m_ShadingBlack[FRONT], kWidth, 1, 0, std::vector<uint16_t>(kWidth, 1000));
    Line(scanner_->m_ShadingWhite[FRONT], kWidth, 1, 0, std::vector<uint16_t>(kWidth, 50000));
    ASSERT_NE(scanner_->CreateFilterObject(), nullptr);
    // F1 holds the white line before the correction and F2 the line after it. Both are read inside
    // the loop, since the next round produces them again.
    const std::string before = vxtest::ReadFile(Temp("ShadingW_F1.log"));
    const std::string after = vxtest::ReadFile(Temp("ShadingW_F2.log"));
    EXPECT_EQ(before.substr(0, 4), "64\r\n");
    EXPECT_EQ(before != after, cancel == 0) << cancel;
    // The stored lines stay as the adjustment left them.
    EXPECT_EQ(Samples(scanner_->m_ShadingWhite[FRONT]), std::vector<uint16_t>(kWidth, 50000));
  }
}

}  // namespace light_curve_test
