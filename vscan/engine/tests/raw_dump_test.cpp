// The raw page dump: with "RawScanImage" on, every page's raw rasters go,
// as the device delivered them, into a file of the page's own with a head
// that describes them; switched off nothing is written, and a dump that
// cannot be written never stops the scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "command_recorder.h"
#include "engine/TovImageRaster.h"
#include "engine/TovRegistry.h"
#include "engine/TovTraceLog.h"
#include "home_fixture.h"
#include "scan_device_fixture.h"
#include "test_support.h"

namespace raw_dump_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kPiece = 0x8000;
constexpr uint8_t kRead = 0x28;
constexpr uint8_t kImageData = 0x00;

// A dump's head and data.
struct Dump {
  std::string head;
  Bytes data;
  // A field the head does not supply stays -1, a value that no proper head gives.
  int height = -1, width = -1, sync = -1, bps = -1, spp = -1, bpp = -1, dpi = -1;
};

// A file shorter than the head gives an empty Dump with its fields at -1, so a missing or cut file
// fails the caller's comparisons. Line breaks in the scanf pattern match any white space; the
// exact bytes of the head are compared in HeadCountsEveryLineAppended.
Dump ReadDump(const fs::path& file) {
  const std::string all = vxtest::ReadFile(file);
  Dump d;
  if (all.size() < kRawImageHeadSize) return d;
  d.head = all.substr(0, kRawImageHeadSize);
  d.data.assign(all.begin() + kRawImageHeadSize, all.end());
  std::sscanf(d.head.c_str(), "height=%d\r\nwidth=%d\r\nsync=%d\r\nbps=%d\r\nspp=%d\r\nbpp=%d\r\ndpi=%d\r\n\r\nData:",
              &d.height, &d.width, &d.sync, &d.bps, &d.spp, &d.bpp, &d.dpi);
  return d;
}

std::vector<fs::path> DumpsIn(const fs::path& folder) {
  std::vector<fs::path> found;
  // With an error code the iterator does not throw on a folder that does not exist; the list is
  // then empty.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.path().filename().string().rfind("RawScanImage", 0) == 0) found.push_back(entry.path());
  return found;
}

// The scan tests call this before they connect the scanner, so the switch is in place when the
// library starts.
void SetRawScanImage(uint32_t value) {
  platform::RegKey general;
  ASSERT_TRUE(OpenUserRegKey(GetRegKeyPath() + "\\" + kRegSubKeyGeneral, general));
  WriteRegDword(value, kRegValueRawScanImage, general);
}

// --- the dump file on its own ----------------------------------------------

class RawDumpFileTest : public OwnHomeTest {
 protected:
  // Makes a raster of one repeated byte, so that the origin of each dumped byte can be told. The
  // two resolutions differ on purpose: 200 across and 100 down show which of them the head gives
  // as dpi.
  static std::unique_ptr<CTovImageRaster> Raster(int lines, int bytesPerLine, int spp, int order, uint8_t fill) {
    TovImageInfo info{};
    info.size = kImageInfoSize;
    info.width = 4;
    info.lines = lines;
    info.bytesPerLine = bytesPerLine;
    info.bitsPerSample = 8;
    info.samplesPerPixel = spp;
    info.planeOrder = order;
    info.xResolution = 200;
    info.yResolution = 100;
    auto raster = std::make_unique<CTovImageRaster>();
    EXPECT_TRUE(raster->CreateImageEx(info) && raster->AllocateImage());
    std::memset(raster->GetBuffer(), fill, raster->GetSize());
    return raster;
  }
};

TEST_F(RawDumpFileTest, HeadCountsEveryLineAppended) {
  struct Case {
    const char* what;
    // sync is the size of a whole line over all its samples. In the line-sequential case
    // bytesPerLine is one plane's row, so three rows of 4 give 12; interleaved, the row already
    // holds all three.
    int spp, order, bytesPerLine, sync;
  } cases[] = {
      {"line-sequential colour: three plane rows a line", 3, kLineSequential, 4, 12},
      {"interleaved colour", 3, kPixelInterleaved, 12, 12},
      {"grey", 1, kLineSequential, 4, 4},
  };
  ASSERT_TRUE(CTovTraceLog::Instance().Open("TovVSRuva.log"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = std::string("dump") + std::to_string(c.spp) + std::to_string(c.order) + ".dat";
    CTovTraceLog::Instance().SetRawImageName(name.c_str());
    auto first = Raster(3, c.bytesPerLine, c.spp, c.order, 0x11);
    auto second = Raster(2, c.bytesPerLine, c.spp, c.order, 0x22);
    ASSERT_TRUE(CTovTraceLog::Instance().AppendRawImage(*first));
    // The second append has to add its data at the end and also correct the head at the start,
    // whose height goes from 3 to 5.
    ASSERT_TRUE(CTovTraceLog::Instance().AppendRawImage(*second));
    const Dump d = ReadDump(Temp(name));
    char text[128];
    std::snprintf(text, sizeof text, "height=5\r\nwidth=4\r\nsync=%d\r\nbps=8\r\nspp=%d\r\nbpp=%d\r\ndpi=200\r\n\r\nData:",
                  c.sync, c.spp, 8 * c.spp);
    // Compares the whole head, including the zero bytes that fill it up to its fixed size, so that
    // the data begins at the same offset whatever the numbers' lengths.
    EXPECT_EQ(d.head, std::string(text) + std::string(kRawImageHeadSize - std::strlen(text), '\0'));
    Bytes expected(3 * size_t(c.sync), 0x11);
    // resize fills just the new elements: with sync 12, bytes 0 to 35 are 0x11 and bytes 36 to 59
    // are 0x22.
    expected.resize(5 * size_t(c.sync), 0x22);
    EXPECT_EQ(d.data, expected);
  }
}

TEST_F(RawDumpFileTest, NothingToWriteOrNowhereToWriteIsRefused) {
  auto raster = Raster(2, 4, 1, kLineSequential, 0x33);
  CTovTraceLog& log = CTovTraceLog::Instance();
  EXPECT_FALSE(log.AppendRawImage(*raster)) << "no page has named a dump";
  // With the log off the dump still stays in the private temporary folder.
  log.SetRawImageName("off.dat");
  ASSERT_TRUE(log.AppendRawImage(*raster));
  EXPECT_EQ(ReadDump(Temp("off.dat")).height, 2);
  CTovImageRaster empty;
  EXPECT_FALSE(log.AppendRawImage(empty));
  // Two lines of 4 bytes from the first append make the 8.
  EXPECT_EQ(ReadDump(Temp("off.dat")).data.size(), 8u) << "an empty raster leaves the dump";
  // A name that is a link is never followed.
  fs::create_directories(Temp(""));
  // The link's target does not exist. Writing through the link would create it, so its absence
  // afterwards shows that the link was not followed.
  fs::create_symlink(Temp("elsewhere.dat"), Temp("link.dat"));
  log.SetRawImageName("link.dat");
  EXPECT_FALSE(log.AppendRawImage(*raster));
  EXPECT_FALSE(fs::exists(Temp("elsewhere.dat")));
}

// --- through a whole scan ---------------------------------------------------

class RawDumpScanTest : public scantest::RecordedScanTest {
 protected:
  // Scans the batch to its end; the page sides the driver read.
  size_t ScanToTheEnd(const scantest::Batch& b) {
    SetUpBatch(b);
    EXPECT_EQ(Scan(b.duplex), 0);
    // A read that ends in ILI closes a page side; the first one without it means that no side is
    // left.
    size_t sides = 0;
    while (ReadPage(kPiece).ili) ++sides;
    // The device scans by the scanner's window, which the library made
    // from the driver's.
    scannerDpi_ = static_cast<int>(scanner_->m_WindowData[SCANNER][FRONT].GetDataContent(CTovWindowData::XAxisResolution));
    // Both values are taken while the scanner exists, since scanner_ cannot be used after the call
    // below.
    scannerWidth_ = static_cast<int>(scanner_->GetPixelWidth(SCANNER, FRONT));
    // Nothing reads the device any more once the library is gone.
    DestroyVirtualScan();
    return sides;
  }

  // The raw data of each page as the device delivered it to the scan thread.
  std::vector<Bytes> DevicePages() {
    // Joins the image reads of the scan thread into pages. A read with a result other than 0 ends
    // a page, but its bytes still belong to it, so they are added before the result is looked at.
    // Such a read with nothing gathered adds no page. In duplex both sides arrive in the same
    // reads, so there is one entry a sheet.
    std::vector<Bytes> pages;
    Bytes page;
    for (const scantest::SentCommand& c : recorder_.Commands()) {
      if (!c.fromOtherThread || c.Opcode() != kRead || c.cdb[2] != kImageData) continue;
      page.insert(page.end(), c.delivered.begin(), c.delivered.end());
      if (c.result == 0) continue;
      if (!page.empty()) pages.push_back(page);
      page.clear();
    }
    return pages;
  }

  int scannerDpi_ = 0;
  int scannerWidth_ = 0;
};

struct DumpCase {
  const char* name;
  bool colour;
  bool duplex;
};

class RawDumpOfEachPage : public RawDumpScanTest, public testing::WithParamInterface<DumpCase> {};

TEST_P(RawDumpOfEachPage, HoldsTheRastersTheDeviceDelivered) {
  const DumpCase& c = GetParam();
  SetRawScanImage(1);
  ConnectRecorded("generate:2:7");
  scantest::Batch b;
  b.dpi = 150;
  b.colour = c.colour;
  b.duplex = c.duplex;
  // Two sheets give four sides in duplex, yet two dumps, because a dump covers the sheet.
  ASSERT_EQ(ScanToTheEnd(b), c.duplex ? 4u : 2u);

  std::vector<Bytes> expected = DevicePages();
  ASSERT_EQ(expected.size(), 2u) << "two sheets read";
  const std::vector<fs::path> files = DumpsIn(home_.path() / "Temp");
  ASSERT_EQ(files.size(), 2u) << "a dump per sheet";
  std::vector<Bytes> dumped;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    unsigned h, m, s, ms;
    char tail[8] = {};
    // The file is named after the time of day. Five conversions are four numbers and the tail,
    // whose limit of 7 characters leaves room for the terminator in tail.
    EXPECT_EQ(std::sscanf(file.filename().c_str(), "RawScanImage%2u[h]%2u[m]%2u[s]%4u[ms]%7s", &h, &m, &s, &ms, tail), 5);
    EXPECT_STREQ(tail, ".dat");
    const Dump d = ReadDump(file);
    // The dump describes the device's raster, so its resolution is that of the scanner's window
    // and not the 150 the driver asked for.
    EXPECT_EQ(d.dpi, scannerDpi_);
    EXPECT_EQ(d.bps, 8);
    EXPECT_EQ(d.spp, c.colour ? 3 : 1);
    EXPECT_EQ(d.bpp, 8 * d.spp);
    // Both sides of a line come side by side.
    ASSERT_GT(scannerWidth_, 0);
    EXPECT_EQ(d.width, c.duplex ? 2 * scannerWidth_ : scannerWidth_);
    ASSERT_GT(d.sync, 0);
    EXPECT_EQ(size_t(d.height) * size_t(d.sync), d.data.size()) << "the head counts every line";
    dumped.push_back(d.data);
  }
  // A directory lists its files in no fixed order, so both lists are sorted before they are
  // compared.
  std::sort(dumped.begin(), dumped.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_TRUE(dumped == expected) << "the dumps hold exactly what the device delivered";
}

INSTANTIATE_TEST_SUITE_P(Formats, RawDumpOfEachPage,
                         testing::Values(DumpCase{"GreySimplex", false, false}, DumpCase{"ColourDuplex", true, true}),
                         [](const testing::TestParamInfo<DumpCase>& info) { return info.param.name; });

TEST_F(RawDumpScanTest, SwitchedOffWritesNoDump) {
  SetRawScanImage(0);
  ConnectRecorded("generate:1:7");
  // With the log open, the switch is what is left to keep the dump from being written.
  ASSERT_TRUE(CTovTraceLog::Instance().Open("TovVSRuva.log"));
  scantest::Batch b;
  b.dpi = 150;
  ASSERT_EQ(ScanToTheEnd(b), 1u);
  EXPECT_TRUE(DumpsIn(home_.path() / "Temp").empty());
  EXPECT_TRUE(DumpsIn(fs::current_path()).empty());
}

TEST_F(RawDumpScanTest, DumpThatCannotBeWrittenLeavesTheScanWhole) {
  SetRawScanImage(1);
  ConnectRecorded("generate:2:7");
  // The log, and so the dump, in a folder that does not exist.
  ASSERT_TRUE(CTovTraceLog::Instance().Open("missing/TovVSRuva.log"));
  scantest::Batch b;
  b.dpi = 150;
  EXPECT_EQ(ScanToTheEnd(b), 2u);
  const std::vector<Bytes> pages = DevicePages();
  ASSERT_EQ(pages.size(), 2u);
  // The second page is measured because a failed dump on the first must not cut short what
  // follows.
  EXPECT_GT(pages[1].size(), 100000u);
  EXPECT_TRUE(DumpsIn(home_.path() / "Temp").empty());
  // The library neither creates the missing folder nor, as checked above, falls back to the
  // temporary one.
  EXPECT_FALSE(fs::exists(Temp("missing")));
}

}  // namespace raw_dump_test
