// Gamma table files as the user writes them: the size line, the entries,
// the line bound and the files that are refused.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../model/tests/model_test_support.h"
#include "core/GammaFile.h"
#include "kit/choice.h"
#include "kit/tag.h"
#include "test_support.h"

namespace {

// A table tag and a size tag whose one choice is 256, as the driver's.
class TableTag final : public SDKTagLongC {
 public:
  TableTag() : SDKTagLongC(TagRow{"Table", 0, false, false, 0, TagIndex::None}) {}
};

class SizeTag final : public SDKTagLongC {
 public:
  SizeTag() : SDKTagLongC(TagRow{"Size", 0, false, false, 0, TagIndex::None}) {}
  ChoicePtr BuildChoices() override { return std::make_unique<SDKChoiceOneLongC>(256); }
};

using modeltest::Thrown;

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Two ignored lines, the size and `count` entries of `first`, first+1, ...
std::string GammaText(const std::string& size, int count, long first = 0) {
  std::vector<std::string> lines = {"Gamma table", "made by hand", size};
  for (int i = 0; i < count; ++i) lines.push_back(std::to_string(first + i));
  return Lines(lines);
}

class GammaFileTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    const std::filesystem::path file = dir_.path() / name;
    vxtest::WriteFile(file, text);
    return file.string();
  }
  vxtest::ScratchDir dir_;
  TableTag table_;
  SizeTag size_;
};

TEST_F(GammaFileTest, AFileOf256EntriesFillsTheTableAndItsSize) {
  const std::string file = Write("up.pxg", GammaText("256", 256, 10));
  ASSERT_EQ(Thrown([&] { ReadGammaFile(file.c_str(), table_, &size_); }), 0);
  EXPECT_EQ(size_.GetLong(0), 256);
  ASSERT_EQ(table_.GetCount(), 256);
  EXPECT_EQ(table_.GetLong(0), 10);
  EXPECT_EQ(table_.GetLong(255), 265);
}

TEST_F(GammaFileTest, EntriesAreUnsigned16BitWhateverTheirDigits) {
  std::vector<std::string> lines = {"", "", "256 entries follow"};
  for (int i = 0; i < 256; ++i) lines.push_back("7");
  lines[3] = "70000";                // 70000 mod 65536
  lines[4] = "12 and a comment";     // digits at the start only
  lines[5] = "18446744073709617152"; // 2^64 + 65536 + 0: past every integer
  const std::string file = Write("wide.pxg", Lines(lines));
  ASSERT_EQ(Thrown([&] { ReadGammaFile(file.c_str(), table_, &size_); }), 0);
  EXPECT_EQ(table_.GetLong(0), 4464);
  EXPECT_EQ(table_.GetLong(1), 12);
  EXPECT_EQ(table_.GetLong(2), 0);
  EXPECT_EQ(table_.GetLong(3), 7);
}

TEST_F(GammaFileTest, ALongLineIsCutAndItsRestReadAsTheNextLine) {
  // Line 2 holds 81 characters, a dropped byte and then "256" and its CR
  // LF: the cut line's rest is line 3.
  std::string text = "title\r\n" + std::string(81, 'x') + "-256\r\n";
  for (int i = 0; i < 256; ++i) text += "1\r\n";
  const std::string file = Write("long.pxg", text);
  ASSERT_EQ(Thrown([&] { ReadGammaFile(file.c_str(), table_, &size_); }), 0);
  EXPECT_EQ(table_.GetCount(), 256);
}

TEST_F(GammaFileTest, BadFilesAreRefusedWithTheirCodes) {
  struct Case {
    const char* name;
    std::string text;
    int code;
  } cases[] = {
      {"size255.pxg", GammaText("255", 255), -4501},     // not a choice of the size tag
      {"nosize.pxg", GammaText("", 256), -4501},         // no digits: size 0
      {"short.pxg", GammaText("256", 100), -4501},       // the file ends among the entries
      {"text.pxg", GammaText("256", 0) + "x\r\n", -4501},
      {"huge.pxg", GammaText("4294967552", 256), -4501}, // 2^32 + 256 is not 256
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Write(c.name, c.text);
    EXPECT_EQ(Thrown([&] { ReadGammaFile(file.c_str(), table_, &size_); }), c.code);
  }
  // A file that is not there, a folder, a named pipe and no name at all.
  const std::string fifo = (dir_.path() / "pipe.pxg").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {(dir_.path() / "missing.pxg").string(), dir_.path().string(), fifo})
    EXPECT_EQ(Thrown([&] { ReadGammaFile(path.c_str(), table_, &size_); }), -4515) << path;
  EXPECT_EQ(Thrown([&] { ReadGammaFile(nullptr, table_, &size_); }), -4515);
}

TEST_F(GammaFileTest, WithoutASizeTagTheTableStillHasABound) {
  const std::string file = Write("nosizetag.pxg", GammaText("3", 3, 5));
  ASSERT_EQ(Thrown([&] { ReadGammaFile(file.c_str(), table_, nullptr); }), 0);
  EXPECT_EQ(table_.GetCount(), 3);
  const std::string big = Write("big.pxg", GammaText("65537", 1));
  EXPECT_EQ(Thrown([&] { ReadGammaFile(big.c_str(), table_, nullptr); }), -4501);
}

TEST(GammaFileNumbers, TheLeadingDigitsMakeTheNumber) {
  struct Case {
    const char* text;
    uint32_t value;
    size_t digits;
    bool wrapped;
  } cases[] = {{"256\r", 256, 3, false},       {"", 0, 0, false},
               {" 12", 0, 0, false},            {"-5", 0, 0, false},
               {"007x", 7, 3, false},           {"4294967295", 4294967295u, 10, false},
               {"4294967296", 0, 10, true},     {"000000000000256", 256, 15, false}};
  for (const Case& c : cases) {
    const gammafile::LeadingNumber n = gammafile::ParseLeadingNumber(c.text);
    EXPECT_EQ(n.value, c.value) << c.text;
    EXPECT_EQ(n.digits, c.digits) << c.text;
    EXPECT_EQ(n.wrapped, c.wrapped) << c.text;
  }
}

}  // namespace

// Dither pattern files: a pattern tag, and width and height tags whose
// choices are the sides a pattern may have.
class SideTag final : public SDKTagLongC {
 public:
  explicit SideTag(std::vector<long> sides)
      : SDKTagLongC(TagRow{"Side", 0, false, false, 0, TagIndex::None}), sides_(std::move(sides)) {}
  ChoicePtr BuildChoices() override { return std::make_unique<SDKChoiceListLongC>(sides_, sides_.front()); }

 private:
  std::vector<long> sides_;
};

// Two ignored lines, the size line and the rows.
std::string DitherText(const std::string& size, const std::vector<std::string>& rows) {
  std::vector<std::string> lines = {"Dither pattern", "made by hand", size};
  lines.insert(lines.end(), rows.begin(), rows.end());
  return Lines(lines);
}

std::vector<long> PatternValues(SDKTagBaseC& tag) {
  std::vector<long> values;
  for (int i = 0; i < tag.GetCount(); ++i) values.push_back(tag.GetLong(i));
  return values;
}

class DitherFileTest : public GammaFileTest {
 protected:
  TableTag pattern_;
  SideTag width_{{2, 4, 8, 16, 64}};
  SideTag height_{{2, 4, 8, 16, 64}};
};

TEST_F(DitherFileTest, AFourByFourFileGivesSixteenValuesRowAfterRow) {
  const std::string file = Write("four.pxh", DitherText("4 4", {"0 8 2 10 ", "12 4 14 6 ", "3 11 1 9 ", "15 7 13 5 "}));
  ASSERT_EQ(Thrown([&] { ReadDitherFile(file.c_str(), pattern_, &height_, &width_); }), 0);
  EXPECT_EQ(width_.GetLong(0), 4);
  EXPECT_EQ(height_.GetLong(0), 4);
  EXPECT_EQ(PatternValues(pattern_), (std::vector<long>{0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5}));
}

TEST_F(DitherFileTest, ValuesAreTakenAfterOneSeparatorEachAndAreUnsigned16Bit) {
  // Any one character separates; a row that ends early gives zeros, and
  // a value of 17 bits keeps its low 16.
  const std::string file = Write(
      "wide.pxh", DitherText("4x2", {"1,70000;3,4,", "9"}));
  ASSERT_EQ(Thrown([&] { ReadDitherFile(file.c_str(), pattern_, &height_, &width_); }), 0);
  EXPECT_EQ(width_.GetLong(0), 4);
  EXPECT_EQ(height_.GetLong(0), 2);
  EXPECT_EQ(PatternValues(pattern_), (std::vector<long>{1, 4464, 3, 4, 9, 0, 0, 0}));
}

TEST_F(DitherFileTest, OneSizeTagAsksForASquarePattern) {
  const std::string square = Write("square.pxh", DitherText("2 2", {"1 2 ", "3 4 "}));
  ASSERT_EQ(Thrown([&] { ReadDitherFile(square.c_str(), pattern_, nullptr, &width_); }), 0);
  EXPECT_EQ(width_.GetLong(0), 2);
  EXPECT_EQ(PatternValues(pattern_), (std::vector<long>{1, 2, 3, 4}));
  const std::string eight = Write("eight.pxh", DitherText("8 8", std::vector<std::string>(8, "1 1 1 1 1 1 1 1 ")));
  ASSERT_EQ(Thrown([&] { ReadDitherFile(eight.c_str(), pattern_, &height_, nullptr); }), 0);
  EXPECT_EQ(height_.GetLong(0), 8);
  EXPECT_EQ(pattern_.GetCount(), 64);
  ASSERT_EQ(Thrown([&] { ReadDitherFile(square.c_str(), pattern_, &height_, nullptr); }), 0);
  const std::string wide = Write("wide.pxh", DitherText("4 2", {"1 2 3 4 ", "5 6 7 8 "}));
  EXPECT_EQ(Thrown([&] { ReadDitherFile(wide.c_str(), pattern_, nullptr, &width_); }), -4501);
  EXPECT_EQ(Thrown([&] { ReadDitherFile(wide.c_str(), pattern_, nullptr, nullptr); }), -4501);
  EXPECT_EQ(PatternValues(pattern_), (std::vector<long>{1, 2, 3, 4})) << "a refused file changes no value";
}

TEST_F(DitherFileTest, BadFilesAreRefusedAndLeaveThePattern) {
  const std::string good = Write("good.pxh", DitherText("2 2", {"5 6 ", "7 8 "}));
  ASSERT_EQ(Thrown([&] { ReadDitherFile(good.c_str(), pattern_, &height_, &width_); }), 0);
  struct Case {
    const char* name;
    std::string text;
    int code;
  } cases[] = {
      {"width3.pxh", DitherText("3 4", {}), -4501},          // not a choice of the width tag
      {"height3.pxh", DitherText("4 3", {}), -4501},         // nor of the height tag
      {"nosize.pxh", DitherText("", {}), -4501},             // no digits: 0 by 0
      {"big.pxh", DitherText("64 64", {}), -4501},           // more values than the store holds
      {"huge.pxh", DitherText("4294967300 4", {}), -4501},   // 2^32 + 4 is not 4
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Write(c.name, c.text);
    EXPECT_EQ(Thrown([&] { ReadDitherFile(file.c_str(), pattern_, &height_, &width_); }), c.code);
    EXPECT_EQ(PatternValues(pattern_), (std::vector<long>{5, 6, 7, 8}));
    EXPECT_EQ(height_.GetLong(0), 2);
  }
  EXPECT_EQ(Thrown([&] { ReadDitherFile(dir_.path().string().c_str(), pattern_, &height_, &width_); }), -4515);
  EXPECT_EQ(Thrown([&] { ReadDitherFile(nullptr, pattern_, &height_, &width_); }), -4515);
}
