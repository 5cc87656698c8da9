// The scan path of the device: the hopper, the frames of raw lines that a
// SCAN starts and READ drains, and what the device measures of each page.
#include "scan_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "bytes.h"
#include "engine.h"
#include "fed_log.h"
#include "feeder.h"
#include "devsim/operator.h"
#include "sensor_layout.h"

namespace devsim {
namespace {

constexpr const char* kFeederVariable = "VX_FEEDER";
constexpr double kMillimetresPerInch = 25.4;

// Descriptor offsets (the descriptor follows the 8-byte window header).
constexpr size_t kIdAt = 0;
constexpr size_t kXResolutionAt = 2;
constexpr size_t kYResolutionAt = 4;
constexpr size_t kLeftAt = 6;
constexpr size_t kTopAt = 10;
constexpr size_t kWidthAt = 14;
constexpr size_t kLengthAt = 18;
constexpr size_t kCompositionAt = 25;
constexpr size_t kBitsAt = 26;

constexpr uint8_t kGrey = 2;
constexpr uint8_t kColour = 5;
constexpr uint16_t kMinYResolution = 50;
constexpr uint16_t kMaxYResolution = 1200;

// Page 0x32 parameter places (page byte 0 is the page code).
constexpr size_t kBatchByte = 6;
constexpr uint8_t kBatchBit = 0x40;
constexpr size_t kMaxDocumentsAt = 8;
// The stop key in the panel's first key byte.
constexpr uint8_t kStopKeyBit = 0x40;
constexpr uint8_t kNewFileKeyBit = 0x01;  // in the second key byte

void Increment(std::array<uint8_t, kServicePageSize>& page, size_t offset) {
  PutBe32(&page[offset], GetBe32(&page[offset]) + 1);
}

// A sheet this much wider than the path (rounding of its image's size)
// still fits it.
constexpr double kPathWidthSlackMm = 0.5;

void ReportOnce(const std::string& message) {
  // Guards the last text reported.
  static std::mutex mutex;
  static std::string last;
  std::lock_guard<std::mutex> guard(mutex);
  if (message == last) return;
  last = message;
  std::fprintf(stderr, "devsim: %s\n", message.c_str());
}

// A sheet wider than the paper path (a landscape page, an image turned on
// its side) goes through with its sides beyond the sensor unread: the
// person who fed it hears so, with the file and its width.
void ReportSheetWiderThanPath(const SheetTruth& t) {
  const double path = SensorWidthMm();
  if (!(t.widthMm > path + kPathWidthSlackMm)) return;
  std::fprintf(stderr,
               "devsim: %s is %.1f mm wide, wider than the paper path (%.1f mm): only its middle %.1f mm is "
               "scanned\n",
               t.source.c_str(), t.widthMm, path, path);
}

// A look by a sensor (quiet) leaves the report of a feeder that cannot be
// made to the first feed.
Feeder* TheFeeder(Hopper& h, bool quiet = false) {
  if (!h.made) {
    h.made = true;
    h.fedFromFill = 0;
    h.jammed = false;
    h.doubleFed = false;
    const char* env = std::getenv(kFeederVariable);
    const std::string spec = env && *env ? std::string(env) : h.configuredSpec;
    std::string error;
    h.feeder = CreateFeeder(spec, &error, true, h.placement, true);
    if (!h.feeder) h.feederProblem = "feeder \"" + spec + "\": " + error + "; no sheet is fed until that is mended";
  }
  // The hopper stays empty, so the host hears only "no paper": this line
  // is where the person who filled it learns why.
  if (!quiet && !h.feederProblem.empty()) {
    ReportOnce(h.feederProblem);
    h.feederProblem.clear();
  }
  return h.feeder.get();
}

const Optics& TheOptics(Engine& e) {
  if (!e.hopper.optics) e.hopper.optics = std::make_unique<Optics>(e.nv.patternSeed);
  return *e.hopper.optics;
}

// The lamp colours a grey frame's side is lit with, from the drop-out page:
// its drop-out colour alone, or every colour but its emphasis colour;
// every colour otherwise (a custom colour is the host's to apply).
uint8_t GreyLamps(const ScanModePage& dropOut, int side) {
  constexpr size_t kDropOutColourAt = 7, kEmphasisColourAt = 9;
  constexpr uint8_t kRed = 1, kBlue = 3;
  const uint8_t drop = dropOut[kDropOutColourAt + side];
  const uint8_t emphasis = dropOut[kEmphasisColourAt + side];
  if (drop >= kRed && drop <= kBlue) return static_cast<uint8_t>(1u << (drop - 1));
  if (emphasis >= kRed && emphasis <= kBlue)
    return static_cast<uint8_t>(RawFormat::kAllLamps & ~(1u << (emphasis - 1)));
  return RawFormat::kAllLamps;
}

// The format of a frame from the windows the SCAN list names; false when
// they are missing or cannot be scanned together.
bool FrameFormat(const Engine& e, const std::vector<uint8_t>& list, RawFormat* f,
                 WindowFields* front) {
  const uint16_t divisor = e.state.measurementDivisor;
  const bool adjustment = list[0] >= kFixedLitWindow;
  // An adjustment frame has the geometry of its own window when one was
  // set, else that of the front window.
  uint8_t first = list[0];
  if (adjustment && !e.scan.windows.count(first)) first = kFrontWindow;
  if (!adjustment && list.size() == 2) first = kFrontWindow;
  auto it = e.scan.windows.find(first);
  if (it == e.scan.windows.end()) return false;
  const WindowFields w = DecodeWindow(it->second);
  if (!WindowScannable(w, divisor)) return false;
  if (!adjustment && list.size() == 2) {
    auto back = e.scan.windows.find(kBackWindow);
    if (back == e.scan.windows.end()) return false;
    const WindowFields b = DecodeWindow(back->second);
    if (!WindowScannable(b, divisor) || b.xResolution != w.xResolution ||
        b.yResolution != w.yResolution || b.composition != w.composition || b.bits != w.bits)
      return false;
  }
  f->xResolution = w.xResolution;
  f->yResolution = w.yResolution;
  f->firstPixel = static_cast<uint32_t>(uint64_t{w.left} * w.xResolution / divisor);
  f->pixelCount = static_cast<uint32_t>(uint64_t{w.width} * w.xResolution / divisor);
  f->colour = w.composition == kColour;
  if (!f->colour) {
    const ScanModePage& dropOut = e.scan.scanModePages.at(kDropOutPage);
    for (int side = 0; side < 2; ++side) f->greyLamps[side] = GreyLamps(dropOut, side);
  }
  f->bits = w.bits;
  f->duplex = list.size() == 2;
  *front = w;
  return true;
}

// The back sensor's distance behind the front, as the device reports it in
// its counter page.
double SensorDistanceMm(const Engine& e) {
  constexpr double kMicrometresPerMillimetre = 1000;
  const auto offset = static_cast<int32_t>(GetBe32(e.nv.counterPage.data() + kFrontBackOffsetOffset));
  return offset / kMicrometresPerMillimetre;
}

uint32_t WindowLines(const WindowFields& w, uint16_t divisor) {
  return static_cast<uint32_t>(uint64_t{w.length} * w.yResolution / divisor);
}

// What the front end renders with: the adjust data, then each colour's
// gain and offset registers.
std::vector<uint8_t> FrontEndBlock(const NvData& nv) {
  std::vector<uint8_t> block(nv.adjustData.begin(), nv.adjustData.end());
  const auto registers = ColourRegistersOf(nv);
  block.insert(block.end(), registers.begin(), registers.end());
  return block;
}
static_assert(kAdjustDataSize + kColourRegistersSize == kAdjustWithColourRegisters);

// Renders the frame's lines from `line` on with the device's settings as
// they are now.
void StartRender(Engine& e, Frame& f, uint32_t line) {
  f.render.reset();
  FrameSource source;
  source.target = f.target;
  source.sheet = f.sheet;
  source.tiles = f.tiles;
  source.format = f.format;
  source.backOnly = f.backOnly;
  source.adjust = FrontEndBlock(e.nv);
  source.lamps = e.faults.lamps;
  f.render = std::make_unique<FrameRender>(TheOptics(e), std::move(source), line, f.lines);
}

// What lies still in the path over the sensor: an object the operator put
// there, else a sheet the service feed holds; null for nothing.
std::shared_ptr<const Sheet> HeldInPath(const Engine& e) {
  // The operator's plate and shading sheet cover the whole path, as white
  // as the reference strip.
  static const std::shared_ptr<const Sheet> pathWide = [] {
    Sheet plate;
    plate.truth.source = "operator";
    plate.truth.paper = "plate";
    plate.truth.widthMm = SensorWidthMm();
    plate.truth.heightMm = SensorWidthMm();
    plate.paperWhite = kReferenceWhite;
    return std::make_shared<const Sheet>(std::move(plate));
  }();
  if (InPath() != PathObject::None) return pathWide;
  return e.scan.heldSheet;
}

// Starts the frame of the next page: the loaded sheet, or the adjustment
// target. False (and the command failed) when the windows do not allow it.
bool StartFrame(Engine& e, Command& cmd) {
  ScanState& s = e.scan;
  Frame f;
  WindowFields w;
  if (!FrameFormat(e, s.windowList, &f.format, &w)) {
    cmd.Fail(sense::kInvalidFieldInParameters);
    return false;
  }
  const uint16_t divisor = e.state.measurementDivisor;
  const uint32_t windowLines = WindowLines(w, divisor);
  switch (s.windowList[0]) {
    case kDarkWindow: f.target = Target::DarkReference; break;
    case kLitWindow:
    case kFixedLitWindow: f.target = Target::WhiteReference; break;
    default: f.target = Target::Document; break;
  }
  // Paper or a plate in the path lies between the sensor and the reference
  // strip: the lit adjustment windows read it.
  if (f.target == Target::WhiteReference) {
    if (std::shared_ptr<const Sheet> held = HeldInPath(e)) {
      f.target = Target::HeldPaper;
      f.sheet = std::move(held);
    }
  }
  if (f.target == Target::Document) {
    if (!s.loadedSheet) {
      cmd.Fail(sense::kCommandSequence);
      return false;
    }
    // Where the paper lies in the frame is a fact of this scan: the log
    // and the page's results carry it.
    PlaceForFrame(&s.loadedSheet->truth, w.top, divisor);
    s.loadedSheet->truth.leadMm += RegistrationLeadShiftMm(e);
    f.sheet = ShareSheet(std::move(*s.loadedSheet));
    f.tiles = std::make_shared<const SheetTiles>(f.sheet);
    s.loadedSheet.reset();
    RecordFedSheet(e.hopper.deviceName, f.sheet->truth);
    const bool backOnly = s.windowList.size() == 1 && s.windowList[0] == kBackWindow;
    f.backOnly = backOnly;
    // The frame ends where the first registration value says, past the
    // paper's end (before it, when negative).
    const double trailLines = RegistrationTrailMm(e) * f.format.yResolution / kMillimetresPerInch;
    const uint32_t sheetLines = static_cast<uint32_t>(std::max<double>(
        1, std::ceil(TheOptics(e).SheetLines(*f.sheet, f.format.yResolution) + trailLines)));
    uint32_t delayLines = 0;
    if (f.format.duplex) {
      // The sensors sit apart along the path: the later one sees the sheet
      // by their distance later, and the page lasts until it has passed.
      f.format.backDelayMm = SensorDistanceMm(e);
      const double delay = std::abs(f.format.backDelayMm);
      delayLines = static_cast<uint32_t>(std::ceil(delay * f.format.yResolution / kMillimetresPerInch));
    }
    // Each side gets its whole window (or the whole sheet, when that ends
    // first): the later side's lines come that distance behind the
    // earlier's, so a window shorter than the sheet does not cut the later
    // side short.
    f.lines = (windowLines > 0 ? std::min(sheetLines, windowLines) : sheetLines) + delayLines;
    PageRecord r;
    r.truth = f.sheet->truth;
    r.duplex = f.format.duplex;
    r.backOnly = backOnly;
    r.divisor = divisor;
    r.yResolution = f.format.yResolution;
    r.windowLeft = w.left;
    r.windowWidth = w.width;
    r.windowLength = w.length;
    s.lastPage = std::move(r);
  } else {
    f.lines = windowLines;
  }
  f.lines = std::max<uint32_t>(f.lines, 1);
  f.bytes = uint64_t{f.lines} * RawLineBytes(f.format);
  // The page in flight, if any, leaves the path before this one's lines
  // are rendered.
  s.frame.reset();
  StartRender(e, f, 0);
  s.frame = std::move(f);
  ++s.framesThisScan;
  return true;
}

// Whether the batch of this SCAN may take another sheet.
bool BatchWantsMore(const ScanState& s) {
  if (s.windowList[0] >= kFixedLitWindow) return false;  // one adjustment frame per SCAN
  const ScanModePage& page = s.scanModePages.at(kReadControlPage);
  if (!(page[kBatchByte] & kBatchBit)) return false;
  const uint32_t most = GetBe16(&page[kMaxDocumentsAt]);
  return most == 0 || s.framesThisScan < most;
}

void MarkMeasured(ScanState& s) {
  if (!s.lastPage || !s.frame || s.frame->target != Target::Document) return;
  s.lastPage->measured = true;
  s.lastPage->resultReads.clear();  // results are for the page now through
  s.lastPage->scannedLength = static_cast<uint32_t>(uint64_t{s.frame->lines} *
                                                    s.lastPage->divisor / s.frame->format.yResolution);
}

}  // namespace

uint32_t MillimetresToUnits(double mm, uint16_t divisor) {
  const long v = std::lround(mm * divisor / kMillimetresPerInch);
  return v < 0 ? 0 : static_cast<uint32_t>(v);
}

void PlaceForFrame(SheetTruth* truth, int32_t top, uint16_t divisor) {
  if (divisor == 0) return;
  const double topMm = top * kMillimetresPerInch / divisor;
  truth->leadMm = HalfExtentAlongPathMm(*truth) - truth->heightMm / 2 - topMm;
}

PaperPlace PaperOnSide(const PageRecord& r, bool back) {
  const uint16_t d = r.divisor;
  PaperPlace p;
  p.width = MillimetresToUnits(r.truth.widthMm, d);
  p.length = MillimetresToUnits(r.truth.heightMm, d);
  p.top = MillimetresToUnits(r.truth.leadMm, d);
  const uint32_t missed = MillimetresToUnits(-r.truth.leadMm, d);
  p.length = p.length > missed ? p.length - missed : 0;
  p.left = MillimetresToUnits(r.truth.leftMm, d);
  // The back side's axis across runs the other way.
  const uint32_t sensorWidth = kSensorWidth600 * d / 600;
  if (back) p.left = sensorWidth > p.left + p.width ? sensorWidth - p.left - p.width : 0;
  return p;
}

WindowFields DecodeWindow(const WindowDescriptor& d) {
  WindowFields w;
  w.id = d[kIdAt];
  w.xResolution = static_cast<uint16_t>(GetBe16(&d[kXResolutionAt]));
  w.yResolution = static_cast<uint16_t>(GetBe16(&d[kYResolutionAt]));
  w.left = GetBe32(&d[kLeftAt]);
  w.top = static_cast<int32_t>(GetBe32(&d[kTopAt]));
  w.width = GetBe32(&d[kWidthAt]);
  w.length = GetBe32(&d[kLengthAt]);
  w.composition = d[kCompositionAt];
  w.bits = d[kBitsAt];
  return w;
}

uint32_t SensorPixels(uint16_t xResolution) {
  return 3 * (xResolution == 600 ? kSensorSteps600 : kSensorSteps300);
}

bool WindowScannable(const WindowFields& w, uint16_t divisor) {
  if (divisor == 0) return false;
  if (w.xResolution != 300 && w.xResolution != 600) return false;
  if (w.yResolution < kMinYResolution || w.yResolution > kMaxYResolution) return false;
  if (w.composition != kGrey && w.composition != kColour) return false;
  if (w.bits != 8 && w.bits != 12) return false;
  const uint64_t first = uint64_t{w.left} * w.xResolution / divisor;
  const uint64_t count = uint64_t{w.width} * w.xResolution / divisor;
  return count > 0 && first + count <= SensorPixels(w.xResolution);
}

std::map<uint8_t, ScanModePage> ScanState::DefaultScanModePages() {
  std::map<uint8_t, ScanModePage> pages;
  for (uint8_t code : {kAddOnPage, kReadControlPage, kDropOutPage, kPage3A}) {
    ScanModePage p{};
    p[0] = code;
    p[1] = kScanModeParameterLength;
    pages[code] = p;
  }
  // The power-on read control: batch feeding, the reserved byte 1.
  pages[kReadControlPage][3] = 0x01;
  pages[kReadControlPage][kBatchByte] = kBatchBit;
  return pages;
}

// The operator sees the hopper run empty and fills it again, when the
// configuration says so: the look that found it empty stays empty, the
// next one finds the new fill.
static void RefillOnceSeenEmpty(Hopper& h) {
  if (h.refillsLeft == 0) return;
  --h.refillsLeft;
  h.feeder.reset();
  h.made = false;
  h.refillPressPending = h.newFileWithRefill;
}

bool HopperHasPaper(Engine& e) {
  Hopper& h = e.hopper;
  const Feeder* feeder = TheFeeder(h);
  if (e.faults.noPaper || !feeder) return false;
  if (!feeder->Empty()) {
    if (h.refillPressPending) {
      h.refillPressPending = false;
      e.state.pressedKeys[1] |= kNewFileKeyBit;
    }
    return true;
  }
  RefillOnceSeenEmpty(h);
  return false;
}

bool HopperHoldsSheets(Engine& e) {
  const Feeder* feeder = TheFeeder(e.hopper, true);
  return !e.faults.noPaper && feeder && !feeder->Empty();
}

// The detectors of the add-on page: by the sheet's length and
// ultrasonic.
constexpr size_t kDoubleFeedByte = 3;
constexpr uint8_t kDoubleFeedLengthBit = 0x01;
constexpr uint8_t kDoubleFeedUltrasonicBit = 0x04;

static bool DoubleFeedCaught(const ScanState& s, DoubleFeedCatch by) {
  if (by == DoubleFeedCatch::Always) return true;
  const uint8_t detectors = s.scanModePages.at(kAddOnPage)[kDoubleFeedByte];
  return (detectors & (by == DoubleFeedCatch::Length ? kDoubleFeedLengthBit
                                                      : kDoubleFeedUltrasonicBit)) != 0;
}

bool FeedSheet(Engine& e, Command& cmd) {
  FaultState& f = e.faults;
  DropLoadedSheet(e);
  Feeder* feeder = TheFeeder(e.hopper);
  if (f.noPaper || !feeder || feeder->Empty()) {
    if (!f.noPaper && feeder) RefillOnceSeenEmpty(e.hopper);
    cmd.Fail(sense::kNoPaper);
    return false;
  }
  // A jammed or double-fed sheet goes back on the hopper by hand, so it
  // stays first in line.
  Hopper& h = e.hopper;
  const bool configuredJam =
      h.jamAtSheet != 0 && !h.jammed && h.fedFromFill + 1 == h.jamAtSheet;
  if (f.jamPending || configuredJam) {
    f.jamPending = false;
    if (configuredJam) h.jammed = true;
    Increment(e.nv.counterPage, kJamCount1Offset);
    e.StoreChanged();
    f.paperErrorLeft = true;
    cmd.Fail(sense::kPaperJam);
    return false;
  }
  const bool configuredDoubleFeed = h.doubleFeedAtSheet != 0 && !h.doubleFed &&
                                   h.fedFromFill + 1 == h.doubleFeedAtSheet;
  // A double sheet that no detector listens for goes through as one.
  const bool caught = configuredDoubleFeed && DoubleFeedCaught(e.scan, h.doubleFeedCatch);
  if (configuredDoubleFeed) h.doubleFed = true;
  // The double sheet passes the ultrasonic sensor whether or not a
  // detector stops the feed for it.
  if (f.doubleFeedPending || configuredDoubleFeed) RecordUltrasonicWave(e.scan, true);
  if (f.doubleFeedPending || caught) {
    f.doubleFeedPending = false;
    f.paperErrorLeft = true;
    cmd.Fail(sense::kDoubleFeed);
    return false;
  }
  std::optional<Sheet> sheet = feeder->Take();
  if (!sheet) {
    cmd.Fail(sense::kNoPaper);
    return false;
  }
  ++h.fedFromFill;
  if (!configuredDoubleFeed) RecordUltrasonicWave(e.scan, false);
  ReportSheetWiderThanPath(sheet->truth);
  if (h.stopAtSheet != 0 && h.fedFromFill == h.stopAtSheet) e.state.pressedKeys[0] |= kStopKeyBit;
  if (h.newFileAtSheet != 0 && h.fedFromFill == h.newFileAtSheet)
    e.state.pressedKeys[1] |= kNewFileKeyBit;
  e.scan.loadedSheet = std::move(sheet);
  e.state.sheetLoaded = true;
  Increment(e.nv.counterPage, kPaperSupplyOffset);
  Increment(e.nv.counterPage, kFeedCountOffset);
  e.StoreChanged();
  return true;
}

void StartScan(Engine& e, Command& cmd, const std::vector<uint8_t>& list) {
  ScanState& s = e.scan;
  const bool adjustment = list[0] >= kFixedLitWindow;
  RawFormat format;
  WindowFields w;
  if (!FrameFormat(e, list, &format, &w)) return cmd.Fail(sense::kInvalidFieldInParameters);
  // A sheet waiting at the scan position is scanned; otherwise the next
  // one is fed. The page in flight, if any, leaves the path.
  s.frame.reset();
  s.windowList = list;
  s.framesThisScan = 0;
  s.phase = BatchPhase::Idle;
  if (!adjustment && !s.loadedSheet && !FeedSheet(e, cmd)) return;
  if (!StartFrame(e, cmd)) return;
  s.phase = BatchPhase::Scanning;
}

void ReadFrame(Engine& e, Command& cmd, uint32_t length) {
  ScanState& s = e.scan;
  if (s.phase == BatchPhase::Idle) return cmd.Fail(sense::kCommandSequence);
  const bool frameRunning = s.frame && !s.frame->ended;
  if (s.phase == BatchPhase::Ended && !s.loadedSheet && !frameRunning)
    return cmd.Fail(sense::kNoPaper);
  if (!frameRunning) {
    // A sheet loaded by hand is read even after the batch's own end.
    const bool adjustment = s.windowList.empty() || s.windowList[0] >= kFixedLitWindow;
    if (adjustment || (!s.loadedSheet && (s.phase == BatchPhase::Ended || !BatchWantsMore(s)))) {
      EndBatch(e, BatchPhase::Ended);
      return cmd.Fail(sense::kNoPaper);
    }
    if (!s.loadedSheet && !FeedSheet(e, cmd)) {
      EndBatch(e, BatchPhase::Ended);
      return;
    }
    if (!StartFrame(e, cmd)) return;
    s.phase = BatchPhase::Scanning;
  }
  Frame& f = *s.frame;
  const uint64_t left = f.bytes - f.delivered;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(length, left));
  if (n > 0) {
    uint8_t* out = cmd.ReadBuffer(length);
    if (!out) return;
    // The lines as the device's settings now give them: a render made
    // with others starts again from this READ's first line.
    const size_t lineBytes = RawLineBytes(f.format);
    const std::vector<uint8_t> settings = FrontEndBlock(e.nv);
    if (!f.render || !f.render->RendersWith(settings.data(), settings.size(), e.faults.lamps))
      StartRender(e, f, static_cast<uint32_t>(f.delivered / lineBytes));
    f.render->Copy(f.delivered, n, out);
    f.delivered += n;
  } else if (length > 0 && !cmd.ReadBuffer(length)) {
    return;
  }
  cmd.SetTransferred(n);
  if (n < length) {
    // The page ends inside this READ: what was asked for and is not there
    // comes back as the residue.
    f.ended = true;
    MarkMeasured(s);
    // The sheet has left the path: its images and the lines rendered ahead
    // go back to the pool now, for the sheet that comes next, rather than
    // when the next frame replaces this one.
    const bool sheetLeft = f.sheet != nullptr && f.target == Target::Document;
    f.render.reset();
    f.tiles.reset();  // it holds the sheet too
    f.sheet.reset();
    if (sheetLeft && e.hopper.feeder) e.hopper.feeder->SheetLeft();
    Sense end;
    end.ili = true;
    end.eom = true;
    end.information = static_cast<uint32_t>(length - n);
    cmd.Fail(end);
  }
}

void EndBatch(Engine& e, BatchPhase phase) {
  ScanState& s = e.scan;
  if (s.frame && !s.frame->ended) MarkMeasured(s);
  s.frame.reset();
  DropLoadedSheet(e);
  s.phase = phase;
}

bool FeedIntoMeasuringPosition(Engine& e, Command& cmd) {
  ScanState& s = e.scan;
  s.frame.reset();
  ReleaseHeldSheet(e);
  if (!FeedSheet(e, cmd)) return false;
  s.heldSheet = ShareSheet(std::move(*s.loadedSheet));
  s.loadedSheet.reset();
  e.state.sheetLoaded = false;
  return true;
}

void ReleaseHeldSheet(Engine& e) {
  ScanState& s = e.scan;
  if (!s.heldSheet) return;
  SheetTruth truth = s.heldSheet->truth;
  s.heldSheet.reset();
  auto front = s.windows.find(kFrontWindow);
  const int32_t top = front == s.windows.end() ? 0 : DecodeWindow(front->second).top;
  PlaceForFrame(&truth, top, e.state.measurementDivisor);
  RecordFedSheet(e.hopper.deviceName, truth);
  if (e.hopper.feeder) e.hopper.feeder->SheetLeft();
}

void DropLoadedSheet(Engine& e) {
  ScanState& s = e.scan;
  e.state.sheetLoaded = false;
  if (!s.loadedSheet) return;
  SheetTruth truth = std::move(s.loadedSheet->truth);
  RecycleSheet(*s.loadedSheet);
  s.loadedSheet.reset();
  auto front = s.windows.find(kFrontWindow);
  const int32_t top = front == s.windows.end() ? 0 : DecodeWindow(front->second).top;
  PlaceForFrame(&truth, top, e.state.measurementDivisor);
  truth.leadMm += RegistrationLeadShiftMm(e);
  RecordFedSheet(e.hopper.deviceName, truth);
}

}  // namespace devsim
