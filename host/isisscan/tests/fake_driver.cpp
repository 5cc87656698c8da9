// A small ISIS driver for isisscan's tests: the kit with a few tags and
// made-up sheets. VX_FAKE_SHEETS sets the sheets in the feeder (3), and
// VX_FAKE_JAM the page whose data end in a jam (none).
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/driverbase.h"
#include "kit/pixerr.h"

namespace {

// The batch scan test compares pages against its own copy of these numbers.
constexpr uint32_t kWidth = 75, kLength = 40;

struct PlainLong final : SDKTagLongC {
  explicit PlainLong(const TagRow& row) : SDKTagLongC(row) {}
};
// A tag with a fixed list of values and a default. The list is kept as a member because
// BuildChoices makes a new choice object from it at each call.
struct ListLong final : SDKTagLongC {
  ListLong(const TagRow& row, std::vector<LongItem> items, long def)
      : SDKTagLongC(row), items_(std::move(items)), def_(def) {}
  ChoicePtr BuildChoices() override { return std::make_unique<SDKChoiceListLongC>(items_, def_); }
  std::vector<LongItem> items_;
  long def_;
};
struct Resolution final : SDKTagRatC {
  explicit Resolution(const TagRow& row) : SDKTagRatC(row) {}
  ChoicePtr BuildChoices() override {
    return std::make_unique<SDKChoiceRangeC>(SDKRatC(50), SDKRatC(600), SDKRatC(1), SDKRatC(300));
  }
};
// The batch tests look for these texts word for word, so a changed wording breaks them.
struct PageSize final : SDKTagAsciiC {
  PageSize() : SDKTagAsciiC({"PageSize", 1294, true, false, 0, TagIndex::None}) {}
  ChoicePtr BuildChoices() override {
    return std::make_unique<SDKChoiceListAsciiC>(
        std::vector<std::string>{"Letter - 8.5 x 11 in", "A4 - 210 x 297 mm", "A5 - 148 x 210 mm"},
        "A4 - 210 x 297 mm");
  }
};
struct WindowLong final : SDKTagLongC {
  WindowLong() : SDKTagLongC({"Window", 1690, false, true, 0, TagIndex::None}) {}
  ChoicePtr BuildChoices() override { return std::make_unique<SDKChoiceRangeC>(-1, 1, 1, 1); }
};

// An unset or empty variable gives the fallback; text that is no number gives 0, as atoi does.
// Nothing is cached, so a change takes effect at the next call.
int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

// A batch start resets the counters, a page start takes the next side, the forward tags describe
// it, and the data calls hand out bands of rows until one throws the end code. The counters fed_,
// page_ and row_ carry the state between these calls.
class FakeDriver final : public SDKDriverBaseC {
 public:
  PlainLong width{{"ImageWidth", 256, false, true, 0, TagIndex::None}};
  PlainLong length{{"ImageLength", 257, false, true, 0, TagIndex::None}};
  ListLong bits{{"BitsPerSample", 258, true, true, 0, TagIndex::None}, {{1, "1"}, {8, "8"}}, 1};
  ListLong samples{{"SamplesPerPixel", 277, true, true, 0, TagIndex::None}, {{1, "1"}, {3, "3"}}, 1};
  PlainLong photometric{{"PhotometricInterpretation", 262, false, true, 0, TagIndex::None}};
  PlainLong compression{{"Compression", 259, false, true, 0, TagIndex::None}};
  Resolution x{{"XResolution", 282, true, true, 0, TagIndex::None}};
  Resolution y{{"YResolution", 283, true, true, 0, TagIndex::None}};
  PageSize pageSize;
  ListLong scanType{{"ScanType", 1300, true, true, 0, TagIndex::None}, {{3, "Simplex"}, {4, "Duplex"}}, 3};
  WindowLong window;
  // Owns further tags that are declared by number or name and that no method here reads.
  std::vector<std::unique_ptr<SDKTagBaseC>> others;

  FakeDriver() {
    for (uint16_t n : {286, 287, 1281, 1282})
      others.push_back(std::make_unique<PlainLong>(TagRow{"Std", n, false, true, 0, TagIndex::None}));
    for (const char* name : {"Mode", "Units", "XPositionInch", "YPositionInch", "ImageWidthInch",
                             "ImageLengthInch", "BrightnessAuto", "BrightnessManual",
                             "ContrastAuto", "ContrastManual"})
      others.push_back(std::make_unique<PlainLong>(TagRow{name, 0, false, true, 0, TagIndex::None}));
  }

  bool ScanDuplex() override { return scanType.GetLong(0) == 4; }
  int ScanPageLoaded(long) override { return EnvInt("VX_FAKE_SHEETS", 3) > 0 ? 1 : 0; }
  int ScanBatchStart() override {
    fed_ = 0;
    page_ = 0;
    return 0;
  }
  int ScanPageStart() override {
    // A negative window index is the back of the sheet already fed, so only a front takes a new
    // one. Without this a duplex scan would use up two sheets per pair of pages.
    if (m_nWindowIndex >= 0) {
      // Tested before the count goes up: with three sheets the fourth front page throws, and
      // neither counter moves.
      if (fed_ >= EnvInt("VX_FAKE_SHEETS", 3)) throw int{PIX_ERR_NOPAGE};
      ++fed_;
    }
    // Counts sides, not sheets: in duplex, page 3 is the front of sheet 2.
    ++page_;
    row_ = 0;
    return 0;
  }
  int ScanForwardTags() override {
    const long b = bits.GetLong(0), s = samples.GetLong(0);
    Put(256, kWidth);
    Put(257, kLength);
    Put(258, b);
    Put(277, s);
    // TIFF's codes: 2 is RGB, 0 means that zero is white, 1 that zero is black. Colour is tested
    // first, whatever the depth.
    Put(262, s == 3 ? 2 : (b == 1 ? 0 : 1));
    Put(259, 1);
    return 0;
  }
  int ScanReadDataNext(SDKMsgPtr& message, long) override {
    if (row_ >= kLength) throw int{PIX_ERR_ENDZONE};
    // Bands start at rows 0, 8, 16 and 24, and 24 is the first at or past half of 40, so three
    // bands arrive before the jam. The default 0 matches no page, since pages count from 1.
    if (page_ == EnvInt("VX_FAKE_JAM", 0) && row_ >= kLength / 2) throw int{-4426};
    const long b = bits.GetLong(0), s = samples.GetLong(0);
    // Bits rounded up to whole bytes: 10 for bilevel, 75 for grey, 225 for colour.
    const uint32_t bpl = static_cast<uint32_t>((kWidth * b * s + 7) / 8);
    // Must divide kLength: 40 rows make five full bands, while an uneven length would send rows
    // past the page's end.
    constexpr uint32_t kRows = 8;
    auto data = std::make_unique<SDKMsgDataC>(bpl * kRows);
    for (uint32_t r = 0; r < kRows; ++r)
      for (uint32_t i = 0; i < bpl; ++i)
        data->Data()[r * bpl + i] = PageByte(fed_, m_nWindowIndex < 0, row_ + r, i, b == 1);
    row_ += kRows;
    message = std::move(data);
    return 0;
  }

 private:
  void Put(uint16_t tag, long value) {
    PageQueue()->Put(std::make_unique<SDKMsgTagLongC>(tag, value));
  }
  // The same formula as in the batch scan test, which works out the expected bytes with its own
  // copy; change both or neither.
  static uint8_t PageByte(int sheet, bool back, uint32_t row, uint32_t i, bool bilevel) {
    if (bilevel) return static_cast<uint8_t>(((row / 4 + i + sheet) & 1) ? 0xF0 : 0x0F);
    return static_cast<uint8_t>(row * 3 + i + sheet * 10 + (back ? 5 : 0));
  }
  int fed_ = 0;
  int page_ = 0;
  uint32_t row_ = 0;
};

}  // namespace

SDKDriverBaseC* CreateDriver() { return new FakeDriver; }
