// isisscan's batch scan against the test driver, and its page writer:
// the files are read back with libtiff and libpng.
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <csignal>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BatchScan.h"
#include "IsisDriver.h"
#include "PageWriter.h"
#include "isisscan_test_paths.h"
#include "test_support.h"

namespace batch_scan_test {

// The fake driver holds the same two numbers, and both copies must change together. A width that
// is no multiple of eight tests the padding: a bilevel row takes (75 + 7) / 8 = 10 bytes, whose
// last five bits belong to no pixel.
constexpr uint32_t kWidth = 75, kLength = 40;

// The test driver's pages (tests/fake_driver.cpp).
uint8_t PageByte(int sheet, bool back, uint32_t row, uint32_t i, bool bilevel) {
  // The side is ignored here, so a sheet's front and back look the same in black and white. The
  // pattern flips with each byte, every four rows and with each sheet: sheet 2, row 0, byte 0
  // gives an even sum and 0x0F, byte 1 gives 0xF0.
  if (bilevel) return static_cast<uint8_t>(((row / 4 + i + sheet) & 1) ? 0xF0 : 0x0F);
  // The cast wraps modulo 256: sheet 2's front at row 39, byte 224 gives 117 + 224 + 20 = 361,
  // stored as 105. Ten per sheet and five for the back make swapped sheets or sides show up as
  // wrong bytes.
  return static_cast<uint8_t>(row * 3 + i + sheet * 10 + (back ? 5 : 0));
}

// What a reader found in a file, one vector per row. ReadPng fills in only the width, length and
// rows, so bits, samples, photometric and compression stay 0 after it and say nothing about the
// PNG.
struct Raster {
  uint32_t width = 0, length = 0;
  uint16_t bits = 0, samples = 0, photometric = 0, compression = 0;
  std::vector<std::vector<uint8_t>> rows;
};

// A file that cannot be opened is recorded as a test failure and comes back as an empty raster,
// because a function that returns a value cannot use a fatal ASSERT. Callers therefore check the
// length before they index the rows.
Raster ReadTiff(const std::filesystem::path& path) {
  Raster r;
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (!t) {
    ADD_FAILURE() << "cannot open " << path;
    return r;
  }
  // libtiff writes through these pointers without knowing their types, so each variable must have
  // the width libtiff uses for its tag: 32 bits for the two dimensions, 16 for the four below. A
  // tag that is absent leaves the zero in place.
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &r.width);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &r.length);
  TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &r.bits);
  TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &r.samples);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &r.photometric);
  TIFFGetField(t, TIFFTAG_COMPRESSION, &r.compression);
  for (uint32_t y = 0; y < r.length; ++y) {
    // The scanline size is that of the decoded row, whatever the compression: 75 bytes for a grey
    // page of this width, 10 for a bilevel one.
    std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(t)));
    // Rows are read from 0 upwards, since libtiff cannot jump about freely within compressed
    // strips. A failed read returns -1, and the EXPECT lets the loop go on so that the file is
    // still closed.
    EXPECT_GE(TIFFReadScanline(t, row.data(), y, 0), 0);
    r.rows.push_back(row);
  }
  TIFFClose(t);
  return r;
}

// The caller picks the pixel format and libpng converts to it, so the rows hold the asked layout
// and not the file's own: a one-bit page read as PNG_FORMAT_GRAY gives one byte per pixel.
Raster ReadPng(const std::filesystem::path& path, uint32_t format) {
  Raster r;
  png_image image{};
  // libpng's simplified reader refuses an image structure whose version is not set.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    ADD_FAILURE() << "cannot open " << path;
    return r;
  }
  // The format has to be set after the header is read and before the buffer is sized, because
  // PNG_IMAGE_SIZE works from it: 75 x 40 pixels as RGB need 9000 bytes.
  image.format = format;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  // The 0 asks for rows packed without gaps, which is the layout the stride below assumes. The
  // first nullptr means no background colour, the last no colour map.
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  r.width = image.width;
  r.length = image.height;
  const size_t stride = PNG_IMAGE_ROW_STRIDE(image);
  for (uint32_t y = 0; y < r.length; ++y)
    r.rows.emplace_back(pixels.begin() + y * stride, pixels.begin() + (y + 1) * stride);
  return r;
}

// Pixels are packed with the leftmost in the highest bit: x = 10 lies in byte 1 and is shifted
// down by 7 - 2 = 5.
bool Bit(const std::vector<uint8_t>& row, uint32_t x) { return (row[x / 8] >> (7 - x % 8)) & 1; }

// Each test changes the options, calls Scan and then looks at its status, at the captured text and
// at the files in the output folder.
class BatchScanTest : public ::testing::Test {
 protected:
  // The environment belongs to the whole process, so both variables are put back here in case an
  // earlier test changed them. The fake driver reads them anew at each use, so a test may still
  // change them after this.
  void SetUp() override {
    setenv("VX_FAKE_SHEETS", "3", 1);
    unsetenv("VX_FAKE_JAM");
    driver.Open();
    driver.Start();
    // The folder is named but not made, which lets a test see whether the scan itself created it.
    options.outDir = scratch.path() / "out";
  }
  // The options are applied again on every call, so a test can change them between two scans. The
  // captured output and errors are those of the latest scan, not a running total.
  int Scan() {
    ApplyScanOptions(driver, options);
    // tmpfile opens for writing and reading, so the text can be read back from the same handle,
    // and the file disappears when Read closes it.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = ScanBatch(driver, options, out, err);
    output = Read(out);
    errors = Read(err);
    return status;
  }
  // Takes over the handle: it rewinds, reads to the end and closes, so the file must not be used
  // afterwards.
  static std::string Read(std::FILE* f) {
    std::string text;
    std::rewind(f);
    // The character is kept as an int so that a byte of 0xFF is not mistaken for EOF.
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    std::fclose(f);
    return text;
  }
  // Counts each place where the text occurs, at the start of a line or not, so a prefix must be
  // distinctive: "Page " with its capital does not match the "pages" of the summary.
  size_t Lines(const std::string& prefix) const {
    size_t n = 0;
    for (size_t at = 0; (at = output.find(prefix, at)) != std::string::npos; ++at) ++n;
    return n;
  }
  // The names are sorted because a directory is listed in no fixed order. A folder that does not
  // exist gives an empty list too, so a test that cares about the difference must ask for the
  // folder itself. Subfolders are named but not entered, and hidden files count.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    if (!std::filesystem::exists(options.outDir)) return names;
    for (const auto& e : std::filesystem::directory_iterator(options.outDir))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Declared before the driver, so the folder object is destroyed after it.
  vxtest::ScratchDir scratch;
  IsisDriver driver{VX_FAKE_DRIVER};
  ScanOptions options;
  std::string output, errors;
};

// Three sheets with two sides give six files. The list expects the back before the front because
// Files sorts by name, not by the order of scanning.
TEST_F(BatchScanTest, ADuplexGreyBatchBecomesOneLzwTiffPerSideNamedBySheetAndSide) {
  options.mode = "gray";
  options.dpi = 200;
  options.duplex = true;
  options.pageSize = "a4";
  ASSERT_EQ(Scan(), 0) << errors;
  EXPECT_EQ(Files(), (std::vector<std::string>{"sheet001-back.tif", "sheet001-front.tif",
                                               "sheet002-back.tif", "sheet002-front.tif",
                                               "sheet003-back.tif", "sheet003-front.tif"}));
  // The short "a4" must have been turned into the driver's own full wording, which is what its
  // page size tag holds.
  EXPECT_EQ(driver.GetText(1294), "A4 - 210 x 297 mm");
  EXPECT_EQ(Lines("Page "), 6u);
  EXPECT_NE(output.find("Scanned 6 pages in "), std::string::npos) << output;
  EXPECT_NE(output.find("pages per minute"), std::string::npos);
  for (int sheet = 1; sheet <= 3; ++sheet)
    for (bool back : {false, true}) {
      const std::string name = "sheet00" + std::to_string(sheet) + (back ? "-back.tif" : "-front.tif");
      const Raster r = ReadTiff(options.outDir / name);
      EXPECT_EQ(r.width, kWidth);
      // Fatal, unlike the checks around it, because the loops below index the rows up to kLength.
      ASSERT_EQ(r.length, kLength);
      EXPECT_EQ(r.bits, 8);
      EXPECT_EQ(r.compression, COMPRESSION_LZW);
      EXPECT_EQ(r.photometric, PHOTOMETRIC_MINISBLACK);
      for (uint32_t y = 0; y < kLength; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
          ASSERT_EQ(r.rows[y][x], PageByte(sheet, back, y, x, false)) << name << " " << x << "," << y;
    }
}

// With no duplex asked, each sheet gives one page, so page2.tif is the front of sheet 2 and is
// compared with that sheet's pattern.
TEST_F(BatchScanTest, BlackAndWhitePagesAreG4) {
  options.mode = "bw";
  options.pattern = "page%d.tif";
  ASSERT_EQ(Scan(), 0) << errors;
  EXPECT_EQ(Files(), (std::vector<std::string>{"page1.tif", "page2.tif", "page3.tif"}));
  const Raster r = ReadTiff(options.outDir / "page2.tif");
  EXPECT_EQ(r.compression, COMPRESSION_CCITTFAX4);
  // In this reading a set bit is black, the same sense as the driver's bilevel data, so the bits
  // can be compared without inverting them.
  EXPECT_EQ(r.photometric, PHOTOMETRIC_MINISWHITE);
  ASSERT_EQ(r.length, kLength);
  for (uint32_t y = 0; y < kLength; ++y) {
    std::vector<uint8_t> expected((kWidth + 7) / 8);
    for (uint32_t i = 0; i < expected.size(); ++i) expected[i] = PageByte(2, false, y, i, true);
    // Pixels are compared and not whole bytes, because the five padding bits at the end of a row
    // need not survive the fax coding.
    for (uint32_t x = 0; x < kWidth; ++x) ASSERT_EQ(Bit(r.rows[y], x), Bit(expected, x)) << x << "," << y;
  }
}

// The feeder holds three sheets, so the limit of two pages is what ends this scan: no file for
// sheet 3 may appear. Status 0 shows that reaching the limit is no error.
TEST_F(BatchScanTest, ColourPagesAsPng) {
  options.mode = "color";
  options.format = PageFormat::Png;
  options.maxPages = 2;
  ASSERT_EQ(Scan(), 0) << errors;
  EXPECT_EQ(Files(), (std::vector<std::string>{"sheet001-front.png", "sheet002-front.png"}));
  const Raster r = ReadPng(options.outDir / "sheet002-front.png", PNG_FORMAT_RGB);
  ASSERT_EQ(r.width, kWidth);
  ASSERT_EQ(r.length, kLength);
  for (uint32_t y = 0; y < kLength; ++y)
    for (uint32_t i = 0; i < 3 * kWidth; ++i) ASSERT_EQ(r.rows[y][i], PageByte(2, false, y, i, false));
}

TEST_F(BatchScanTest, BilevelPngShowsBlackAsBlack) {
  options.mode = "bw";
  options.format = PageFormat::Png;
  options.maxPages = 1;
  ASSERT_EQ(Scan(), 0) << errors;
  // libpng spreads each one-bit pixel to a full byte, 0 for black and 255 for white, so the sense
  // of the bits can be checked directly.
  const Raster r = ReadPng(options.outDir / "sheet001-front.png", PNG_FORMAT_GRAY);
  ASSERT_EQ(r.length, kLength);
  // The driver's page is white-is-zero: a set bit is black.
  std::vector<uint8_t> expected((kWidth + 7) / 8);
  for (uint32_t i = 0; i < expected.size(); ++i) expected[i] = PageByte(1, false, 0, i, true);
  // Byte 0 of sheet 1, row 0 is 0xF0: its first four bits are set and must read as 0, the next
  // four as 255.
  for (uint32_t x = 0; x < kWidth; ++x) EXPECT_EQ(r.rows[0][x], Bit(expected, x) ? 0 : 255) << x;
}

// The scan must not even create the output folder, yet all six sides of the three sheets are
// reported and counted.
TEST_F(BatchScanTest, DiscardedPagesAreScannedAndCountedButNotWritten) {
  options.duplex = true;
  options.mode = "gray";
  options.discard = true;
  ASSERT_EQ(Scan(), 0) << errors;
  EXPECT_FALSE(std::filesystem::exists(options.outDir));
  EXPECT_EQ(Lines("(not written)"), 6u) << output;
  EXPECT_NE(output.find("Scanned 6 pages"), std::string::npos) << output;
}

// A page that cannot be written ends the batch with the system's reason,
// and leaves no file, whole or partial.
TEST_F(BatchScanTest, APageThatCannotBeWrittenEndsTheBatchWithItsReason) {
  options.mode = "gray";
  options.pattern = "sub/p%d.tif";
  std::filesystem::create_directories(options.outDir);
  vxtest::WriteFile(options.outDir / "sub", "");  // a file where the folder should be
  EXPECT_EQ(Scan(), 1);
  // The message names the hidden partial file, since that is the one being opened when the system
  // refuses.
  EXPECT_NE(errors.find("p1.tif.partial: Not a directory"), std::string::npos) << errors;
  EXPECT_EQ(Files(), std::vector<std::string>{"sub"});
  // The batch still ends as a batch does: the pages handed over are counted.
  EXPECT_NE(output.find("Scanned "), std::string::npos) << output;
}

// Every page the scan read and did not write is named, with its file and
// the reason, and the summary counts them with the pages scanned: a page
// the writers refused after the first failure was scanned all the same.
TEST_F(BatchScanTest, EachPageNotWrittenIsNamedWithItsFileAndWhy) {
  // How many pages get scanned before the failure ends the batch is not fixed here. The test takes
  // the number from the scan's own summary and builds the expected messages from it.
  options.mode = "gray";
  options.pattern = "sub/p%d.tif";
  std::filesystem::create_directories(options.outDir);
  vxtest::WriteFile(options.outDir / "sub", "");  // a file where the folder should be
  EXPECT_EQ(Scan(), 1);
  int scanned = -1;
  const size_t at = output.find("Scanned ");
  ASSERT_NE(at, std::string::npos) << output;
  // Eight is the length of "Scanned ", so atoi starts at the digits and stops at the blank after
  // them.
  scanned = std::atoi(output.c_str() + at + 8);
  ASSERT_GE(scanned, 1) << output;
  EXPECT_NE(output.find("0 pages written to "), std::string::npos) << output;
  std::string pages;
  // The batch is simplex, so page and sheet numbers are the same.
  for (int page = 1; page <= scanned; ++page) {
    const std::string file = (options.outDir / ("sub/p" + std::to_string(page) + ".tif")).string();
    const std::string line = "isisscan: page " + std::to_string(page) + " (sheet " + std::to_string(page) +
                             ", front) not written to " + file + ": ";
    EXPECT_NE(errors.find(line), std::string::npos) << line << "\n" << errors;
    // Builds the list as the summary words it: "1" for one page, "1 and 2" for two, "1, 2 and 3"
    // for three.
    pages += (page == 1 ? "" : page == scanned ? " and " : ", ") + std::to_string(page);
  }
  const size_t first = errors.find("isisscan: page 1 (sheet 1, front) not written to ");
  ASSERT_NE(first, std::string::npos) << errors;
  // Only the first page's line is held to the system's reason. The loop above leaves the reason
  // open for the other pages, which may have been refused without an attempt to write.
  const std::string firstLine = errors.substr(first, errors.find('\n', first) - first);
  EXPECT_NE(firstLine.find("/sub/.p1.tif.partial: Not a directory"), std::string::npos) << firstLine;
  const std::string summary = "isisscan: " + std::to_string(scanned) + (scanned == 1 ? " page" : " pages") +
                              " not written (" + (scanned == 1 ? "page " : "pages ") + pages +
                              "): mend what the lines above name and scan those sheets again\n";
  EXPECT_NE(errors.find(summary), std::string::npos) << summary << errors;
}

// No paper counts as a failed run with status 1, but the summary is still printed, with zero
// pages.
TEST_F(BatchScanTest, AnEmptyFeederWritesNothingAndSaysSo) {
  setenv("VX_FAKE_SHEETS", "0", 1);
  EXPECT_EQ(Scan(), 1);
  EXPECT_TRUE(Files().empty());
  EXPECT_NE(errors.find("no paper in the feeder"), std::string::npos) << errors;
  EXPECT_NE(output.find("Scanned 0 pages"), std::string::npos);
}

// In duplex the third page is the front of sheet 2. The fake hands over 24 of its 40 rows before
// the jam, so this also checks that the part already read does not become a file.
TEST_F(BatchScanTest, AJamKeepsThePagesBeforeIt) {
  setenv("VX_FAKE_JAM", "3", 1);
  options.duplex = true;
  options.mode = "gray";
  EXPECT_EQ(Scan(), 1);
  EXPECT_EQ(Files(), (std::vector<std::string>{"sheet001-back.tif", "sheet001-front.tif"}));
  EXPECT_NE(errors.find("error -4426 after 2 pages"), std::string::npos) << errors;
  // The driver is ready for the next batch.
  unsetenv("VX_FAKE_JAM");
  // Cleared so that the six files counted below all come from the second scan.
  std::filesystem::remove_all(options.outDir);
  EXPECT_EQ(Scan(), 0) << errors;
  EXPECT_EQ(Files().size(), 6u);
}

// After a batch that a jam ended the operator scans again: the next
// batch's pages are numbered on from the last page taken.
TEST_F(BatchScanTest, AfterAJamTheNextBatchNumbersItsPagesOn) {
  // Both batches jam at their third page, so each keeps the two sides of one sheet. The second
  // batch's files must be called sheet 2, or they would overwrite those of the first.
  setenv("VX_FAKE_JAM", "3", 1);
  options.duplex = true;
  options.mode = "gray";
  options.batches = 2;
  EXPECT_EQ(Scan(), 1);
  unsetenv("VX_FAKE_JAM");
  // The fake's feeder starts again with each batch, and jams at its third
  // page each time.
  EXPECT_EQ(Files(), (std::vector<std::string>{"sheet001-back.tif", "sheet001-front.tif",
                                               "sheet002-back.tif", "sheet002-front.tif"}));
  // Printed once, for the second batch: the page that jammed in the first was not taken and used
  // up no number.
  EXPECT_EQ(Lines("Page 3 (sheet 2, front)"), 1u) << output;
  EXPECT_EQ(Lines("Scanned 2 pages"), 2u) << output;
  // Sheet 2 is the second batch's first sheet.
  EXPECT_EQ(ReadTiff(options.outDir / "sheet002-front.tif").rows,
            ReadTiff(options.outDir / "sheet001-front.tif").rows);
}

// An empty feeder ends the run: there is nothing to scan again.
TEST_F(BatchScanTest, AnEmptyFeederIsNotScannedAgain) {
  // Three batches are allowed, but a single summary shows that the run stopped after the first.
  setenv("VX_FAKE_SHEETS", "0", 1);
  options.batches = 3;
  EXPECT_EQ(Scan(), 1);
  EXPECT_EQ(Lines("Scanned 0 pages"), 1u) << output;
  setenv("VX_FAKE_SHEETS", "3", 1);
}

// The summary says how many pages were written and where.
TEST_F(BatchScanTest, TheSummaryNamesThePagesWrittenAndTheirFolder) {
  options.mode = "gray";
  ASSERT_EQ(Scan(), 0) << errors;
  // The summary gives the folder as an absolute path without dot steps, so the expected text is
  // put in the same form.
  const std::string folder = std::filesystem::absolute(options.outDir).lexically_normal().string();
  EXPECT_NE(output.find("3 pages written to " + folder + "\n"), std::string::npos) << output;
  options.discard = true;
  ASSERT_EQ(Scan(), 0) << errors;
  EXPECT_NE(output.find("No page written (--discard)\n"), std::string::npos) << output;
}

// With -p each page has one progress line: rewritten in place on a
// terminal, written once when the page is in otherwise.
TEST_F(BatchScanTest, ProgressIsOneLinePerPage) {
  options.mode = "gray";
  options.progress = true;
  ASSERT_EQ(Scan(), 0) << errors;
  EXPECT_EQ(errors,
            "Progress: page 1, 100.0%\nProgress: page 2, 100.0%\nProgress: page 3, 100.0%\n");
  // The errors go to a temporary file, not a terminal, so the in-place form has to be asked for by
  // this option.
  options.progressInPlace = true;
  std::filesystem::remove_all(options.outDir);
  ASSERT_EQ(Scan(), 0) << errors;
  for (int page = 1; page <= 3; ++page) {
    const std::string line = "Progress: page " + std::to_string(page) + ", ";
    EXPECT_NE(errors.find("\r" + line), std::string::npos) << errors;
    // The last update of a page reaches 100.0% and is the one that ends its line.
    EXPECT_NE(errors.find("\r" + line + "100.0%\n"), std::string::npos) << errors;
  }
  // Between the updates of one page no line ends.
  size_t lines = 0;
  // Each comparison adds 0 or 1, so this counts the line ends: one for each of the three pages.
  for (char c : errors) lines += c == '\n';
  EXPECT_EQ(lines, 3u) << errors;
}

// An interruption ends the batch before its next page: the status tells
// the signal, and the message how many pages were written.
TEST_F(BatchScanTest, AnInterruptedBatchEndsBeforeItsNextPage) {
  options.mode = "gray";
  // Set before the scan starts, so the batch finds the interruption before its first page and the
  // result does not depend on timing.
  InterruptScan(SIGTERM);
  const int status = Scan();
  // The interruption outlasts the scan, so it is cleared before anything is checked; otherwise the
  // second scan would end as the first did.
  InterruptScan(0);
  // The usual shell convention for a signal: SIGTERM is 15, so the status is 143.
  EXPECT_EQ(status, 128 + SIGTERM);
  EXPECT_TRUE(Files().empty());
  EXPECT_NE(errors.find("the scan was interrupted (SIGTERM) after 0 pages; 0 written to "),
            std::string::npos)
      << errors;
  // The next batch runs as ever.
  EXPECT_EQ(Scan(), 0) << errors;
  EXPECT_EQ(Files().size(), 3u);
}

TEST_F(BatchScanTest, AnUnknownPageSizeIsRefusedWithTheOffer) {
  options.pageSize = "B9";
  // Caught by hand and not with EXPECT_THROW, because the message matters: it must list a size the
  // driver offers, here one that was not asked for. FAIL is reached when nothing is thrown.
  try {
    ApplyScanOptions(driver, options);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("A5 - 148 x 210 mm"), std::string::npos);
  }
}

TEST(PageFileName, PatternsAndRefusals) {
  struct Case {
    const char* pattern;
    const char* name;  // null: refused
  };
  // Every case is tried with page 23, sheet 12 and the back, so the expected names show that %d is
  // the page, %S the sheet and %s the side. Widths work as in printf, with blanks or zeros.
  // Refused are unknown letters, a lone percent sign, absolute paths and any step to a parent
  // folder, even one in the middle.
  const Case cases[] = {
      {"sheet%03S-%s.tif", "sheet012-back.tif"},
      {"out%d.png", "out23.png"},
      {"%5d|%s", "   23|back"},
      {"100%%-%S", "100%-12"},
      {"sub/p%04d.tif", "sub/p0023.tif"},
      {"%x.tif", nullptr},
      {"page%", nullptr},
      {"%n", nullptr},
      {"/tmp/p%d", nullptr},
      {"../p%d", nullptr},
      {"a/../../p%d", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    if (c.name) {
      EXPECT_EQ(PageFileName(c.pattern, 23, 12, true), c.name);
    } else {
      EXPECT_THROW(PageFileName(c.pattern, 23, 12, true), std::invalid_argument);
    }
  }
}

// The bytes of a PNG file's image data, inflated: a filter byte before
// each row. *level holds the zlib header's level class (0 fastest .. 3 smallest).
std::string InflatedRows(const std::filesystem::path& path, size_t rawBytes, int* level) {
  const std::string file = vxtest::ReadFile(path);
  std::string idat;
  // The chunks start after the 8-byte signature. Each has a 4-byte length, a 4-byte type, the data
  // and a 4-byte checksum, hence 12 bytes besides the data.
  for (size_t at = 8; at + 12 <= file.size();) {
    // The length is stored with its highest byte first. Each char goes through uint8_t before it
    // is widened, or a byte above 0x7F would be extended with its sign and spoil the sum.
    const uint32_t length = (uint32_t{static_cast<uint8_t>(file[at])} << 24) |
                            (uint32_t{static_cast<uint8_t>(file[at + 1])} << 16) |
                            (uint32_t{static_cast<uint8_t>(file[at + 2])} << 8) |
                            uint32_t{static_cast<uint8_t>(file[at + 3])};
    // The data of a PNG may be split over several IDAT chunks that form one zlib stream, so they
    // are joined before inflating.
    if (file.compare(at + 4, 4, "IDAT") == 0) idat += file.substr(at + 8, length);
    at += 12 + length;
  }
  if (idat.size() < 2) return {};
  *level = static_cast<uint8_t>(idat[1]) >> 6;
  std::string rows(rawBytes, '\0');
  // Holds the room available on the way in and the bytes produced on the way out. Data that
  // inflate to more than rawBytes make uncompress fail, and the result is empty.
  uLongf size = rawBytes;
  if (uncompress(reinterpret_cast<Bytef*>(rows.data()), &size,
                 reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK)
    return {};
  rows.resize(size);
  return rows;
}

TEST(PageWriter, PngPagesAreCodedFastWithOneFilterUnlessALevelIsAsked) {
  PageImage page;
  page.width = 64;
  page.length = 32;
  page.bitsPerSample = 8;
  page.samplesPerPixel = 3;
  page.photometric = 2;
  page.data.resize(64 * 3 * 32);
  // The bytes climb unevenly (0, 1, 2, 4, 5, 7) and wrap at 256, so shifted or swapped pixels do
  // not go unnoticed.
  for (size_t i = 0; i < page.data.size(); ++i) page.data[i] = static_cast<uint8_t>(i * 7 / 5);
  vxtest::ScratchDir dir;
  struct Case {
    int level;         // -1: the default
    int levelClass;    // in the zlib header
    uint8_t filter;    // of every row
  };
  // Filter 2 is "up": each byte less the one above it.
  const Case cases[] = {{-1, 0, 2}, {1, 0, 2}, {6, 2, 2}, {9, 3, 2}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    const std::filesystem::path file = dir.path() / ("l" + std::to_string(c.level) + ".png");
    // Leaves the argument out, so that the function's own default is what gets tested.
    if (c.level < 0)
      WritePng(file, page);
    else
      WritePng(file, page, c.level);
    int levelClass = -1;
    const std::string rows = InflatedRows(file, (64 * 3 + 1) * 32, &levelClass);
    ASSERT_EQ(rows.size(), (64u * 3 + 1) * 32);
    EXPECT_EQ(levelClass, c.levelClass);
    // A row takes 1 + 192 bytes, so the filter byte of row y is at y x 193.
    for (uint32_t y = 0; y < 32; ++y) ASSERT_EQ(static_cast<uint8_t>(rows[y * (64 * 3 + 1)]), c.filter) << y;
    const Raster r = ReadPng(file, PNG_FORMAT_RGB);
    ASSERT_EQ(r.length, 32u);
    for (uint32_t y = 0; y < 32; ++y)
      ASSERT_TRUE(std::equal(r.rows[y].begin(), r.rows[y].end(), page.data.begin() + y * 64 * 3)) << y;
  }
  // zlib's levels end at 9. The refusal must come before the file is created, as the next check
  // shows.
  EXPECT_THROW(WritePng(dir.path() / "x.png", page, 10), std::invalid_argument);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.png"));
}

TEST(PageWriter, RefusesPagesItCannotHold) {
  PageImage page;
  page.width = 10;
  page.length = 4;
  page.bitsPerSample = 8;
  page.samplesPerPixel = 1;
  // Ten pixels by four rows at one byte each need 40.
  page.data.resize(39);  // one byte short
  EXPECT_TRUE(CheckPage(page).has_value());
  page.data.resize(40);
  // CheckPage answers with a value when something is wrong, so an empty result means the page is
  // accepted.
  EXPECT_FALSE(CheckPage(page).has_value());
  // At 16 bits the same page would need 80 bytes, so the 40 here are too few as well. This page
  // stays invalid for the two writers below.
  page.bitsPerSample = 16;
  EXPECT_TRUE(CheckPage(page).has_value());
  vxtest::ScratchDir dir;
  EXPECT_THROW(WriteTiff(dir.path() / "x.tif", page, TiffCompression::None), std::runtime_error);
  EXPECT_THROW(WritePng(dir.path() / "x.png", page), std::runtime_error);
}

}  // namespace batch_scan_test
