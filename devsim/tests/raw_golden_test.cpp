// The raw lines the device delivers, pinned byte for byte: a hash of every
// page of a few representative scans (colour and grey, 8 and 12 bits, 300
// and 600 dpi across, a resolution down of its own, one side, the back
// alone and both sides, a window cut out of the sensor and the paper, a
// frame that starts before the paper, generated sheets and fed image
// files, the references, weak and dead lamps, the host's own adjust data).
// The reading head may be reorganised in any way; what it delivers may not
// change by a single byte, so every value here was taken from the device
// as it rendered line by line, and stays.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <optional>

#include "device_support.h"
#include "test_support.h"

using namespace devtest;
using devsim::Direction;
using devsim::Fault;
using devsim::Status;

namespace raw_golden_test {

constexpr uint32_t kWholeSensor = 11232;

uint64_t Fnv1a(uint64_t h, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}
constexpr uint64_t kFnvBasis = 0xCBF29CE484222325ull;

// Reads one page in chunks of `chunk` bytes (which cut lines anywhere);
// its bytes, or nothing when the page did not end with the residue.
std::optional<Bytes> ReadPage(devsim::Device& d, uint32_t chunk) {
  Bytes page;
  for (;;) {
    Bytes data(chunk, 0xA5);
    const devsim::Result r = Exec(d, Read10(0x00, 0, chunk), Direction::FromDevice, &data);
    page.insert(page.end(), data.begin(), data.begin() + r.transferred);
    if (r.status == Status::Good) continue;
    if (r.status != Status::CheckCondition) return std::nullopt;
    const Bytes sense = RequestSense(d);
    if (sense[2] != 0x60) return std::nullopt;  // not the page's end
    return page;
  }
}

bool WritePng(const std::filesystem::path& file, uint32_t width, uint32_t height,
              const Bytes& rgb, uint32_t dpi) {
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  const auto perMetre = static_cast<png_uint_32>(dpi / 0.0254 + 0.5);
  png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y) png_write_row(png, rgb.data() + size_t(y) * width * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

// A folder of two image files, one sheet: a colour PNG of 200 dpi in
// front (not the sensor's resolution, so it is resampled) and a grey PNM
// of 300 dpi behind, both with detail in every pixel.
std::string ImageFolder(const std::filesystem::path& dir) {
  constexpr uint32_t kW = 900, kH = 1300;
  Bytes rgb(size_t(kW) * kH * 3);
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x)
      for (uint32_t c = 0; c < 3; ++c)
        rgb[(size_t(y) * kW + x) * 3 + c] = uint8_t((x * (c + 1) + y * (3 - c) + (x ^ y) * c) & 0xFF);
  EXPECT_TRUE(WritePng(dir / "a.png", kW, kH, rgb, 200));
  constexpr uint32_t kBw = 1350, kBh = 1950;
  std::string pnm = "P5\n" + std::to_string(kBw) + " " + std::to_string(kBh) + "\n255\n";
  for (uint32_t y = 0; y < kBh; ++y)
    for (uint32_t x = 0; x < kBw; ++x) pnm.push_back(char(((x / 9) * 37 + (y / 7) * 11 + x * y) & 0xFF));
  vxtest::WriteFile(dir / "a-back.pnm", pnm);
  return dir.string();
}

struct Case {
  const char* name;
  std::string feeder;  // "files": the image folder
  Window window;       // the id is set per window
  std::vector<uint8_t> list;
  uint32_t chunk;
  int pages;
  std::vector<uint64_t> hashes;  // one per page
};

// The host's own adjust data (gains, offsets, LED powers of both sides),
// as its light adjustment leaves them.
const Bytes kHostAdjust{14, 0, 9, 0, 0x02, 0xB0, 0x02, 0x9A, 0x02, 0xD4, 0x02, 0xA8, 0x02, 0x90,
                        0x02, 0xC0, 17, 0, 8, 0, 0x02, 0xB8, 0x02, 0x94, 0x02, 0xCE, 0x02, 0xB0,
                        0x02, 0x88, 0x02, 0xC8};

enum class Setup { Factory, HostAdjust, LampFaults };

struct GoldenCase : Case {
  Setup setup = Setup::Factory;
};

// Runs a case's scan; the hash of each page.
std::vector<uint64_t> RunCase(const GoldenCase& c, const std::string& folder) {
  auto d = OpenDevice(std::string("golden-") + c.name);
  if (!d) return {};
  d->SetFeederSource(c.feeder == "files" ? folder : c.feeder);
  if (c.setup == Setup::HostAdjust || c.setup == Setup::LampFaults) {
    Bytes block = kHostAdjust;
    EXPECT_EQ(Exec(*d, {0xE1, 0, 0, 0, 0, 0, 0, 0, uint8_t(block.size()), 0}, Direction::ToDevice,
                   &block)
                  .status,
              Status::Good);
  }
  if (c.setup == Setup::LampFaults) {
    d->InjectFault(Fault::WeakLed, {0, 1, 0.3});
    d->InjectFault(Fault::DeadChannel, {1, 2, 0});
  }
  // Both windows alike: a one-sided list scans its own, an adjustment
  // frame the front's.
  for (uint8_t id : {0, 1}) {
    Window w = c.window;
    w.id = id;
    EXPECT_EQ(SetWindow(*d, w).status, Status::Good) << c.name;
  }
  Bytes list = c.list;
  EXPECT_EQ(Scan(*d, list).status, Status::Good) << c.name;
  std::vector<uint64_t> hashes;
  for (int p = 0; p < c.pages; ++p) {
    const std::optional<Bytes> page = ReadPage(*d, c.chunk);
    if (!page) {
      ADD_FAILURE() << c.name << ": page " << p << " did not end with the residue";
      break;
    }
    const uint64_t size = page->size();
    uint64_t h = Fnv1a(kFnvBasis, reinterpret_cast<const uint8_t*>(&size), sizeof size);
    hashes.push_back(Fnv1a(h, page->data(), page->size()));
  }
  return hashes;
}

TEST(RawGolden, EveryScanDeliversTheSameBytes) {
  vxtest::ScratchDir dir;
  const std::string folder = ImageFolder(dir.path());
  const auto minus = [](int32_t v) { return static_cast<uint32_t>(v); };
  const GoldenCase cases[] = {
      {{"colour300duplex", "generate:1", {0, 300, 300, 0, 0, kWholeSensor, 0, 5, 8}, {0, 1},
        100003, 1, {}}},
      {{"grey300front", "generate:2:5", {0, 300, 300, 0, 0, kWholeSensor, 0, 2, 8}, {0}, 65536, 2,
        {}}},
      {{"colour600back12", "generate:1:3", {1, 600, 600, 0, 0, kWholeSensor, 2 * kInch, 5, 12},
        {1}, 262147, 1, {}}},
      {{"grey600duplex12window", "generate:1:9",
        {0, 600, 600, kInch, kInch / 2, 5 * kInch, 3 * kInch, 2, 12}, {0, 1}, 77777, 1, {}}},
      {{"grey300down150", "generate:1:4", {0, 300, 150, 601, 0, 8000, 0, 2, 8}, {0}, 40000, 1, {}}},
      {{"colour300beforepaper", "generate:1:2",
        {0, 300, 300, 0, minus(-240), kWholeSensor, 2 * kInch, 5, 12}, {0, 1}, 131072, 1, {}}},
      {{"files", "files", {0, 300, 300, 0, 0, kWholeSensor, 0, 5, 8}, {0, 1}, 99999, 1, {}}},
      {{"filesgrey600", "files", {0, 600, 300, 2400, 0, 7000, 0, 2, 8}, {0}, 55555, 1, {}}},
      {{"dark", "", {0, 300, 300, 0, 0, kWholeSensor, 40, 5, 12}, {0xFF}, 65536, 1, {}},
       Setup::HostAdjust},
      {{"white600", "", {0, 600, 600, 0, 0, kWholeSensor, 40, 2, 8}, {0xFE, 0xFE}, 65536, 1, {}},
       Setup::HostAdjust},
      {{"lamps", "generate:1", {0, 300, 300, 0, 0, kWholeSensor, kInch, 5, 8}, {0, 1}, 65536, 1,
        {}},
       Setup::LampFaults},
      {{"greyadjusted", "generate:1:1", {0, 300, 300, 0, 0, kWholeSensor, kInch, 2, 12}, {0, 1},
        65536, 1, {}},
       Setup::HostAdjust},
  };
  const std::vector<std::vector<uint64_t>> expected = {
      {0x6828580c5adff2c8ull},
      {0xf7dc69fcb824a72cull, 0xa1970b6d5bcb088aull},
      {0x2946b5ee5ecf745bull},
      {0x194012e1b8580b43ull},
      {0xbfa78c37b0236ab4ull},
      {0x078b4edb62d5d8ceull},
      {0x207ace429a27b249ull},
      {0x09c5f8652c3895ffull},
      {0x52c71e0209ab437bull},
      {0x3eb324d26f910cf6ull},
      {0x9690db5205a83146ull},
      {0x2e833fce510ccfb0ull},
  };
  ASSERT_EQ(expected.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const std::vector<uint64_t> got = RunCase(cases[i], folder);
    std::string text;
    for (uint64_t h : got) {
      char hex[24];
      std::snprintf(hex, sizeof hex, "0x%016llxull, ", static_cast<unsigned long long>(h));
      text += hex;
    }
    EXPECT_EQ(got, expected[i]) << cases[i].name << ": {" << text << "}";
  }
}

// The adjust data and the lamps as they are at each READ: a change in the
// middle of a page shows from the next READ on.
TEST(RawGolden, AChangeOfSettingsShowsFromTheNextRead) {
  auto d = OpenDevice("golden-midpage");
  ASSERT_TRUE(d);
  d->SetFeederSource("generate:1");
  for (uint8_t id : {0, 1}) {
    ASSERT_EQ(SetWindow(*d, Window{id, 300, 300, 0, 0, kWholeSensor, 2 * kInch, 5, 8}).status,
              Status::Good);
  }
  ASSERT_EQ(Scan(*d, {0, 1}).status, Status::Good);
  uint64_t h = kFnvBasis;
  auto read = [&](uint32_t length) {
    Bytes data(length, 0xA5);
    const devsim::Result r = Exec(*d, Read10(0x00, 0, length), Direction::FromDevice, &data);
    EXPECT_EQ(r.status, Status::Good);
    h = Fnv1a(h, data.data(), r.transferred);
  };
  read(300001);
  Bytes block = kHostAdjust;
  ASSERT_EQ(Exec(*d, {0xE1, 0, 0, 0, 0, 0, 0, 0, uint8_t(block.size()), 0}, Direction::ToDevice,
                 &block)
                .status,
            Status::Good);
  read(300001);
  d->InjectFault(Fault::WeakLed, {1, 0, 0.5});
  read(300001);
  const std::optional<Bytes> rest = ReadPage(*d, 65536);
  ASSERT_TRUE(rest);
  h = Fnv1a(h, rest->data(), rest->size());
  EXPECT_EQ(h, 0x48f28f3be92d9f86ull);
}

}  // namespace raw_golden_test
