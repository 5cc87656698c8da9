// A batch as an ISIS application scans it: new stack, then per page the
// stack, page, zone and data messages, then the end of the stack.
#include "BatchScan.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "Barcodes.h"
#include "HomeFolders.h"
#include "TagValues.h"
#include "WriterPool.h"
#include "kit/pixerr.h"
#include "platform/folders.h"

namespace {

enum : uint16_t {
  kImageWidth = 256,
  kImageLength = 257,
  kBitsPerSample = 258,
  kCompression = 259,
  kDataOrientation = 276,
  kPhotometric = 262,
  kSamplesPerPixel = 277,
  kXResolution = 282,
  kYResolution = 283,
  kPageSize = 1294,
  kPageSizeEx = 2121,
  kTagAutoSize = 1403,
  kMargin = 5316,
  kMarginmm = 5317,
  kLastPageSide = 1791,
  kRecognizedAngle = 1841,
  kScanType = 1300,
  kDetectDoubleFeedUltrasonic = 1844,
  kDetectDoubleFeedLength = 5319,
  kConfig1 = 1537,
  kRecognizeDirection = 1840,
  kTovDeskew = 4176,
  kTagDeleteHole = 1891,
  kManualFeedEx = 4193,  // the driver serves it as its tag 2140
  kTagBatchPartition = 1803,
  kPatchcodeEnable = 5314,
  kJobSepDetected = 1448,
  kTagBlankSkip = 5440,
  kBlankSkipSliceNew = 1917,
  kTagScannedPageCount = 1829,
  kTagSpreadSize = 1831,
  kWindow = 1690,
  kWindowCountBack = 1707,
  kWindowCountFront = 1708,
  kDetectPageType = 5792,
};
// Automatic colour detection's windows: colour in the first of each side,
// black and white in the second.
constexpr long kColourWindows[] = {1, -1};
constexpr long kBiLevelWindows[] = {2, -2};
constexpr long kScanTypeSimplex = 3, kScanTypeDuplex = 4;
// The page-size list's entry for the size of each sheet.
constexpr char kAutoDetection[] = "Auto-detection";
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
  throw UsageError("no page size '" + name + "'; the driver offers:" + known);
}

// The signal that asked the scan to end; written by a signal handler, so
// a lock-free atomic.
std::atomic<int> g_interruption{0};
static_assert(std::atomic<int>::is_always_lock_free);

const char* SignalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "a signal";
  }
}

}  // namespace

void InterruptScan(int signal) { g_interruption.store(signal); }

int ScanInterruption() { return g_interruption.load(); }

std::string DescribeError(IsisDriver& d, int code) {
  std::string text;
  try {
    text = d.ErrorText(code);
  } catch (...) {
  }
  if (text.empty()) return "error " + std::to_string(code);
  return text + " (error " + std::to_string(code) + ")";
}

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

// The devices of devices.conf whose description is another model's: the
// driver lists only its own model, so that they never show as connections.
std::string OtherModelsIn(const std::filesystem::path& conf) {
  constexpr const char* kModel = "TORVI VX-2200A USB";
  std::ifstream in(conf);
  std::string line, found;
  while (std::getline(in, line)) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    const std::string name = line.substr(start, line.find_first_of(" \t", start) - start);
    const size_t at = line.find(" description=");
    if (at == std::string::npos) continue;
    size_t from = at + std::string(" description=").size(), to;
    if (from < line.size() && line[from] == '"') {
      to = line.find('"', ++from);
    } else {
      to = line.find_first_of(" \t", from);
    }
    const std::string description = line.substr(from, to == std::string::npos ? std::string::npos : to - from);
    if (description != kModel)
      found += (found.empty() ? "" : ", ") + name + " (description \"" + description + "\")";
  }
  return found;
}

void CheckChosenDeviceIsListed(IsisDriver& d) {
  const std::string current = d.GetText(kConfig1);
  const size_t on = current.rfind(" on ");
  if (on == std::string::npos || on + 4 >= current.size()) return;
  const std::string chosen = current.substr(on + 4);
  std::string listed;
  for (const IsisDriver::Connection& c : d.Connections()) {
    if (c.name == chosen) return;
    if (c.name != "None") listed += (listed.empty() ? "'" : ", '") + c.name + "'";
  }
  if (listed.empty()) return;
  throw std::runtime_error("the scanner chosen before, '" + chosen +
                           "', is no longer listed (isisscan -L lists the scanners); choose one "
                           "with -d NAME: " + listed);
}

void ExplainMissingScanner(IsisDriver& d) {
  for (const IsisDriver::Connection& c : d.Connections())
    if (c.name != "None") return;
  const std::filesystem::path conf = platform::FolderPath(platform::Folder::Home) / "devices.conf";
  std::error_code ec;
  if (!std::filesystem::exists(conf, ec)) return;
  const std::string others = OtherModelsIn(conf);
  if (others.empty())
    throw std::runtime_error("the driver lists no scanner: " + conf.string() +
                             " lists none; add a scanner's line there (without the file there is "
                             "one emulated scanner)");
  throw std::runtime_error("the driver lists no scanner of " + conf.string() +
                           ": it takes only the model \"TORVI VX-2200A USB\", and " + others +
                           " is another; give a VX-2200A the description \"TORVI VX-2200A USB\" "
                           "there (or leave out description=)");
}

// --rotate: the data orientation turns each page clockwise (2 and 4 are
// the two quarter turns as ISIS counts them: 4 a quarter clockwise); the
// direction recognition, when on, would overrule it and is switched off.
// "auto" switches the recognition on instead.
void ApplyRotation(IsisDriver& d, const std::string& rotate) {
  if (rotate == "auto") {
    SetTagValue(d, kRecognizeDirection, CheckTagValue(d, kRecognizeDirection, "RecognizeDirection", "1"));
    return;
  }
  static constexpr struct {
    const char* angle;
    const char* orientation;
  } kTurns[] = {{"0", "1"}, {"90", "4"}, {"180", "3"}, {"270", "2"}};
  for (const auto& turn : kTurns) {
    if (rotate != turn.angle) continue;
    SetTagValue(d, kRecognizeDirection, CheckTagValue(d, kRecognizeDirection, "RecognizeDirection", "0"));
    SetTagValue(d, kDataOrientation, CheckTagValue(d, kDataOrientation, "DataOrientation", turn.orientation));
    return;
  }
  throw UsageError("--rotate takes 0, 90, 180, 270 or auto, not '" + rotate + "'");
}

// --manual-feed: the feeding as ManualFeedEx counts it; a mode the model
// does not offer is refused with the ones it does.
void ApplyFeeding(IsisDriver& d, const std::string& feed) {
  static constexpr struct {
    const char* name;
    const char* value;
  } kFeeds[] = {{"standard", "0"}, {"manual", "1"}, {"panel", "2"}, {"auto", "3"}};
  for (const auto& f : kFeeds) {
    if (feed != f.name) continue;
    try {
      SetTagValue(d, kManualFeedEx, CheckTagValue(d, kManualFeedEx, "ManualFeedEx", f.value));
    } catch (const UsageError&) {
      std::string offered;
      for (const auto& g : kFeeds) {
        try {
          CheckTagValue(d, kManualFeedEx, "ManualFeedEx", g.value);
          offered += std::string(offered.empty() ? "" : ", ") + g.name;
        } catch (const UsageError&) {
        }
      }
      throw UsageError("--manual-feed " + feed + ": this scanner does not feed so; it offers " + offered);
    }
    return;
  }
  throw UsageError("--manual-feed takes standard, manual, panel or auto, not '" + feed + "'");
}

// --batch-separation: the scanner's own separation as TagBatchPartition
// counts it. It needs a feeding that pauses (not standard), so it is set
// after the feeding; a way the scanner does not offer now is refused with
// the ones it does.
void ApplySeparation(IsisDriver& d, const std::string& separation) {
  if (separation == "patch") {
    // Patch codes separate whatever the feeding; the driver arranges the
    // job separation that goes with them.
    SetTagValue(d, kPatchcodeEnable, CheckTagValue(d, kPatchcodeEnable, "PatchcodeEnable", "1"));
    if (LongOr(d, kPatchcodeEnable, 0) != 1)
      throw UsageError("--batch-separation patch: the scanner does not look for patch codes now");
    return;
  }
  static constexpr struct {
    const char* name;
    const char* value;
  } kWays[] = {{"none", "0"}, {"auto", "1"}, {"panel", "2"}};
  for (const auto& w : kWays) {
    if (separation != w.name) continue;
    try {
      SetTagValue(d, kTagBatchPartition,
                  CheckTagValue(d, kTagBatchPartition, "TagBatchPartition", w.value));
    } catch (const UsageError&) {
      std::string offered;
      for (const auto& v : kWays) {
        try {
          CheckTagValue(d, kTagBatchPartition, "TagBatchPartition", v.value);
          offered += std::string(offered.empty() ? "" : ", ") + v.name;
        } catch (const UsageError&) {
        }
      }
      throw UsageError("--batch-separation " + separation +
                       ": the scanner does not separate so now (the feeding must not be "
                       "standard); it offers " + offered);
    }
    if (LongOr(d, kTagBatchPartition, 0) != std::stol(w.value))
      throw UsageError("--batch-separation " + separation +
                       ": the scanner does not separate so now (the feeding must not be "
                       "standard)");
    return;
  }
  throw UsageError("--batch-separation takes none, auto, panel or patch, not '" + separation + "'");
}

// --mode auto: as an ISIS application asks for automatic colour detection,
// each side read into a colour window and a black-and-white window, of
// which the scanner's verdict on the page sends one.
void ApplyAutoColour(IsisDriver& d) {
  d.SetLong(kWindowCountFront, 2);
  d.SetLong(kWindowCountBack, 2);
  auto format = [&](const long (&windows)[2], long samples, long bits) {
    for (long w : windows) {
      d.SetLong(kWindow, w);
      d.SetLong(kSamplesPerPixel, samples);
      d.SetLong(kBitsPerSample, bits);
    }
  };
  format(kColourWindows, 3, 8);
  d.SetLong(kWindow, 0);
  // Offered once the first windows read colour.
  try {
    d.SetLong(kDetectPageType, 1);
  } catch (const IsisError&) {
  }
  if (LongOr(d, kDetectPageType, 0) != 1) {
    d.SetLong(kWindowCountFront, 1);
    d.SetLong(kWindowCountBack, 1);
    throw UsageError("--mode auto: the driver offers no automatic colour detection (tag DetectPageType)");
  }
  format(kBiLevelWindows, 1, 1);
  d.SetLong(kWindow, 0);
}

void ApplyScanOptions(IsisDriver& d, const ScanOptions& o) {
  const bool autoColour = o.mode == "auto";
  if (autoColour) {
    ApplyAutoColour(d);
  } else if (!o.mode.empty()) {
    long bits = 8, samples = 1;
    if (o.mode == "color" || o.mode == "colour")
      samples = 3;
    else if (o.mode == "bw" || o.mode == "lineart")
      bits = 1;
    else if (o.mode != "gray" && o.mode != "grey")
      throw UsageError("--mode takes color, gray, bw or auto, not '" + o.mode + "'");
    d.SetLong(kSamplesPerPixel, samples);
    d.SetLong(kBitsPerSample, bits);
  }
  if (o.dpi > 0) {
    // A resolution the driver does not offer is refused, not rounded to one
    // it does.
    try {
      CheckTagValue(d, kXResolution, "XResolution", std::to_string(o.dpi));
      CheckTagValue(d, kYResolution, "YResolution", std::to_string(o.dpi));
    } catch (const UsageError&) {
      throw UsageError("--dpi " + std::to_string(o.dpi) +
                       ": the driver offers no such resolution; it offers " +
                       ChoicesText(d, kXResolution));
    }
    d.SetRational(kXResolution, PixRational{o.dpi, 1});
    d.SetRational(kYResolution, PixRational{o.dpi, 1});
    // The main window's values are the first windows' only.
    if (autoColour) {
      for (long w : kBiLevelWindows) {
        d.SetLong(kWindow, w);
        d.SetRational(kXResolution, PixRational{o.dpi, 1});
        d.SetRational(kYResolution, PixRational{o.dpi, 1});
      }
      d.SetLong(kWindow, 0);
    }
  }
  // Blank pages are skipped on sheets whose two sides are read one after
  // the other, as the one-sided scan type with the skip on reads them.
  d.SetLong(kScanType, o.duplex && !o.skipBlank ? kScanTypeDuplex : kScanTypeSimplex);
  if (o.spread && (o.duplex || o.skipBlank))
    throw UsageError("--spread reads both sides of each sheet as one page: not with --duplex or --skip-blank");
  if (o.spread) SetTagValue(d, kTagSpreadSize, CheckTagValue(d, kTagSpreadSize, "TagSpreadSize", "1"));
  if (o.skipBlank) {
    SetTagValue(d, kTagBlankSkip, CheckTagValue(d, kTagBlankSkip, "TagBlankSkip", "1"));
    if (o.skipBlankThreshold >= 0)
      SetTagValue(d, kBlankSkipSliceNew,
                  CheckTagValue(d, kBlankSkipSliceNew, "BlankSkipSliceNew", std::to_string(o.skipBlankThreshold)));
  }
  // Before the page size: the driver lays a page size's area out in the
  // data orientation, so a size chosen before a quarter turn would keep the
  // unturned page's width and length and the scan would cut the page short.
  if (!o.rotate.empty()) ApplyRotation(d, o.rotate);
  const bool autoSize = o.autoSize || strcasecmp(o.pageSize.c_str(), "auto") == 0;
  if (autoSize) {
    // As an application chooses it: the page-size list's automatic entry.
    try {
      d.SetText(kPageSizeEx, kAutoDetection);
    } catch (const IsisError&) {
    }
    if (LongOr(d, kTagAutoSize, 0) != 1)
      throw UsageError("the driver offers no automatic page size now (tag TagAutoSize is off)");
  } else if (!o.pageSize.empty()) {
    d.SetText(kPageSize, ResolvePageSize(d, o.pageSize));
  }
  if (o.marginGiven) {
    d.SetLong(kMargin, o.marginMm != 0 ? 1 : 0);
    if (o.marginMm != 0) {
      try {
        CheckTagValue(d, kMarginmm, "Marginmm", std::to_string(o.marginMm));
      } catch (const UsageError&) {
        throw UsageError("--margin " + std::to_string(o.marginMm) +
                         ": the driver offers no such margin; it offers " + ChoicesText(d, kMarginmm));
      }
      d.SetLong(kMarginmm, o.marginMm);
    }
  }
  if (!o.doubleFeed.empty()) {
    const bool length = o.doubleFeed == "length", ultrasonic = o.doubleFeed == "ultrasonic";
    if (!length && !ultrasonic && o.doubleFeed != "off")
      throw UsageError("--double-feed takes length, ultrasonic or off, not '" + o.doubleFeed + "'");
    d.SetLong(kDetectDoubleFeedLength, length ? 1 : 0);
    d.SetLong(kDetectDoubleFeedUltrasonic, ultrasonic ? 1 : 0);
  }
  if (o.deskew) SetTagValue(d, kTovDeskew, CheckTagValue(d, kTovDeskew, "TovDeskew", "1"));
  if (o.deleteHole) SetTagValue(d, kTagDeleteHole, CheckTagValue(d, kTagDeleteHole, "TagDeleteHole", "1"));
  if (!o.feed.empty()) ApplyFeeding(d, o.feed);
  if (!o.separation.empty()) ApplySeparation(d, o.separation);
}

uint64_t AnnouncedBytes(IsisDriver& d) {
  PageImage page;
  page.width = static_cast<uint32_t>(std::max(0L, LongOr(d, kImageWidth, 0)));
  page.bitsPerSample = static_cast<uint32_t>(LongOr(d, kBitsPerSample, 1));
  page.samplesPerPixel = static_cast<uint32_t>(LongOr(d, kSamplesPerPixel, 1));
  const long length = LongOr(d, kImageLength, 0);
  return length > 0 ? uint64_t{page.BytesPerLine()} * static_cast<uint64_t>(length) : 0;
}

int ReceiveZone(IsisDriver& d, PageBytes& data, uint64_t announced, uint32_t chunk,
                const std::function<void(size_t)>& onData) {
  data.clear();
  // Room for the page the driver announced and one request beyond it, so
  // that every request still asks for a whole chunk and the page is never
  // moved while it grows.
  if (announced > 0) data.reserve(announced + chunk);
  for (;;) {
    const size_t have = data.size();
    data.resize(have + chunk);  // the driver fills it: not cleared first
    PixData request{data.data() + have, chunk, 0};
    const int32_t r = d.Message(PIX_DRV_DATA, 0, &request);
    data.resize(have + std::min(request.count, chunk));
    if (onData) onData(data.size());
    if (r != 0) return IsisError{PIX_DRV_DATA, r}.Code();
  }
}

namespace {

// How a batch ended.
struct BatchEnd {
  int pages = 0;         // pages taken and handed on
  int error = 0;         // the driver's error that ended it
  bool written = true;   // every page was written
  bool interrupted = false;  // InterruptScan ended it
};

// Passes an interruption on to the driver as a cancel while the batch
// waits in the stack message for its next page: with automatic feeding the
// driver waits there for more paper and would never return otherwise. A
// page in hand is never cut short: outside that wait the interruption is
// only looked at between pages.
class InterruptionRelay {
 public:
  explicit InterruptionRelay(IsisDriver& d) : thread_([this, &d](std::stop_token stop) { Run(d, stop); }) {}
  ~InterruptionRelay() {
    thread_.request_stop();
    wake_.notify_all();
  }
  InterruptionRelay(const InterruptionRelay&) = delete;
  InterruptionRelay& operator=(const InterruptionRelay&) = delete;

  // Around the stack message.
  void StartWaiting() {
    std::lock_guard lock(mutex_);
    waiting_ = true;
  }
  // Whether the wait just ended was cancelled.
  bool EndWaiting() {
    std::lock_guard lock(mutex_);
    waiting_ = false;
    return cancelled_;
  }

 private:
  void Run(IsisDriver& d, const std::stop_token& stop) {
    constexpr auto kPoll = std::chrono::milliseconds(50);
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
      if (waiting_ && !cancelled_ && ScanInterruption() != 0) {
        // The cancel only sets the driver's requests: quick enough to send
        // under the lock, which keeps it inside the wait.
        d.Message(PIX_DRV_CANCEL);
        cancelled_ = true;
      }
      wake_.wait_for(lock, stop, kPoll, [] { return false; });
    }
  }

  std::mutex mutex_;
  std::condition_variable_any wake_;
  bool waiting_ = false;
  bool cancelled_ = false;
  std::jthread thread_;  // last: starts once the members above exist
};

// What to do when the first page found the feeder empty. The emulated
// scanner's feeder stays empty when it cannot use what VX_FEEDER names (a
// damaged image among the folder's files): its own message, printed before
// the scan ended, names the file and what is wrong with it.
std::string EmptyFeederAdvice() {
  const char* feeder = std::getenv("VX_FEEDER");
  if (!feeder || !*feeder) return "put the pages in the feeder and scan again";
  return std::string("the emulated scanner's feeder (VX_FEEDER=") + feeder +
         ") gave no sheet; when it could not use that folder or a file in it, the emulator's "
         "message above names the file and what is wrong with it";
}

// One batch; its pages are numbered on from `before`. Returns the exit
// status. `pool` is null when pages are discarded.
int ScanOneBatch(IsisDriver& d, const ScanOptions& o, const std::string& pattern, int before,
                 PageWriterPool* pool, std::FILE* out, std::FILE* err, BatchEnd* ended) {
  const auto start = std::chrono::steady_clock::now();
  const size_t failedBefore = pool ? pool->Failures().size() : 0;
  // The sides read before this batch: the driver counts on across batches.
  const long scannedBefore = o.skipBlank ? std::max(0L, LongOr(d, kTagScannedPageCount, 0)) : 0;
  std::vector<long> delivered;  // the sides of the batch handed on, from 1
  std::vector<long> separatorSheets;  // the patch sheets that ended a job, from 1
  int32_t result = d.Message(PIX_DRV_NSTACK);
  if (result != 0) throw IsisError{PIX_DRV_NSTACK, result};
  int pages = 0;
  int jobs = 1;  // the scanner's separations end one and begin the next
  int failure = 0;  // the error that ended the batch
  bool refused = false;  // the writers took no more pages
  // Each page handed to the writers, by its file, and the page the writers
  // refused: a page that is not written is named as the page lines name it.
  std::vector<std::pair<std::filesystem::path, std::string>> handed;
  std::string refusedPage;
  PageBytes spare;  // a discarded page's buffer, for the next page
  bool interrupted = false;
  // The sheets handed on so far in duplex, and the sides of the last one.
  int sheets = (before + 1) / 2, sheetSides = 0;
  bool lastBack = false;
  InterruptionRelay relay(d);
  while (o.maxPages == 0 || before + pages < o.maxPages) {
    if (ScanInterruption() != 0) {
      interrupted = true;
      break;
    }
    const int number = before + pages + 1;
    PixStack stack{0};
    relay.StartWaiting();
    result = d.Message(PIX_DRV_STACK, 0, &stack);
    if (relay.EndWaiting()) {
      interrupted = true;
      break;
    }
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

    page.data = pool ? pool->TakeBuffer() : std::move(spare);
    // One line per page: rewritten as the data come on a terminal, written
    // once the page is in otherwise.
    const auto progressText = [&](size_t have) {
      char text[64];
      if (expected > 0)
        std::snprintf(text, sizeof text, "Progress: page %d, %.1f%%", number,
                      100.0 * static_cast<double>(have) / static_cast<double>(expected));
      else
        std::snprintf(text, sizeof text, "Progress: page %d, %zu bytes", number, have);
      return std::string(text);
    };
    std::function<void(size_t)> progress;
    if (o.progress && o.progressInPlace)
      progress = [&](size_t have) {
        std::fprintf(err, "\r%s", progressText(have).c_str());
        std::fflush(err);
      };
    const int end = ReceiveZone(d, page.data, compression == kCompressionJpeg ? 0 : expected,
                                kDataBuffer, progress);
    if (o.progress)
      std::fprintf(err, "%s%s\n", o.progressInPlace ? "\r" : "",
                   progressText(page.data.size()).c_str());
    // The side the driver read the page from (0 front, 1 back), while the
    // page's tags are still answered.
    const long driverSide = LongOr(d, kLastPageSide, -1);
    // The direction the driver found the page's text in (1 upright, 2, 3
    // and 4 a quarter, a half and three quarters clockwise), while it looks.
    const std::string direction =
        o.rotate == "auto" ? ", RecognizedAngle " + std::to_string(LongOr(d, kRecognizedAngle, -1)) : std::string();
    // Whether the driver found a job's end with this page.
    const long jobSepDetected = LongOr(d, kJobSepDetected, 0);
    const std::vector<PageBarcodes::Code> codes =
        o.barcodes ? PageBarcodes::ReadZone(d) : std::vector<PageBarcodes::Code>{};
    const long scannedWith = o.skipBlank ? LongOr(d, kTagScannedPageCount, -1) : -1;
    d.Message(PIX_DRV_EZONE);
    d.Message(PIX_DRV_EPAGE);
    if (end != PIX_ERR_ENDZONE && end != PIX_ERR_BATCHSEP) {
      failure = end;
      break;
    }
    d.Message(PIX_DRV_SETNEXT, 0);
    // The driver stands a separation in with a page of one line ending the
    // job: it is no sheet's page, and the pages after it are the next job's.
    // Its length tag may still give the page it stands in for: its data
    // tell it.
    const uint32_t lineBytes = page.BytesPerLine();
    if (end == PIX_ERR_BATCHSEP && (length <= 1 || (lineBytes > 0 && page.data.size() <= lineBytes))) {
      // The patch sheet is the one after the sheets the driver has counted
      // (its front may be counted already): neither side is a blank page.
      if (scannedWith >= scannedBefore) separatorSheets.push_back((scannedWith - scannedBefore + 2) / 2);
      ++jobs;
      std::fprintf(out, "Job %d ends after page %d (JobSepDetected %ld); job %d begins\n", jobs - 1,
                   number - 1, jobSepDetected, jobs);
      std::fflush(out);
      if (!pool) spare = std::move(page.data);
      continue;
    }
    // The side is the one the driver read the page from: a sheet whose
    // side the driver dropped (a patch sheet's) leaves no gap in the names.
    // A page is the other side of the page before it while that sheet has
    // one side handed on; otherwise it begins a sheet.
    bool back = o.duplex && (driverSide >= 0 ? driverSide == 1 : number % 2 == 0);
    if (o.duplex) {
      if (sheetSides == 1 && back != lastBack) {
        sheetSides = 2;
      } else {
        ++sheets;
        sheetSides = 1;
      }
      lastBack = back;
    }
    int sheet = o.duplex ? sheets : number;
    if (o.skipBlank) {
      // The sides the driver has read so far, this page's among them: its
      // sheet and side, whatever pages were dropped before it.
      const long side = scannedWith >= 0 ? scannedWith - scannedBefore : -1;
      if (side > 0) {
        sheet = static_cast<int>((side + 1) / 2);
        back = side % 2 == 0;
        delivered.push_back(side);
      } else {
        back = driverSide == 1;
      }
    }
    std::filesystem::path folder = o.outDir;
    if (o.jobFolders) {
      // Each job's pages in a folder of its own, made with its first page.
      char name[16];
      std::snprintf(name, sizeof name, "job%03d", jobs);
      folder /= name;
      if (pool) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) throw std::runtime_error("cannot create " + folder.string() + ": " + ec.message());
      }
    }
    std::filesystem::path file = folder / PageFileName(pattern, number, sheet, back);
    const bool jpeg = compression == kCompressionJpeg;
    if (jpeg) {
      // The driver hands the page out as JPEG: it is kept as it came.
      file.replace_extension(".jpg");
    } else {
      // A page whose length was open till its end is as long as its data.
      const uint32_t bpl = page.BytesPerLine();
      page.length = length > 0 ? static_cast<uint32_t>(length) : 0;
      if (bpl > 0 && (page.length == 0 || uint64_t{page.length} * bpl > page.data.size()))
        page.length = static_cast<uint32_t>(page.data.size() / bpl);
      if (auto problem = CheckPage(page))
        throw std::runtime_error("page " + std::to_string(number) + ": " + *problem);
    }
    const PageImage shape = [&] {
      PageImage s;
      s.width = page.width;
      s.length = page.length;
      s.bitsPerSample = page.bitsPerSample;
      s.samplesPerPixel = page.samplesPerPixel;
      s.xDpi = page.xDpi;
      return s;
    }();
    const std::string pageName = "page " + std::to_string(number) + " (sheet " + std::to_string(sheet) +
                                 (back ? ", back)" : ", front)");
    if (pool) {
      PageJob job;
      job.file = file;
      job.page = std::move(page);
      job.format = o.format;
      job.compression = o.compression;
      job.pngLevel = o.pngLevel;
      job.raw = jpeg;
      if (!pool->Submit(std::move(job))) {
        refused = true;
        refusedPage = pageName + " not written to " + file.string();
        break;
      }
      handed.emplace_back(file, pageName);
    } else {
      spare = std::move(page.data);
    }
    ++pages;
    const std::string codeTexts = o.barcodes ? o.barcodes->TakePage(number, file, codes) : std::string();
    std::fprintf(out, "Page %d (sheet %d, %s): %ux%u %s, %u dpi, LastPageSide %ld%s -> %s%s%s\n",
                 number, sheet, back ? "back" : "front", shape.width, shape.length, KindText(shape),
                 shape.xDpi, driverSide, direction.c_str(), pool ? file.c_str() : "(not written)",
                 end == PIX_ERR_BATCHSEP ? " (ends a job)" : "", codeTexts.c_str());
    std::fflush(out);
    if (end == PIX_ERR_BATCHSEP) {
      ++jobs;
      std::fprintf(out, "Job %d ends after page %d (JobSepDetected %ld); job %d begins\n", jobs - 1,
                   number, jobSepDetected, jobs);
      std::fflush(out);
    }
  }
  d.Message(PIX_DRV_ESTACK);
  // The batch is done when its pages are on disk.
  if (pool) pool->Drain();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A page the writers refused was scanned all the same.
  const int scanned = pages + (refused ? 1 : 0);
  std::fprintf(out, "Scanned %d page%s in %.1f s (%.1f pages per minute)\n", scanned,
               scanned == 1 ? "" : "s", seconds, seconds > 0 ? scanned * 60.0 / seconds : 0.0);
  if (jobs > 1) std::fprintf(out, "The scanner separated the pages into %d jobs\n", jobs);
  if (o.barcodes) {
    ReportBarcodes(*o.barcodes, out);
    ReportUpcForm(d, *o.barcodes, out);
  }
  int skipped = 0;
  if (o.skipBlank) {
    const long scanned = std::max(0L, LongOr(d, kTagScannedPageCount, 0) - scannedBefore);
    std::string which;
    for (long side = 1; side <= scanned; ++side) {
      if (std::find(delivered.begin(), delivered.end(), side) != delivered.end()) continue;
      if (std::find(separatorSheets.begin(), separatorSheets.end(), (side + 1) / 2) != separatorSheets.end())
        continue;
      ++skipped;
      which += (which.empty() ? "" : ", ") + std::string("sheet ") + std::to_string((side + 1) / 2) +
               (side % 2 == 0 ? " back" : " front");
    }
    std::fprintf(out, "Skipped %d blank page%s%s%s\n", skipped, skipped == 1 ? "" : "s",
                 which.empty() ? "" : ": ", which.c_str());
  }
  ended->pages = pages;
  ended->error = failure;
  const std::vector<std::string> failures = pool ? pool->Failures() : std::vector<std::string>{};
  const int failed = static_cast<int>(failures.size() - failedBefore);
  const int written = pool ? pages - failed : 0;
  const std::string folder = std::filesystem::absolute(o.outDir).lexically_normal().string();
  if (pool)
    std::fprintf(out, "%d page%s written to %s\n", written, written == 1 ? "" : "s",
                 folder.c_str());
  else
    std::fprintf(out, "No page written (--discard)\n");
  // Each page that is not written: which, where and why.
  const std::vector<std::filesystem::path> failedFiles =
      pool ? pool->FailedFiles() : std::vector<std::filesystem::path>{};
  std::vector<std::string> unwritten;
  for (size_t i = failedBefore; i < failures.size(); ++i) {
    std::string page;
    for (const auto& [file, name] : handed)
      if (i < failedFiles.size() && file == failedFiles[i]) page = name;
    if (page.empty()) {
      std::fprintf(err, "isisscan: %s\n", failures[i].c_str());
      continue;
    }
    unwritten.push_back(page.substr(5, page.find(' ', 5) - 5));
    std::fprintf(err, "isisscan: %s not written to %s: %s\n", page.c_str(), failedFiles[i].c_str(),
                 failures[i].c_str());
  }
  if (refused) {
    unwritten.push_back(refusedPage.substr(5, refusedPage.find(' ', 5) - 5));
    std::fprintf(err, "isisscan: %s: the scan stopped when a page could not be written\n",
                 refusedPage.c_str());
  }
  if (failed > 0 || refused) {
    const int count = failed + (refused ? 1 : 0);
    std::string which;
    for (size_t i = 0; i < unwritten.size(); ++i)
      which += (i == 0 ? "" : i + 1 == unwritten.size() ? " and " : ", ") + unwritten[i];
    if (!which.empty()) which = std::string(" (") + (unwritten.size() == 1 ? "page " : "pages ") + which + ")";
    std::fprintf(err,
                 "isisscan: %d page%s not written%s: mend what the lines above name and scan "
                 "those sheets again\n",
                 count, count == 1 ? "" : "s", which.c_str());
  }
  if (interrupted) {
    const int signal = ScanInterruption();
    std::fprintf(err, "isisscan: the scan was interrupted (%s) after %d page%s; %d written to %s\n",
                 SignalName(signal), pages, pages == 1 ? "" : "s", written, folder.c_str());
    ended->interrupted = true;
    return 128 + signal;
  }
  if (failed > 0 || refused) {
    ended->written = false;
    return 1;
  }
  // An empty feeder after some pages is the batch's normal end, also when
  // every page was blank and dropped.
  if (failure == PIX_ERR_NOPAGE && (pages > 0 || skipped > 0)) failure = 0;
  if (failure == PIX_ERR_NOPAGE) {
    std::fprintf(err, "isisscan: no paper in the feeder (error %d): %s\n", failure,
                 EmptyFeederAdvice().c_str());
    return 1;
  }
  if (failure != 0) {
    std::string text;
    try {
      text = d.ErrorText(failure);
    } catch (...) {
    }
    std::fprintf(err, "isisscan: the scan ended with error %d after %d page%s%s%s\n", failure,
                 pages, pages == 1 ? "" : "s", text.empty() ? "" : ": ", text.c_str());
    NameUnwritableHomeFolder(failure, err);
    return 1;
  }
  return 0;
}

}  // namespace

int ScanBatch(IsisDriver& d, const ScanOptions& o, std::FILE* out, std::FILE* err) {
  const std::string pattern = o.pattern.empty() ? DefaultPattern(o.format) : o.pattern;
  PageFileName(pattern, 1, 1, false);  // refuses a bad pattern before the scan
  if (o.pngLevel < 0 || o.pngLevel > kMaxPngLevel)
    throw std::invalid_argument("the PNG level is 0 to " + std::to_string(kMaxPngLevel));
  std::unique_ptr<PageWriterPool> pool;
  if (!o.discard) {
    std::error_code ec;
    std::filesystem::create_directories(o.outDir, ec);
    if (ec) throw std::runtime_error("cannot create " + o.outDir.string() + ": " + ec.message());
    const unsigned writers = o.writers > 0 ? o.writers : PageWriterPool::DefaultThreads();
    // One page waits for a writer: the writers take pages as fast as the
    // driver hands them over, and each page that waits is a whole page's
    // memory (25 MB in colour at 300 dpi).
    pool = std::make_unique<PageWriterPool>(writers, 1);
  }
  // The scanner's wait for more paper shows nothing of itself.
  if (o.feed == "auto") {
    std::fprintf(err,
                 "isisscan: --manual-feed auto: once the feeder is empty the scanner waits for more "
                 "paper; Ctrl-C ends the wait and the batch, with the pages scanned written\n");
    std::fflush(err);
  }
  int total = 0;
  int status = 0;
  for (int batch = 0; batch < std::max(1, o.batches); ++batch) {
    BatchEnd ended;
    status = ScanOneBatch(d, o, pattern, total, pool.get(), out, err, &ended);
    total += ended.pages;
    if (!ended.written || ended.interrupted) break;
    if (status == 0 || ended.error == PIX_ERR_NOPAGE) break;
    if (o.maxPages != 0 && total >= o.maxPages) break;
  }
  return status;
}
