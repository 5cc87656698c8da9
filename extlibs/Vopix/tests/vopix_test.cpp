// The staged module Vopix.so: punch holes near a page's edges are painted
// over with the paper around them in every form of page, found in the page
// or in a 1-bit reference at a lower resolution (confirmed by the other
// side's); content that is not a hole stays; bad records are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "extlibs/vopix.h"
#include "platform/module.h"
#include "vopix_test_paths.h"

namespace {

constexpr double kMmPerInch = 25.4;
constexpr uint8_t kPaper[3] = {236, 232, 226};
constexpr uint8_t kHole[3] = {12, 12, 12};
constexpr uint8_t kInk[3] = {25, 25, 25};

struct Library {
  Library() {
    std::string error;
    module = platform::Module::LoadPath(VOPIX_MODULE_PATH, &error);
    if (!module) ADD_FAILURE() << error;
    if (module) {
      one = module->Function<ImgDeleteHole1Fn>("ImgDeleteHole1");
      two = module->Function<ImgDeleteHole2Fn>("ImgDeleteHole2");
    }
  }
  std::unique_ptr<platform::Module> module;
  ImgDeleteHole1Fn one = nullptr;
  ImgDeleteHole2Fn two = nullptr;
};

enum class Form { kBilevel, kGrey, kColourPixels, kColourPlanes };

// A page in one of the record's forms, drawn in colours.
class Page {
 public:
  Page(Form form, double widthMm, double heightMm, int dpi) : form_(form), dpi_(dpi) {
    width_ = int(std::lround(widthMm * dpi / kMmPerInch));
    height_ = int(std::lround(heightMm * dpi / kMmPerInch));
    const int pixelBytes = form == Form::kColourPixels ? 3 : 1;
    plane_ = form == Form::kBilevel ? (width_ + 7) / 8 + 3 : width_ * pixelBytes + 5;
    line_ = form == Form::kColourPlanes ? 3 * plane_ : plane_;
    data_.assign(size_t(line_) * size_t(height_), 0);
    Rect(0, 0, widthMm, heightMm, kPaper);
  }

  VopixImage Record() {
    VopixImage r{};
    r.data = data_.data();
    r.width = width_;
    r.height = height_;
    r.lineBytes = line_;
    r.size = uint32_t(data_.size());
    r.resolution = dpi_;
    r.bitsPerPixel = form_ == Form::kBilevel ? 1 : form_ == Form::kGrey ? 8 : 24;
    r.planes = form_ == Form::kColourPlanes ? 1 : 0;
    return r;
  }

  int Px(double mm) const { return int(std::lround(mm * dpi_ / kMmPerInch)); }

  void Set(int x, int y, const uint8_t c[3]) {
    uint8_t* row = data_.data() + size_t(y) * size_t(line_);
    switch (form_) {
      case Form::kBilevel:
        if ((77 * c[0] + 150 * c[1] + 29 * c[2]) >> 8 < 128)
          row[x / 8] |= uint8_t(0x80 >> (x % 8));
        else
          row[x / 8] &= uint8_t(~(0x80 >> (x % 8)));
        break;
      case Form::kGrey: row[x] = uint8_t((77 * c[0] + 150 * c[1] + 29 * c[2]) >> 8); break;
      case Form::kColourPixels: std::memcpy(row + 3 * x, c, 3); break;
      case Form::kColourPlanes:
        for (int k = 0; k < 3; ++k) row[k * plane_ + x] = c[k];
        break;
    }
  }
  // Luminance 0..255 (1-bit: 0 set, 255 clear).
  int Level(int x, int y) const {
    const uint8_t* row = data_.data() + size_t(y) * size_t(line_);
    switch (form_) {
      case Form::kBilevel: return (row[x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
      case Form::kGrey: return row[x];
      case Form::kColourPixels: return (77 * row[3 * x] + 150 * row[3 * x + 1] + 29 * row[3 * x + 2]) >> 8;
      case Form::kColourPlanes: return (77 * row[x] + 150 * row[plane_ + x] + 29 * row[2 * plane_ + x]) >> 8;
    }
    return 0;
  }

  void Rect(double x, double y, double w, double h, const uint8_t c[3]) {
    for (int py = Px(y); py < std::min(Px(y + h), height_); ++py)
      for (int px = Px(x); px < std::min(Px(x + w), width_); ++px) Set(px, py, c);
  }
  void Disc(double cx, double cy, double diameter, const uint8_t c[3]) {
    const double r = diameter / 2 * dpi_ / kMmPerInch;
    const double x0 = cx * dpi_ / kMmPerInch, y0 = cy * dpi_ / kMmPerInch;
    for (int y = int(y0 - r) - 1; y <= int(y0 + r) + 1; ++y)
      for (int x = int(x0 - r) - 1; x <= int(x0 + r) + 1; ++x)
        if (x >= 0 && y >= 0 && x < width_ && y < height_ && std::hypot(x + 0.5 - x0, y + 0.5 - y0) <= r)
          Set(x, y, c);
  }
  // Pixels of the square around (cx, cy) darker than mid grey.
  int DarkAround(double cx, double cy, double sideMm) const {
    int dark = 0;
    for (int y = std::max(Px(cy - sideMm / 2), 0); y < std::min(Px(cy + sideMm / 2), height_); ++y)
      for (int x = std::max(Px(cx - sideMm / 2), 0); x < std::min(Px(cx + sideMm / 2), width_); ++x)
        if (Level(x, y) < 128) ++dark;
    return dark;
  }
  int Width() const { return width_; }

 private:
  Form form_;
  int dpi_, width_ = 0, height_ = 0, plane_ = 0, line_ = 0;
  std::vector<uint8_t> data_;
};

// A page as the paper path shows a punched sheet: two holes 80 mm apart,
// 12 mm from the left edge, and content that is no hole: text, a square
// of a hole's size near the edge, a disc of a hole's size far from the
// edges and a large dark disc.
struct Holes {
  double x = 12, y1 = 108.5, y2 = 188.5, diameter = 6;
};

void DrawSheet(Page& page, const Holes& holes) {
  page.Rect(30, 20, 120, 3, kInk);
  page.Rect(30, 30, 100, 3, kInk);
  page.Rect(9, 240, 6, 6, kInk);     // a printed square near the edge
  page.Disc(90, 150, 6, kInk);       // a dot in the middle
  page.Disc(12, 40, 20, kInk);       // too large for a hole
  page.Disc(holes.x, holes.y1, holes.diameter, kHole);
  page.Disc(holes.x, holes.y2, holes.diameter, kHole);
}

void ExpectHolesFilledAndContentKept(const Page& page, const Holes& holes, const std::string& what) {
  EXPECT_EQ(page.DarkAround(holes.x, holes.y1, holes.diameter + 2), 0) << what << ": upper hole";
  EXPECT_EQ(page.DarkAround(holes.x, holes.y2, holes.diameter + 2), 0) << what << ": lower hole";
  EXPECT_GT(page.DarkAround(12, 243, 5), 0) << what << ": the printed square";
  EXPECT_GT(page.DarkAround(90, 150, 5), 0) << what << ": the dot in the middle";
  EXPECT_GT(page.DarkAround(12, 40, 10), 0) << what << ": the large disc";
  EXPECT_GT(page.DarkAround(60, 21.5, 2), 0) << what << ": text";
}

TEST(Vopix, HolesInThePageArePaintedWithThePaperInEveryForm) {
  Library lib;
  ASSERT_TRUE(lib.one);
  struct Case {
    const char* name;
    Form form;
    int dpi;
  };
  const Case cases[] = {{"grey 300", Form::kGrey, 300},
                        {"colour pixels 200", Form::kColourPixels, 200},
                        {"colour planes 150", Form::kColourPlanes, 150},
                        {"bilevel 300", Form::kBilevel, 300}};
  const Holes holes;
  for (const Case& c : cases) {
    Page page(c.form, 210, 297, c.dpi);
    DrawSheet(page, holes);
    VopixImage record = page.Record();
    const VopixOptions1 options{sizeof(VopixOptions1), 128, 0};
    EXPECT_EQ(lib.one(&record, nullptr, &options), 2) << c.name;
    ExpectHolesFilledAndContentKept(page, holes, c.name);
  }
}

// The paper's own colour goes into the hole, not white.
TEST(Vopix, TheHoleTakesThePapersColour) {
  Library lib;
  ASSERT_TRUE(lib.one);
  Page page(Form::kColourPixels, 100, 150, 200);
  page.Disc(12, 40, 6, kHole);
  VopixImage record = page.Record();
  const VopixOptions1 options{sizeof(VopixOptions1), 0, 0};
  ASSERT_EQ(lib.one(&record, nullptr, &options), 1);
  const int x = page.Px(12), y = page.Px(40);
  const uint8_t* at = record.data + size_t(y) * size_t(record.lineBytes) + size_t(x) * 3;
  EXPECT_EQ(std::vector<int>(at, at + 3), std::vector<int>(kPaper, kPaper + 3));
}

// A hole of 11 mm is taken only by the extended search.
TEST(Vopix, TheExtendedSearchTakesLargerHoles) {
  Library lib;
  ASSERT_TRUE(lib.one);
  for (int extended : {0, 1}) {
    Page page(Form::kGrey, 210, 297, 200);
    page.Disc(14, 100, 11, kHole);
    VopixImage record = page.Record();
    const VopixOptions1 options{sizeof(VopixOptions1), 128, extended};
    EXPECT_EQ(lib.one(&record, nullptr, &options), extended) << extended;
    EXPECT_EQ(page.DarkAround(14, 100, 13) == 0, extended == 1) << extended;
  }
}

// The holes found in a 100 dpi 1-bit reference are painted in the 300 dpi
// page; with the back's reference, a hole must show there too (mirrored
// across, as the back is read from behind).
TEST(Vopix, HolesFoundInAReferenceArePaintedInThePage) {
  Library lib;
  ASSERT_TRUE(lib.two);
  const Holes holes;
  Page reference(Form::kBilevel, 210, 297, 100);
  DrawSheet(reference, holes);
  Page backWithHoles(Form::kBilevel, 210, 297, 100);
  backWithHoles.Disc(210 - holes.x, holes.y1, holes.diameter, kHole);
  backWithHoles.Disc(210 - holes.x, holes.y2, holes.diameter, kHole);
  Page backWithout(Form::kBilevel, 210, 297, 100);
  struct Case {
    const char* name;
    Page* second;
    int filled;
  };
  const Case cases[] = {{"reference alone", nullptr, 2},
                        {"confirmed by the back", &backWithHoles, 2},
                        {"not on the back", &backWithout, 0}};
  for (const Case& c : cases) {
    Page page(Form::kGrey, 210, 297, 300);
    DrawSheet(page, holes);
    VopixImage record = page.Record();
    VopixImage ref = reference.Record();
    VopixImage second{};
    VopixOptions2 options{};
    options.size = sizeof options;
    if (c.second) {
      second = c.second->Record();
      options.hasSecond = 1;
      options.second = &second;
    }
    EXPECT_EQ(lib.two(&record, nullptr, &ref, &options), c.filled) << c.name;
    EXPECT_EQ(page.DarkAround(holes.x, holes.y1, holes.diameter + 2) == 0, c.filled == 2) << c.name;
    EXPECT_GT(page.DarkAround(90, 150, 5), 0) << c.name;
  }
}

TEST(Vopix, BadRecordsAndOptionsAreRefused) {
  Library lib;
  ASSERT_TRUE(lib.one && lib.two);
  Page page(Form::kGrey, 50, 50, 100);
  const VopixOptions1 options{sizeof(VopixOptions1), 128, 0};
  struct Case {
    const char* name;
    void (*spoil)(VopixImage&);
  };
  const Case cases[] = {
      {"no pixels", [](VopixImage& r) { r.data = nullptr; }},
      {"no width", [](VopixImage& r) { r.width = 0; }},
      {"lines shorter than the width", [](VopixImage& r) { r.lineBytes = r.width - 1; }},
      {"a size short of the lines", [](VopixImage& r) { r.size -= 1; }},
      {"16 bits", [](VopixImage& r) { r.bitsPerPixel = 16; }},
      {"no resolution", [](VopixImage& r) { r.resolution = 0; }},
      {"planes not three rows", [](VopixImage& r) {
         r.bitsPerPixel = 24;
         r.planes = 1;
       }},
  };
  for (const Case& c : cases) {
    VopixImage record = page.Record();
    c.spoil(record);
    EXPECT_EQ(lib.one(&record, nullptr, &options), kVopixBadArgument) << c.name;
  }
  VopixImage record = page.Record();
  EXPECT_EQ(lib.one(nullptr, nullptr, &options), kVopixBadArgument);
  EXPECT_EQ(lib.one(&record, nullptr, nullptr), kVopixBadArgument);
  const VopixOptions1 shortOptions{sizeof(VopixOptions1) - 4, 128, 0};
  EXPECT_EQ(lib.one(&record, nullptr, &shortOptions), kVopixBadArgument);
  // The reference must be 1-bit; a second reference must be given when asked.
  VopixOptions2 two{};
  two.size = sizeof two;
  VopixImage grey = page.Record();
  EXPECT_EQ(lib.two(&record, nullptr, &grey, &two), kVopixBadArgument);
  Page bilevel(Form::kBilevel, 50, 50, 100);
  VopixImage ref = bilevel.Record();
  two.hasSecond = 1;
  EXPECT_EQ(lib.two(&record, nullptr, &ref, &two), kVopixBadArgument);
  two.hasSecond = 0;
  EXPECT_EQ(lib.two(&record, nullptr, &ref, &two), 0);
}

}  // namespace
