// The light-curve entries, their smoothing and the two data files.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Scanner/CmdError.h"
#include "adjust/LightCurve.h"
#include "platform/folders.h"
#include "test_support.h"

namespace light_curve_test {

// Checks the light-curve code from the single header up to the finished files. Small literal
// tables go in as buffers and come back as vectors, so that whole results are compared at once.
// The later tests follow the order of the data: measured values are arranged for a list, turned
// into ratios, split into sides and written, then the files are read back byte by byte with a
// decoder of the test's own. The tests that write use folders under the temporary folder, emptied
// or removed first, so that a former run cannot influence them.
CSumBuf ValuesOf(const std::vector<uint32_t>& v) {
  CSumBuf b(static_cast<int>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) b[static_cast<int>(i)] = v[i];
  return b;
}

// Copies the buffer's elements out, so a failed comparison prints both sequences in full.
std::vector<uint32_t> Vector(const CSumBuf& b) {
  return std::vector<uint32_t>(b.GetData(), b.GetData() + b.GetSize());
}

// Reads n bytes, at most four, as a little-endian number by starting at the highest: 22 00 in hex
// gives 0, then 0 << 8 | 0x22 = 34. The cast keeps bytes from 0x80 up from being sign-extended
// into the upper bits. The caller must make sure that at + n lies within the string.
uint32_t Le(const std::string& bytes, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + size_t(i)]);
  return v;
}

// Deletes the folder with its contents before creating it, since the tests count files and check
// that old ones are replaced.
std::filesystem::path FreshFolder(const std::string& name) {
  const auto folder = platform::FolderPath(platform::Folder::Temp) / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

TEST(LightCurve, TheEntryHeaderIsThirtyFourLittleEndianBytes) {
  tagLCAINFOHEADER h;
  h.side = 1;
  h.samples = 3;
  h.scale = 4096;
  h.valuesPerPlane = 5104;
  h.bytesPerPlane = 10208;
  h.dataBytes = 30624;
  h.resolution = 600;
  h.smoothed = 1;
  h.ledOnlyCode = 2;
  h.ledOffCode = 1;
  const auto b = EncodeLcaHeader(h);
  const std::string s(b.begin(), b.end());
  // The rows cover the 34 bytes without a gap: four fields of 2, four of 4, two of 2, one of 4 and
  // two of 1. The values at offsets 0, 6 and 26 are not set above, so they come from the defaults
  // or the encoder.
  struct Field { size_t at; int size; uint32_t value; };
  for (const Field& f : {Field{0, 2, 34}, Field{2, 2, 1}, Field{4, 2, 3}, Field{6, 2, 16},
                         Field{8, 4, 4096}, Field{12, 4, 5104}, Field{16, 4, 10208},
                         Field{20, 4, 30624}, Field{24, 2, 600}, Field{26, 2, 1}, Field{28, 4, 1},
                         Field{32, 1, 2}, Field{33, 1, 1}})
    EXPECT_EQ(Le(s, f.at, f.size), f.value) << "offset " << f.at;
}

TEST(LightCurve, TheListCopiesItsEntriesAndRefusesAnIndexOutside) {
  CLCAInfoHeaderList list;
  tagLCAINFOHEADER h;
  h.resolution = 300;
  CSumBuf v = ValuesOf({1, 2, 3});
  uint8_t record[kLcaAdjustRecordSize];
  for (size_t i = 0; i < sizeof record; ++i) record[i] = uint8_t(i);
  ASSERT_EQ(list.Add(h, v, record), 1);
  // The sources change after the first Add, so entry 0 can only still read 1, 300 and 0 if the
  // list took copies of the values, the header and the record.
  v[0] = 99;
  h.resolution = 600;
  record[0] = 77;
  ASSERT_EQ(list.Add(h, v, nullptr), 1);
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(Vector(list.GetValues(0)), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(list.GetHeader(0).resolution, 300);
  EXPECT_EQ(list.GetAdjustValues(0)[0], 0);
  EXPECT_EQ(list.GetAdjustValues(0)[45], 45);
  // An entry added without a record still has one to read, and its byte 45 is zero.
  EXPECT_EQ(list.GetAdjustValues(1)[45], 0);
  // The nearest indexes outside the valid 0 and 1, one on each side.
  for (int index : {-1, 2}) {
    try {
      list.GetValues(index);
      ADD_FAILURE() << "no error for " << index;
    } catch (CCmdError* e) {
      // The error is thrown as a pointer, so it gets an owner before the checks, which then need
      // no cleanup of their own.
      CCmdErrorPtr owned(e);
      EXPECT_EQ(e->GetCode(), 160u);
    }
  }
}

// With the default width 11 at 300 dpi: 11 between a fifth and four fifths
// of the line, narrowing to 10 just inside them and whole again at the
// ends; twice that at 600 dpi; never beyond the kernel table.
TEST(LightCurve, TheSmoothingWidthFollowsThePlaceOnTheLine) {
  struct Case { uint32_t position; int width, resolution, sigma; };
  // On this line of 1000, 200 and 800 still have the full 11, while 190 and 810 have 10. At 600
  // dpi position 190 gives 20, twice the narrowed value. A width of 30 dips further, to 20 at
  // position 120. A width of 150 would double to 300 and is held at 199.
  for (const Case& c : {Case{0, 11, 300, 11}, Case{100, 11, 300, 11}, Case{180, 11, 300, 10},
                        Case{190, 11, 300, 10}, Case{200, 11, 300, 11}, Case{500, 11, 300, 11},
                        Case{800, 11, 300, 11}, Case{810, 11, 300, 10}, Case{890, 11, 300, 10},
                        Case{990, 11, 300, 11}, Case{999, 11, 300, 11}, Case{500, 11, 600, 22},
                        Case{190, 11, 600, 20}, Case{500, 30, 300, 30}, Case{120, 30, 300, 20}, Case{50, 30, 300, 30},
                        Case{500, 150, 600, 199}, Case{500, 0, 300, 0}, Case{500, 5, 300, 5}})
    EXPECT_EQ(DokotaiSigma(c.position, 1000, c.width, c.resolution), c.sigma)
        << c.position << " " << c.width << " " << c.resolution;
}

double Weight(int j, int sigma) { return std::exp(-double(j) * j / (2.0 * sigma * sigma)); }
// Sums far beyond the widths used here, where the weights have long vanished, so the expected
// values don't depend on where the filter cuts its kernel. For a width of 11 the sum is about
// 27.6.
double WeightSum(int sigma) {
  double s = 0;
  for (int j = -1000; j <= 1000; ++j) s += Weight(j, sigma);
  return s;
}

// A single value spreads as the Gaussian of its place's width; at the ends
// the line is mirrored without repeating its end value (-1 reads 1, n
// reads n - 1).
TEST(LightCurve, FilterSpreadsAValueAsTheGaussianOfItsPlaceMirroredAtTheEnds) {
  // Large enough that the tails still hold many counts and a tolerance of 1 is a strict test of
  // the shape.
  constexpr uint32_t kValue = 10000000;
  CSumBuf in(1000), out;
  in[500] = kValue;
  FilterDokotai(out, in, 300, 11);
  ASSERT_EQ(out.GetSize(), 1000);
  EXPECT_NEAR(out[500], kValue / WeightSum(11), 1.0);
  EXPECT_NEAR(out[511], kValue * Weight(11, 11) / WeightSum(11), 1.0);
  EXPECT_NEAR(out[489], kValue * Weight(11, 11) / WeightSum(11), 1.0);

  in.Zero();
  in[1] = kValue;
  FilterDokotai(out, in, 300, 11);
  // Position 0 meets the value twice at distance 1: directly at index 1 and mirrored at index -1,
  // hence the factor 2.
  EXPECT_NEAR(out[0], 2 * kValue * Weight(1, 11) / WeightSum(11), 1.0);
  in.Zero();
  in[999] = kValue;
  FilterDokotai(out, in, 300, 11);
  // Index 1000 reads 999 again, so the value counts once at distance 0 and once at distance 1.
  EXPECT_NEAR(out[999], kValue * (1 + Weight(1, 11)) / WeightSum(11), 1.0);
  // At 600 dpi the width doubles.
  in.Zero();
  in[500] = kValue;
  FilterDokotai(out, in, 600, 11);
  EXPECT_NEAR(out[500], kValue / WeightSum(22), 1.0);
  // A flat line stays flat (within the truncation).
  in.Fill(4000);
  FilterDokotai(out, in, 300, 11);
  for (int i = 0; i < out.GetSize(); ++i) ASSERT_NEAR(out[i], 4000, 1) << i;
}

TEST(LightCurve, AWidthOfZeroEndsTheSmoothingWithZeros) {
  CSumBuf in(50), out;
  // The input is not zero, so the zeros in the output can't be values passed through.
  in.Fill(4000);
  FilterDokotai(out, in, 300, 0);
  EXPECT_EQ(Vector(out), std::vector<uint32_t>(50, 0));
}

// Grey: front half, then the back half reversed; colour: each plane so,
// in plane order; with a width each half is resized first.
TEST(LightCurve, ListEntriesHoldEachPlanesFrontAndItsBackReversed) {
  // The last argument 0 leaves the halves at their own length: 1 2 3 stays and 4 5 6 becomes 6 5
  // 4.
  EXPECT_EQ(Vector(ArrangeForList(ValuesOf({1, 2, 3, 4, 5, 6}), 1, 0)),
            (std::vector<uint32_t>{1, 2, 3, 6, 5, 4}));
  EXPECT_EQ(Vector(ArrangeForList(ValuesOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), 3, 0)),
            (std::vector<uint32_t>{1, 2, 4, 3, 5, 6, 8, 7, 9, 10, 12, 11}));
  // Each half of two grows to four by repeating its values, and the back then reads from its end:
  // 30 30 40 40 becomes 40 40 30 30.
  EXPECT_EQ(Vector(ArrangeForList(ValuesOf({10, 20, 30, 40}), 1, 4)),
            (std::vector<uint32_t>{10, 10, 20, 20, 40, 40, 30, 30}));
}

TEST(LightCurve, RatiosScaleBy4096AndABackgroundOfZeroLeavesTheDocumentScaled) {
  // Half the background gives 2000 * 4096 / 4000 = 2048, and an equal one gives 4096. The last
  // ratio, 409600000, is kept whole here; the limit of 16 bits applies only in the files.
  EXPECT_EQ(Vector(DokotaiRatio(ValuesOf({2000, 3000, 5, 100000}), ValuesOf({4000, 3000, 0, 1}))),
            (std::vector<uint32_t>{2048, 4096, 5 * 4096, 100000u * 4096}));
}

// The entries' backs are reversed twice, once into the list and once into
// the files: the files hold each back in the order the scan gave it.
TEST(LightCurve, TheFilesBacksAreInScanOrder) {
  const CSumBuf measured = ValuesOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  CSumBuf front, back;
  SplitDokotaiSides(ArrangeForList(measured, 3, 0), 3, front, back);
  EXPECT_EQ(Vector(front), (std::vector<uint32_t>{1, 2, 5, 6, 9, 10}));
  EXPECT_EQ(Vector(back), (std::vector<uint32_t>{3, 4, 7, 8, 11, 12}));
  // The same two buffers are used again, so the split must also shrink them from six values to
  // two.
  SplitDokotaiSides(ArrangeForList(ValuesOf({1, 2, 3, 4}), 1, 0), 1, front, back);
  EXPECT_EQ(Vector(front), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(Vector(back), (std::vector<uint32_t>{3, 4}));
}

// One file entry as read back, every number widened to 32 bits. The order of the members matters,
// because ReadEntries fills them by position.
struct Entry {
  uint32_t side, samples, scale, perPlane, planeBytes, dataBytes, resolution, one, smoothed;
  uint32_t ledOnly, ledOff;
  std::vector<uint32_t> values;
};

// Expects a start of 12 bytes, with the stamp at 0 and the entry count at 8, then for each entry a
// header of 34 bytes and its 16-bit values. The bytes must hold at least that start.
std::vector<Entry> ReadEntries(const std::string& bytes, uint32_t* stamp) {
  std::vector<Entry> entries;
  *stamp = Le(bytes, 0, 4);
  const uint32_t count = Le(bytes, 8, 4);
  size_t at = 12;
  // The count comes from the file, so the loop also stops when no whole header is left.
  for (uint32_t i = 0; i < count && at + 34 <= bytes.size(); ++i) {
    Entry e{Le(bytes, at + 2, 2),  Le(bytes, at + 4, 2),  Le(bytes, at + 8, 4),
            Le(bytes, at + 12, 4), Le(bytes, at + 16, 4), Le(bytes, at + 20, 4),
            Le(bytes, at + 24, 2), Le(bytes, at + 26, 2), Le(bytes, at + 28, 4),
            Le(bytes, at + 32, 1), Le(bytes, at + 33, 1), {}};
    at += 34;
    // Two bytes per value, so dataBytes / 2 values; the loop itself moves the position on to the
    // next header.
    for (uint32_t k = 0; k < e.dataBytes / 2 && at + 2 <= bytes.size(); ++k, at += 2)
      e.values.push_back(Le(bytes, at, 2));
    entries.push_back(e);
  }
  // Bytes left over after the last counted entry fail here.
  EXPECT_EQ(at, bytes.size());
  return entries;
}

TEST(LightCurve, BothFilesHoldEachEntrysFrontThenBackWithTheirCounts) {
  const auto folder = FreshFolder("lca-files");
  // A file already under the name must be replaced by the new one.
  vxtest::WriteFile(folder / kDokotaiFileName, "an older file");
  CLCAInfoHeaderList documents, backgrounds;
  constexpr int kPixels = 40;  // per side
  tagLCAINFOHEADER grey;
  grey.samples = 1;
  grey.valuesPerPlane = kPixels;
  grey.resolution = 300;
  // The front reads half the background, the back three quarters but for
  // one pixel with no background and one far too bright.
  CSumBuf document(2 * kPixels), background(2 * kPixels);
  background.Fill(4000);
  // Over a background of 4000, 2000 gives 2048 and 3000 gives 3072.
  for (int i = 0; i < kPixels; ++i) document[i] = 2000, document[kPixels + i] = 3000;
  background[kPixels + 3] = 0;
  document[kPixels + 3] = 1;
  // 80000 / 4000 * 4096 = 81920, more than a 16-bit value can hold.
  document[kPixels + 7] = 80000;
  ASSERT_EQ(documents.Add(grey, ArrangeForList(document, 1, 0), nullptr), 1);
  ASSERT_EQ(backgrounds.Add(grey, ArrangeForList(background, 1, 0), nullptr), 1);
  tagLCAINFOHEADER colour = grey;
  colour.samples = 3;
  colour.ledOffCode = 1;
  CSumBuf doc3(6 * kPixels), bg3(6 * kPixels);
  bg3.Fill(4000);
  // Over 4000 each step of 1000 is worth 1024, so plane 0 has 1024 in front and 2048 behind, and
  // plane 2 has 5120 and 6144.
  for (int i = 0; i < 6 * kPixels; ++i) doc3[i] = 1000 * (1 + i / kPixels);  // 1000 .. 6000 by half plane
  ASSERT_EQ(documents.Add(colour, ArrangeForList(doc3, 3, 0), nullptr), 1);
  ASSERT_EQ(backgrounds.Add(colour, ArrangeForList(bg3, 3, 0), nullptr), 1);

  // Two list entries, each holding both sides, become four file entries.
  const auto path = WriteDokotaiFiles(documents, backgrounds, 2, folder, 0x12345678, 11);
  EXPECT_EQ(path, folder / kDokotaiFileName);
  size_t files = 0;
  for (const auto& f : std::filesystem::directory_iterator(folder)) (void)f, ++files;
  EXPECT_EQ(files, 2u) << "no temporary left";

  for (bool smoothed : {true, false}) {
    SCOPED_TRACE(smoothed);
    uint32_t stamp = 0;
    const std::vector<Entry> e =
        ReadEntries(vxtest::ReadFile(folder / (smoothed ? kDokotaiFileName : kDokotaiRawFileName)), &stamp);
    EXPECT_EQ(stamp, 0x12345678u);
    // Stops here on a wrong count, because the checks below index all four entries.
    ASSERT_EQ(e.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      // Fronts have side 0 and backs side 1, in turn.
      EXPECT_EQ(e[i].side, i % 2);
      EXPECT_EQ(e[i].samples, i < 2 ? 1u : 3u);
      EXPECT_EQ(e[i].scale, 4096u);
      EXPECT_EQ(e[i].perPlane, uint32_t(kPixels));
      EXPECT_EQ(e[i].planeBytes, uint32_t(2 * kPixels));
      EXPECT_EQ(e[i].dataBytes, e[i].samples * 2 * kPixels);
      EXPECT_EQ(e[i].resolution, 300u);
      EXPECT_EQ(e[i].one, 1u);
      EXPECT_EQ(e[i].smoothed, smoothed ? 1u : 0u);
      EXPECT_EQ(e[i].ledOff, i < 2 ? 0u : 1u);
    }
    // Checked for both files: the front is flat, so smoothing must not change it.
    EXPECT_EQ(e[0].values, std::vector<uint32_t>(kPixels, 2048));
    if (!smoothed) {
      std::vector<uint32_t> back(kPixels, 3072);
      back[3] = 4096;    // no background: the document scaled
      back[7] = 65535;   // 81920 does not fit
      EXPECT_EQ(e[1].values, back);
      // Colour: the front halves of the three planes, then their backs.
      for (int plane = 0; plane < 3; ++plane)
        for (int p = 0; p < kPixels; ++p) {
          ASSERT_EQ(e[2].values[size_t(plane * kPixels + p)], uint32_t(1024 * (1 + 2 * plane)));
          ASSERT_EQ(e[3].values[size_t(plane * kPixels + p)], uint32_t(1024 * (2 + 2 * plane)));
        }
    } else {
      // Each colour plane smoothed on its own: flat planes stay flat.
      for (int plane = 0; plane < 3; ++plane)
        EXPECT_NEAR(e[2].values[size_t(plane * kPixels + kPixels / 2)], 1024 * (1 + 2 * plane), 1);
      EXPECT_LT(e[1].values[7], 65535u);  // the bright pixel spread out
    }
  }
}

TEST(LightCurve, AFolderThatCannotTakeTheFilesFailsWithTheSystemsCode) {
  const auto folder = platform::FolderPath(platform::Folder::Temp) / "lca-missing";
  std::filesystem::remove_all(folder);
  CLCAInfoHeaderList documents, backgrounds;
  try {
    // With no entries to process, the missing folder is what makes the call fail.
    WriteDokotaiFiles(documents, backgrounds, 0, folder, 1, 11);
    ADD_FAILURE() << "no error";
  } catch (CCmdError* e) {
    CCmdErrorPtr owned(e);
    EXPECT_EQ(e->GetCode(), uint32_t(ENOENT));
  }
  // The failed call must not have created the folder itself.
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(LightCurve, PlateTextFilesHoldOneValuePerLine) {
  const auto folder = FreshFolder("lca-plate");
  const std::string name = PlateLogName(folder.string() + "/", 600, true, false, true);
  EXPECT_EQ(name, folder.string() + "/600_Color_B_Near.log");
  // All three flags are the opposite of those above, so the two names together show both words of
  // each.
  EXPECT_EQ(PlateLogName("T/", 300, false, true, false), "T/300_BW_W_Far.log");
  ASSERT_TRUE(SaveValuesText(ValuesOf({0, 4095, 0xFFFFFFFFu}), name));
  // The values are written as signed numbers, so 0xFFFFFFFF appears as -1.
  EXPECT_EQ(vxtest::ReadFile(name), "0\n4095\n-1\n");
  ASSERT_TRUE(SaveValuesText(ValuesOf({7}), name));
  // The second save replaces the longer text completely.
  EXPECT_EQ(vxtest::ReadFile(name), "7\n");
  // A folder that doesn't exist gives false, not an error thrown.
  EXPECT_FALSE(SaveValuesText(ValuesOf({7}), folder / "none" / "x.log"));
}

}  // namespace light_curve_test
