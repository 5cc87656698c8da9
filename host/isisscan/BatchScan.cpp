// A batch as an ISIS application scans it: new stack, then per page the
// stack, page, zone and data messages, then the end of the stack.
#include "BatchScan.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "kit/pixerr.h"

namespace {

enum : uint16_t {
  kImageWidth = 256,
  kImageLength = 257,
  kBitsPerSample = 258,
  kCompression = 259,
  kPhotometric = 262,
  kSamplesPerPixel = 277,
  kXResolution = 282,
  kYResolution = 283,
  kPageSize = 1294,
  kLastPageSide = 1791,
  kScanType = 1300,
  kConfig1 = 1537,
};
constexpr long kScanTypeSimplex = 3, kScanTypeDuplex = 4;
constexpr long kCompressionJpeg = 6;
constexpr uint32_t kDataBuffer = 1 << 20;

long LongOr(IsisDriver& d, uint16_t tag, long fallback) {
  try {
    return d.GetLong(tag);
  } catch (const IsisError&) {
    return fallback;
  }
}

uint32_t DpiOf(IsisDriver& d, uint16_t tag) {
  try {
    const PixRational r = d.GetRational(tag);
    return r.denominator > 0 && r.numerator > 0 ? static_cast<uint32_t>(r.numerator / r.denominator)
                                                : 0;
  } catch (const IsisError&) {
    return 0;
  }
}

const char* KindText(const PageImage& page) {
  if (page.samplesPerPixel == 3) return "colour";
  return page.bitsPerSample == 1 ? "black-and-white" : "grey";
}

std::string DefaultPattern(PageFormat format) {
  return format == PageFormat::Png ? "sheet%03S-%s.png" : "sheet%03S-%s.tif";
}

// The page-size choice that `name` stands for: the entry itself, or the one
// whose text starts with it followed by a blank ("A4" for "A4 - 210 x 297 mm").
std::string ResolvePageSize(IsisDriver& d, const std::string& name) {
  const IsisDriver::Choices choices = d.GetChoices(kPageSize, 200);
  for (const std::string& text : choices.texts)
    if (strcasecmp(text.c_str(), name.c_str()) == 0) return text;
  for (const std::string& text : choices.texts)
    if (text.size() > name.size() && text[name.size()] == ' ' &&
        strncasecmp(text.c_str(), name.c_str(), name.size()) == 0)
      return text;
  std::string known;
  for (const std::string& text : choices.texts) known += "\n  " + text;
  throw std::runtime_error("no page size '" + name + "'; the driver offers:" + known);
}

}  // namespace

void SelectDevice(IsisDriver& d, const std::string& device) {
  const IsisDriver::Choices choices = d.GetChoices(kConfig1, 200);
  const std::string suffix = " on " + device;
  for (const std::string& text : choices.texts) {
    const bool named = text.size() >= suffix.size() &&
                       text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
    if (text == device || named) {
      d.SetText(kConfig1, text);
      return;
    }
  }
  // A driver that takes any configuration text names the device after the
  // model: "<model> on <connection>".
  for (const IsisDriver::Connection& c : d.Connections()) {
    if (c.name != device) continue;
    const std::string current = d.GetText(kConfig1);
    const size_t on = current.rfind(" on ");
    const std::string model = on == std::string::npos || on == 0 ? "VX-2200A" : current.substr(0, on);
    d.SetText(kConfig1, model + " on " + device);
    return;
  }
  throw std::runtime_error("no device '" + device + "' (isisscan -L lists them)");
}

void SelectDefaultDevice(IsisDriver& d) {
  const std::string current = d.GetText(kConfig1);
  const std::string on = " on ";
  const bool chosen = current.size() > on.size() &&
                      current.compare(current.size() - on.size(), on.size(), on) != 0;
  if (chosen) return;
  for (const IsisDriver::Connection& c : d.Connections()) {
    if (c.name == "None") continue;  // the driver's own simulation, not a scanner
    SelectDevice(d, c.name);
    return;
  }
}

void ApplyScanOptions(IsisDriver& d, const ScanOptions& o) {
  if (!o.mode.empty()) {
    long bits = 8, samples = 1;
    if (o.mode == "color" || o.mode == "colour")
      samples = 3;
    else if (o.mode == "bw" || o.mode == "lineart")
      bits = 1;
    else if (o.mode != "gray" && o.mode != "grey")
      throw std::runtime_error("--mode takes color, gray or bw, not '" + o.mode + "'");
    d.SetLong(kSamplesPerPixel, samples);
    d.SetLong(kBitsPerSample, bits);
  }
  if (o.dpi > 0) {
    d.SetRational(kXResolution, PixRational{o.dpi, 1});
    d.SetRational(kYResolution, PixRational{o.dpi, 1});
  }
  d.SetLong(kScanType, o.duplex ? kScanTypeDuplex : kScanTypeSimplex);
  if (!o.pageSize.empty()) d.SetText(kPageSize, ResolvePageSize(d, o.pageSize));
}

namespace {

// One batch; its pages are numbered on from `before`. Returns the exit
// status and leaves the batch's pages and the error that ended it.
int ScanOneBatch(IsisDriver& d, const ScanOptions& o, const std::string& pattern, int before,
                 std::FILE* out, std::FILE* err, int* scanned, int* ended) {
  const auto start = std::chrono::steady_clock::now();
  int32_t result = d.Message(PIX_DRV_NSTACK);
  if (result != 0) throw IsisError{PIX_DRV_NSTACK, result};
  int pages = 0;
  int failure = 0;  // the error that ended the batch
  std::vector<uint8_t> buffer(kDataBuffer);
  while (o.maxPages == 0 || before + pages < o.maxPages) {
    PixStack stack{0};
    result = d.Message(PIX_DRV_STACK, 0, &stack);
    if (result != 0) {
      failure = IsisError{PIX_DRV_STACK, result}.Code();
      break;
    }
    if (stack.state != PIX_STACK_PAGE) break;
    d.Message(PIX_DRV_NPAGE);
    result = d.Message(PIX_DRV_NZONE);
    if (result != 0) {
      failure = IsisError{PIX_DRV_NZONE, result}.Code();
      break;
    }
    PageImage page;
    page.width = static_cast<uint32_t>(std::max(0L, LongOr(d, kImageWidth, 0)));
    const long length = LongOr(d, kImageLength, 0);
    page.bitsPerSample = static_cast<uint32_t>(LongOr(d, kBitsPerSample, 1));
    page.samplesPerPixel = static_cast<uint32_t>(LongOr(d, kSamplesPerPixel, 1));
    page.photometric = static_cast<uint32_t>(LongOr(d, kPhotometric, page.samplesPerPixel == 3 ? 2 : 1));
    page.xDpi = DpiOf(d, kXResolution);
    page.yDpi = DpiOf(d, kYResolution);
    const long compression = LongOr(d, kCompression, 1);
    const uint64_t expected = length > 0 ? uint64_t{page.BytesPerLine()} * length : 0;

    int end = 0;
    for (;;) {
      PixData data{buffer.data(), kDataBuffer, 0};
      const int32_t r = d.Message(PIX_DRV_DATA, 0, &data);
      page.data.insert(page.data.end(), buffer.begin(), buffer.begin() + data.count);
      if (o.progress && expected > 0)
        std::fprintf(err, "Progress: %.1f%%\r", 100.0 * static_cast<double>(page.data.size()) /
                                                    static_cast<double>(expected));
      if (r != 0) {
        end = IsisError{PIX_DRV_DATA, r}.Code();
        break;
      }
    }
    if (o.progress) std::fputc('\n', err);
    // The side the driver read the page from (0 front, 1 back), while the
    // page's tags are still answered.
    const long driverSide = LongOr(d, kLastPageSide, -1);
    d.Message(PIX_DRV_EZONE);
    d.Message(PIX_DRV_EPAGE);
    if (end != PIX_ERR_ENDZONE && end != PIX_ERR_BATCHSEP) {
      failure = end;
      break;
    }
    d.Message(PIX_DRV_SETNEXT, 0);
    ++pages;
    const int number = before + pages;
    const bool back = o.duplex && number % 2 == 0;
    const int sheet = o.duplex ? (number + 1) / 2 : number;
    std::filesystem::path file = o.outDir / PageFileName(pattern, number, sheet, back);
    if (compression == kCompressionJpeg) {
      // The driver hands the page out as JPEG: it is kept as it came.
      file.replace_extension(".jpg");
      std::FILE* f = std::fopen(file.c_str(), "wb");
      const bool written = f && std::fwrite(page.data.data(), 1, page.data.size(), f) == page.data.size();
      if (f) std::fclose(f);
      if (!written) throw std::runtime_error("cannot write " + file.string());
    } else {
      // A page whose length was open till its end is as long as its data.
      const uint32_t bpl = page.BytesPerLine();
      page.length = length > 0 ? static_cast<uint32_t>(length) : 0;
      if (bpl > 0 && (page.length == 0 || uint64_t{page.length} * bpl > page.data.size()))
        page.length = static_cast<uint32_t>(page.data.size() / bpl);
      if (auto problem = CheckPage(page))
        throw std::runtime_error("page " + std::to_string(number) + ": " + *problem);
      if (o.format == PageFormat::Png)
        WritePng(file, page);
      else
        WriteTiff(file, page, o.compression);
    }
    std::fprintf(out, "Page %d (sheet %d, %s): %ux%u %s, %u dpi, LastPageSide %ld -> %s%s\n",
                 number, sheet, back ? "back" : "front", page.width, page.length, KindText(page),
                 page.xDpi, driverSide, file.c_str(), end == PIX_ERR_BATCHSEP ? " (ends a job)" : "");
    std::fflush(out);
  }
  d.Message(PIX_DRV_ESTACK);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(out, "Scanned %d page%s in %.1f s (%.1f pages per minute)\n", pages,
               pages == 1 ? "" : "s", seconds, seconds > 0 ? pages * 60.0 / seconds : 0.0);
  *scanned = pages;
  *ended = failure;
  // An empty feeder after some pages is the batch's normal end.
  if (failure == PIX_ERR_NOPAGE && pages > 0) failure = 0;
  if (failure == PIX_ERR_NOPAGE) {
    std::fprintf(err, "isisscan: no paper in the feeder (error %d)\n", failure);
    return 1;
  }
  if (failure != 0) {
    std::fprintf(err, "isisscan: the scan ended with error %d after %d page%s\n", failure, pages,
                 pages == 1 ? "" : "s");
    return 1;
  }
  return 0;
}

}  // namespace

int ScanBatch(IsisDriver& d, const ScanOptions& o, std::FILE* out, std::FILE* err) {
  const std::string pattern = o.pattern.empty() ? DefaultPattern(o.format) : o.pattern;
  PageFileName(pattern, 1, 1, false);  // refuses a bad pattern before the scan
  std::error_code ec;
  std::filesystem::create_directories(o.outDir, ec);
  if (ec) throw std::runtime_error("cannot create " + o.outDir.string() + ": " + ec.message());
  int total = 0;
  int status = 0;
  for (int batch = 0; batch < std::max(1, o.batches); ++batch) {
    int pages = 0, ended = 0;
    status = ScanOneBatch(d, o, pattern, total, out, err, &pages, &ended);
    total += pages;
    if (status == 0 || ended == PIX_ERR_NOPAGE) break;
    if (o.maxPages != 0 && total >= o.maxPages) break;
  }
  return status;
}
