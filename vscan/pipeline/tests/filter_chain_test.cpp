// The filter chain's frame: the order of the steps and their traces, the
// raw-image dump, the split of two-sided pieces, resampling of a stored
// page, and the model family's pre-filter (offset cut and centring).
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/TovTraceLog.h"
#include "engine/tests/home_fixture.h"
#include "filter_test_support.h"
#include "pipeline/TovRuvaFilter.h"
#include "pipeline/TovZelFilter.h"

namespace filter_chain_test {

using filtertest::Bytes;
using filtertest::MakeRaster;
using filtertest::PlainFilter;
using filtertest::RasterBytes;
using filtertest::Settings;
using filtertest::SheetPiece;
using filtertest::StoreSide;
using filtertest::Window;

// The tests compare recorded calls and traces with this list by position, so it has to agree with
// EACH_CHAIN_STEP in both spelling and order; a step added to one must be added to the other.
const std::vector<std::string> kStepNames = {"CutOut", "DetectColorOrGray", "ResolutionConvert", "DropOutColor",
                                             "EmphasisColor", "EraseBackPage", "ColorToGray", "DetectSize",
                                             "GRC", "Edge", "GrayToBinary", "End"};

// The chain's steps in their order, with the names the recorders give them.
#define EACH_CHAIN_STEP(M)                \
  M(CutOut, "CutOut")                     \
  M(DetectColorOrGray, "DetectColorOrGray") \
  M(ResolutionConvert, "ResolutionConvert") \
  M(DropOutColor, "DropOutColor")         \
  M(EmphasisColor, "EmphasisColor")       \
  M(EraseBackPage, "EraseBackPage")       \
  M(ColorToGray, "ColorToGray")           \
  M(DetectSize, "DetectSize")             \
  M(GRC, "GRC")                           \
  M(Edge, "Edge")                         \
  M(GrayToBinary, "GrayToBinary")         \
  M(FinalStep, "End")

// Records which steps ran with which piece kind; the step named `failAt`
// fails.
class RecordingFilter : public PlainFilter {
 public:
  using PlainFilter::PlainFilter;

  // Empty means no step fails, because no step has an empty name.
  std::string failAt;
  // A step is entered before its result is decided, so the failing step is the last entry.
  std::vector<std::string> calls;
  // CutOut comes first in the chain, so this holds one kind for each piece that entered it, even
  // when a later step fails.
  std::vector<int32_t> cutOutKinds;

// Each expansion overrides one step of the chain. The raster is left untouched, so a piece leaves
// the chain with the bytes it came with and the resampling tests can compare output with input
// directly.
#define RECORD_STEP(Method, Name)                                                        \
  bool Method(CTovImageRaster&, int32_t kind, TovWho, TovWho, TovSide) override {       \
    calls.push_back(Name);                                                               \
    if (std::string(Name) == "CutOut") cutOutKinds.push_back(kind);                      \
    return failAt != Name;                                                               \
  }
  EACH_CHAIN_STEP(RECORD_STEP)
#undef RECORD_STEP
};

class FilterChainTest : public OwnHomeTest {
 protected:
  // The trace log is a single instance for the whole process, so each test points it at a file of
  // its own choosing before any filter runs.
  void SetUp() override {
    OwnHomeTest::SetUp();
    ASSERT_TRUE(CTovTraceLog::Instance().Open("filter.log"));
  }
  // Reads the file the log has open at the moment of the call, so reopening the log under another
  // name also changes what the tests see.
  std::vector<std::string> Traces() const { return TraceTexts(CTovTraceLog::Instance().Path()); }
  // The trace lines that start with `prefix`.
  std::vector<std::string> TracesStarting(const std::string& prefix) const {
    std::vector<std::string> found;
    // Searching backwards from position 0 can match only at the very start of the line, so a
    // prefix that turns up later in a line does not count.
    for (const std::string& line : Traces())
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
  }

  // The framework builds a new fixture for every test, so changes here stay within one test, but
  // the cases of a loop share the object and must set again whatever differs between them.
  Settings settings;
};

TEST_F(FilterChainTest, StepsRunInOrderAndTheFirstFailureEndsTheChain) {
  for (const std::string& failAt : {std::string(), std::string("CutOut"), std::string("ResolutionConvert"),
                                   std::string("GrayToBinary"), std::string("End")}) {
    SCOPED_TRACE("failing step: " + failAt);
    // A log file for each case keeps the traces of earlier cases out of the counts below.
    ASSERT_TRUE(CTovTraceLog::Instance().Open(("chain" + failAt + ".log").c_str()));
    RecordingFilter filter(settings.s);
    filter.failAt = failAt;
    CTovImageRaster piece;
    MakeRaster(piece, 4, 2, 3, 300, nullptr);

    // Calling the chain directly leaves the pre-filter out, so only the twelve steps can account
    // for the result.
    const bool done = filter.raw_NormalFilter(piece, MIDLE_IMAGE, SCANNER, DRIVER, BACK);

    size_t ran = kStepNames.size();
    // The number of steps expected to run includes the failing one: ResolutionConvert has index 2,
    // so three steps run. With no failing step it stays at twelve.
    for (size_t i = 0; i < kStepNames.size(); ++i)
      if (kStepNames[i] == failAt) ran = i + 1;
    EXPECT_EQ(done, failAt.empty());
    EXPECT_EQ(filter.calls, std::vector<std::string>(kStepNames.begin(), kStepNames.begin() + ran));
    std::vector<std::string> expected;
    // A step is traced only after it succeeds, so a failing step is called but leaves no line.
    // With ResolutionConvert failing there are three calls and two traces; with CutOut failing
    // there is one call and no trace.
    for (size_t i = 0; i < ran - (failAt.empty() ? 0 : 1); ++i)
      expected.push_back("raw_NormalFilter[" + kStepNames[i] + "]BackImage width=4,length=2");
    EXPECT_EQ(TracesStarting("raw_NormalFilter["), expected);
    EXPECT_EQ(TracesStarting("CTovFilter::raw_NormalFilter end").size(), failAt.empty() ? 1u : 0u);
  }
}

TEST_F(FilterChainTest, FilterRunsThePreFilterThenTheChainAndCountsLines) {
  RecordingFilter filter(settings.s);
  CTovImageRaster piece;
  MakeRaster(piece, 4, 6, 3, 300, nullptr);
  // The same raster can go through twice because the recording steps do not change it. Two pieces
  // of 6 lines give the 12 lines counted for the front, while the back keeps its own count at 0.
  ASSERT_TRUE(filter.Filter(piece, FIRST_IMAGE, FRONT));
  ASSERT_TRUE(filter.Filter(piece, MIDLE_IMAGE, FRONT));
  EXPECT_EQ(filter.GetLineCount(FRONT), 12u);
  EXPECT_EQ(filter.GetLineCount(BACK), 0u);
  EXPECT_EQ(filter.calls.size(), 2 * kStepNames.size());

  // A failing step fails the piece, and its lines are not counted.
  filter.failAt = "Edge";
  EXPECT_FALSE(filter.Filter(piece, LAST_IMAGE, FRONT));
  EXPECT_EQ(filter.GetLineCount(FRONT), 12u);
}

// The height word of a bitmap file.
int32_t BitmapHeight(const std::filesystem::path& file) {
  const std::string bytes = vxtest::ReadFile(file);
  // The height takes bytes 22 to 25, after the 14-byte file header and the size and width words,
  // so a shorter file cannot hold it. The -1 can never equal a height the test expects.
  if (bytes.size() < 26) return -1;
  int32_t height = 0;
  std::memcpy(&height, bytes.data() + 22, 4);
  return height;
}

// The switch holds the next page number: from 5, the front page takes 05, the back page takes 06
// and 7 is left for the next one.
TEST_F(FilterChainTest, RawImageDumpWritesEachPageUnderTheNextNumber) {
  filtertest::SetFilterSwitch("RawImage", 5);
  RecordingFilter filter(settings.s);
  for (TovSide side : {FRONT, BACK}) {
    for (int32_t kind : {FIRST_IMAGE, MIDLE_IMAGE}) {
      CTovImageRaster piece;
      MakeRaster(piece, 8, 3, 3, 300, nullptr);
      ASSERT_TRUE(filter.Filter(piece, kind, side));
    }
    // An empty last piece closes the page without adding lines, so each dump is 6 lines high, from
    // two pieces of 3.
    CTovImageRaster end;
    ASSERT_TRUE(filter.Filter(end, LAST_IMAGE, side));
  }
  EXPECT_EQ(BitmapHeight(Temp("rawImageFront[05].bmp")), 6);
  EXPECT_EQ(BitmapHeight(Temp("rawImageBack[06].bmp")), 6);
  EXPECT_EQ(filtertest::FilterSwitch("RawImage"), 7u);
}

TEST_F(FilterChainTest, SeparateGivesTheEvenBytesToTheFrontAndTheOddToTheBack) {
  PlainFilter filter(settings.s);
  CTovImageRaster both;
  TovImageInfo info{};
  info.size = kImageInfoSize;
  info.width = 4;
  info.lines = 2;
  // A line is 8 bytes for a width of 4 one-byte pixels because it carries both sides, byte by byte
  // in turn.
  info.bytesPerLine = 8;
  info.bitsPerSample = 8;
  info.samplesPerPixel = 1;
  ASSERT_TRUE(both.CreateImageEx(info));
  for (uint8_t i = 0; i < 16; ++i) both.GetBuffer()[i] = i;
  CTovImageRaster back;

  ASSERT_TRUE(filter.Separate(both, back));

  EXPECT_EQ(RasterBytes(both), (Bytes{0, 2, 4, 6, 8, 10, 12, 14}));
  EXPECT_EQ(RasterBytes(back), (Bytes{1, 3, 5, 7, 9, 11, 13, 15}));
  for (CTovImageRaster* side : {&both, &back}) {
    EXPECT_EQ(side->ImageInfo().bytesPerLine, 4);
    EXPECT_EQ(side->ImageInfo().width, 4);
    EXPECT_EQ(side->ImageInfo().lines, 2);
  }
  // A raster without an image has nothing to split and is refused.
  CTovImageRaster empty;
  EXPECT_FALSE(filter.Separate(empty, back));
}

// Window places and sizes are in 1/1200 inch, the page in pixels at 300 dpi. A resampling window
// starting at 1300 against the driver's 1200 is 100 units in, which is 100 * 300 / 1200 = 25
// pixels. One that starts left of the driver's window, as at 1000, gives 0 and not a negative
// offset.
TEST_F(FilterChainTest, PrepareResampleCutsFromTheResamplingWindowsPlace) {
  const struct {
    uint32_t resamplingLeft;
    int32_t offsetX;
  } cases[] = {{1300, 25}, {1200, 0}, {1000, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resamplingLeft);
    settings.SetWindows(DRIVER, {.ulx = 1200, .width = 4800, .length = 2400});
    // The window of 2400 by 1200 units is 600 by 300 pixels on the 300 dpi page, which is the size
    // cut out. At 150 dpi it becomes 300 by 150, which is what the resolution converter must
    // produce.
    settings.SetWindows(RESAMPLING, {.xres = 150, .yres = 150, .ulx = c.resamplingLeft, .width = 2400, .length = 1200});
    PlainFilter filter(settings.s);
    CTovImageRaster page;
    MakeRaster(page, 1200, 600, 3, 300, nullptr);

    filter.PrepareResample(page, true);

    // The fatal check stops the test before the next line dereferences a cut-out that was not
    // made.
    ASSERT_TRUE(filter.m_CutOut[FRONT]);
    const CTovCutOut& cut = *filter.m_CutOut[FRONT];
    EXPECT_EQ(cut.m_OffsetX, c.offsetX);
    EXPECT_EQ(cut.m_OffsetY, 0);
    EXPECT_EQ(cut.m_Width, 1200);
    EXPECT_EQ(cut.m_Length, 600);
    EXPECT_EQ(cut.m_NewWidth, 600);
    EXPECT_EQ(cut.m_NewLength, 300);
    ASSERT_TRUE(filter.m_ResCon[FRONT]);
    EXPECT_EQ(filter.m_ResCon[FRONT]->GetDstWidth(), 300);
    EXPECT_EQ(filter.m_ResCon[FRONT]->GetSrcWidth(), 600);
    EXPECT_EQ(filter.m_ResCon[FRONT]->GetDstLines(), 150);
    EXPECT_EQ(filter.m_ResCon[FRONT]->GetSrcLines(), 300);
    EXPECT_FALSE(filter.m_ReduceMoire[FRONT]);
  }
}

// A stored page of four pieces of 3 lines, each piece filled with its
// number; its bytes.
Bytes StoredPage(CTovImageRaster& page) {
  Bytes all;
  // The list type keeps the pieces apart, which Pieces relies on. The checks here are the
  // non-fatal kind because the fatal ones cannot be used in a function that returns a value.
  EXPECT_TRUE(page.SetType(rst::LISTBUFFER));
  // Numbering starts at 1 so that 0 stays free for the empty end piece in ThreadRecordingFilter.
  for (uint8_t n = 1; n <= 4; ++n) {
    CTovImageRaster piece;
    const Bytes pixels(4 * 3 * 3, n);
    MakeRaster(piece, 4, 3, 3, 300, pixels.data());
    EXPECT_TRUE(page.PutContent(piece));
    all.insert(all.end(), pixels.begin(), pixels.end());
  }
  return all;
}

// The pieces of a stored page taken off one by one (reading the page
// whole would join them): how many, and their bytes in order.
std::pair<int, Bytes> Pieces(CTovImageRaster& page) {
  // Taking the pieces off empties the page, so a test has to check the page's line count before
  // calling this.
  int count = 0;
  Bytes all;
  // The loop ends when no piece can be detached; the raster is emptied after each round so that
  // the next piece does not meet the old contents.
  for (CTovImageRaster piece; page.DetachPiece(piece); piece.SetSize(0)) {
    ++count;
    const Bytes bytes = RasterBytes(piece);
    all.insert(all.end(), bytes.begin(), bytes.end());
  }
  return {count, all};
}

TEST_F(FilterChainTest, ResampleRunsEveryStoredPieceAndKeepsThePage) {
  RecordingFilter filter(settings.s);
  CTovImageRaster page;
  const Bytes stored = StoredPage(page);
  CTovImageRaster out;

  EXPECT_EQ(filter.Resample(out, page), 0);

  // Four stored pieces give five passes: the page is closed by an extra empty piece of the last
  // kind, not by marking the fourth piece as last.
  EXPECT_EQ(filter.cutOutKinds, (std::vector<int32_t>{FIRST_IMAGE, MIDLE_IMAGE, MIDLE_IMAGE, MIDLE_IMAGE, LAST_IMAGE}));
  EXPECT_EQ(RasterBytes(out), stored);
  EXPECT_EQ(out.ImageInfo().lines, 12);
  EXPECT_EQ(page.ImageInfo().lines, 12);
  // Still four pieces that a later resampling can take one by one.
  EXPECT_EQ(Pieces(page), std::make_pair(4, stored));
}

TEST_F(FilterChainTest, FailedResampleReportsAndKeepsTheWholeStoredPage) {
  RecordingFilter filter(settings.s);
  filter.failAt = "GRC";
  CTovImageRaster page;
  const Bytes stored = StoredPage(page);
  CTovImageRaster out;

  EXPECT_EQ(filter.Resample(out, page), -4997);
  // The failure in the first piece stops the page at once, so the other three never reach the
  // cut-out.
  EXPECT_EQ(filter.cutOutKinds.size(), 1u);
  EXPECT_EQ(TracesStarting("CTovFilter::raw_NormalFilter Failed").size(), 1u);
  EXPECT_EQ(page.ImageInfo().lines, 12);
  EXPECT_EQ(Pieces(page), std::make_pair(4, stored));
}

// Records which steps ran on which piece and thread, from the two threads
// of a pipelined page; the step named `failAt` fails. A piece's first byte
// tells which it is.
class ThreadRecordingFilter : public PlainFilter {
 public:
  using PlainFilter::PlainFilter;

  struct Call {
    std::string step;
    // The first byte of the raster: 1 to 4 for the pieces of StoredPage, 0 for a raster without
    // data.
    int piece;
    std::thread::id thread;
  };
  // Set this before the run starts, since the steps read it from both threads and a test's
  // assignment takes no lock.
  std::string failAt;
  // Returns a copy made under the lock, so the caller can walk through it without holding
  // anything.
  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> guard(lock);
    return calls;
  }

// The steps of two pieces can run at the same time, so each entry is added under the lock. The
// size is checked before the first byte is read because the end piece has none.
#define RECORD_STEP(Method, Name)                                                             \
  bool Method(CTovImageRaster& raster, int32_t, TovWho, TovWho, TovSide) override {          \
    const uint8_t* p = raster.GetBuffer();                                                    \
    std::lock_guard<std::mutex> guard(lock);                                                  \
    calls.push_back({Name, p && raster.GetSize() ? p[0] : 0, std::this_thread::get_id()});   \
    return failAt != Name;                                                                    \
  }
  EACH_CHAIN_STEP(RECORD_STEP)
#undef RECORD_STEP

 private:
  // Guards the list of calls, which both threads append to.
  std::mutex lock;
  std::vector<Call> calls;
};

TEST_F(FilterChainTest, PipelinedResampleRunsTheLastStepsOnASecondThreadAPieceBehind) {
  ThreadRecordingFilter filter(settings.s);
  filter.SetPipelined(true);
  CTovImageRaster page;
  const Bytes stored = StoredPage(page);
  CTovImageRaster out;

  EXPECT_EQ(filter.Resample(out, page), 0);

  EXPECT_EQ(RasterBytes(out), stored);
  EXPECT_EQ(out.ImageInfo().lines, 12);
  EXPECT_EQ(Pieces(page), std::make_pair(4, stored));
  // Every piece (1 to 4, then the empty end) through every step in order;
  // the cut-out and the colour-or-grey detection on this thread, the steps
  // from the resolution conversion on on one other thread.
  const std::vector<ThreadRecordingFilter::Call> calls = filter.Calls();
  // Five passes, four pieces and the empty end, through twelve steps make 60 calls.
  ASSERT_EQ(calls.size(), 5 * kStepNames.size());
  // Takes the thread of the first late step met; every late step after it must match, so a new
  // thread for each piece would fail the test.
  std::optional<std::thread::id> second;
  for (int piece = 0; piece < 5; ++piece) {
    std::vector<std::string> steps;
    for (const auto& call : calls) {
      // The two threads' calls mix in an order that can differ between runs, so the list is sifted
      // piece by piece and only the order within one piece is checked. Index 0 to 3 looks for
      // first byte 1 to 4, and index 4 for the 0 of the end piece.
      if (call.piece != (piece < 4 ? piece + 1 : 0)) continue;
      steps.push_back(call.step);
      const bool last = call.step != "CutOut" && call.step != "DetectColorOrGray";
      if (!last) {
        EXPECT_EQ(call.thread, std::this_thread::get_id()) << call.step << " of piece " << piece;
        continue;
      }
      EXPECT_NE(call.thread, std::this_thread::get_id()) << call.step << " of piece " << piece;
      if (!second) second = call.thread;
      EXPECT_EQ(call.thread, *second) << call.step << " of piece " << piece;
    }
    EXPECT_EQ(steps, kStepNames) << "piece " << piece;
  }
}

TEST_F(FilterChainTest, PipelinedResampleThatFailsOnTheSecondThreadReportsAndKeepsThePage) {
  // The failing steps cover both threads: the first two run on the calling thread, the other three
  // on the second. The code returned and the single failure trace must be the same wherever the
  // failure happens.
  for (const std::string& failAt :
       {std::string("CutOut"), std::string("DetectColorOrGray"), std::string("ResolutionConvert"), std::string("GRC"),
        std::string("End")}) {
    SCOPED_TRACE(failAt);
    ASSERT_TRUE(CTovTraceLog::Instance().Open(("pipelined" + failAt + ".log").c_str()));
    ThreadRecordingFilter filter(settings.s);
    filter.SetPipelined(true);
    filter.failAt = failAt;
    CTovImageRaster page;
    const Bytes stored = StoredPage(page);
    CTovImageRaster out;

    EXPECT_EQ(filter.Resample(out, page), -4997);
    EXPECT_EQ(TracesStarting("CTovFilter::raw_NormalFilter Failed").size(), 1u);
    EXPECT_EQ(page.ImageInfo().lines, 12);
    EXPECT_EQ(Pieces(page), std::make_pair(4, stored));
    // Nothing is left on the second thread, and no piece failed whole
    // before a later one began.
    CTovImageRaster left;
    // Starts as true so that the check below proves the call cleared it; with nothing waiting, the
    // call still succeeds but hands over no piece.
    bool handed = true;
    EXPECT_TRUE(filter.FinishPipelined(left, &handed));
    EXPECT_FALSE(handed);
    size_t cutOuts = 0;
    for (const auto& call : filter.Calls()) cutOuts += call.step == "CutOut";
    // While the second thread fails on the first piece, this thread may already be cutting out the
    // second. A third cut-out would mean that the failure went unnoticed.
    EXPECT_LE(cutOuts, 2u) << "a failure on the second thread stops the page at the next piece";
  }
}

// A pipelined filter runs a page's steps from the resolution conversion on
// on a second thread a piece behind the others: with the model's steps, the page
// comes out byte for byte as one thread gives it, and the stored page stays
// whole.
TEST_F(FilterChainTest, PipelinedResamplingGivesThePageOneThreadGives) {
  const devsim::SheetSide& side = devsim::GenerateSheet(6, 0).front;
  const uint32_t lines = 640;
  const struct {
    const char* name;
    uint32_t dpi, composition, bits, edge;
    bool model;  // the model's own filter (its tone curve) or the family's
  } cases[] = {
      {"colour at 200 dpi, tone curve and edge emphasis", 200, 5, 8, 2, true},
      {"grey at 300 dpi, gamma and edge emphasis", 300, 2, 8, 3, false},
      {"bi-level at 150 dpi", 150, 0, 1, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings local;
    local.SetWindows(SCANNER, Window(300, side.width, lines));
    local.SetWindows(DRIVER, Window(300, side.width, lines));
    // The window is the same area at the new resolution, multiplied before dividing so the integer
    // division loses less than one pixel: 640 lines at 200 dpi give 128000 / 300 = 426.
    local.SetWindows(RESAMPLING, Window(c.dpi, side.width * c.dpi / 300, lines * c.dpi / 300, c.composition, c.bits));
    if (c.edge != 0) local.SetPageField(local.s.m_FilterControl, CTovDefineScanModeData::EdgeEmphasisIntensity, c.edge);
    CTovImageRaster stored;
    ASSERT_TRUE(StoreSide(stored, side, lines));
    // Each call builds a separate filter from the same settings, so the two runs share no state
    // and differ only in the pipelining.
    const auto make = [&]() -> std::unique_ptr<CTovFilter> {
      if (c.model) return std::make_unique<CTovRuvaFilter>(local.s);
      return std::make_unique<CTovZelFilter>(local.s);
    };
    std::unique_ptr<CTovFilter> alone = make(), pipelined = make();
    pipelined->SetPipelined(true);
    CTovImageRaster expected, out;
    // Both filters can read the same stored page because resampling leaves it whole; the line
    // count below confirms it after the second run.
    ASSERT_EQ(alone->Resample(expected, stored), 0);
    ASSERT_EQ(pipelined->Resample(out, stored), 0);
    EXPECT_EQ(out.ImageInfo().width, expected.ImageInfo().width);
    EXPECT_EQ(out.ImageInfo().lines, expected.ImageInfo().lines);
    EXPECT_EQ(out.ImageInfo().bitsPerSample, expected.ImageInfo().bitsPerSample);
    // Two empty results would also compare as equal, so the comparison needs an image that has
    // data.
    EXPECT_GT(expected.GetSize(), 0u);
    EXPECT_TRUE(RasterBytes(out) == RasterBytes(expected));
    EXPECT_EQ(uint32_t(stored.ImageInfo().lines), lines);
    // A second page through the same filters: the second thread's steps
    // start their page afresh.
    CTovImageRaster again;
    ASSERT_EQ(pipelined->Resample(again, stored), 0);
    EXPECT_TRUE(RasterBytes(again) == RasterBytes(expected));
  }
}

// Resampling a single piece in place is a separate overload from resampling a stored page, and its
// failure code is -4996 where the page's is -4997.
TEST_F(FilterChainTest, PieceResampleReportsItsOwnCode) {
  RecordingFilter filter(settings.s);
  CTovImageRaster piece;
  MakeRaster(piece, 4, 3, 3, 300, nullptr);
  EXPECT_EQ(filter.Resample(piece, FIRST_IMAGE), 0);
  filter.failAt = "Edge";
  EXPECT_EQ(filter.Resample(piece, MIDLE_IMAGE), -4996);
}

// The model family's pre-filter, reached directly.
class ZelProbe : public CTovZelFilter {
 public:
  using CTovZelFilter::CTovZelFilter;
};

class ZelPreFilterTest : public FilterChainTest {
 protected:
  // Both sides scanned; the back reaches the sensor `lines` lines (at
  // 300 dpi) before the front when positive.
  void Duplex(int32_t lines) {
    // Side value 2 scans both sides; 0 is the front alone and 1 the back alone.
    settings.SetPageField(settings.s.m_ReadControl, CTovDefineScanModeData::ScanSide, 2);
    Bytes offset(4, 0);
    // The offset is stored in micrometres, and the extra one away from zero makes up for the
    // truncation. 20 lines are 1693.33, cut to 1693, which would convert back to 19.996 lines and
    // truncate to 19; 1694 gives 20.008 and so 20. Zero stays exactly zero.
    const int32_t micrometres = lines * 25400 / 300 + (lines > 0 ? 1 : lines < 0 ? -1 : 0);
    filtertest::Put32(offset, 0, static_cast<uint32_t>(micrometres));
    ASSERT_TRUE(settings.s.m_ReadServiceData.Copy(offset.data(), offset.size()));
  }

  // Pieces of `pieceLines` lines numbered by their line in the page; the
  // lines each piece keeps, by its first line's number.
  std::vector<std::vector<uint8_t>> Run(ZelProbe& filter, TovSide side, int pieces, int pieceLines) {
    std::vector<std::vector<uint8_t>> kept;
    for (int p = 0; p < pieces; ++p) {
      Bytes pixels;
      for (int y = 0; y < pieceLines; ++y) pixels.insert(pixels.end(), 2550 * 3, static_cast<uint8_t>(p * pieceLines + y));
      CTovImageRaster piece;
      MakeRaster(piece, 2550, pieceLines, 3, 300, pixels.data());
      EXPECT_TRUE(filter.SpecialFilter(piece, p == 0 ? FIRST_IMAGE : MIDLE_IMAGE, side));
      std::vector<uint8_t> lines;
      // One byte per remaining line is enough, as a line is filled with a single value. The step
      // assumes the full width of 2550 pixels, so this helper suits only settings under which the
      // width is not cut. A piece that lost all its lines gives an empty list.
      for (int y = 0; y < piece.ImageInfo().lines; ++y) lines.push_back(piece.GetBuffer()[size_t(y) * 2550 * 3]);
      kept.push_back(lines);
    }
    return kept;
  }
};

std::vector<uint8_t> Range(int first, int count) {
  std::vector<uint8_t> v;
  for (int i = 0; i < count; ++i) v.push_back(static_cast<uint8_t>(first + i));
  return v;
}

TEST_F(ZelPreFilterTest, TheLeadingSideLosesItsFirstLinesAndTheOtherIsClipped) {
  Duplex(20);
  // The scanner window is 240 lines long.
  settings.SetWindows(SCANNER, {.length = 960});
  ZelProbe filter(settings.s);
  const auto back = Run(filter, BACK, 3, 16);
  // The cut of 20 lines spans pieces: the first loses all 16 of its lines yet still counts as
  // filtered, the second loses the remaining 4 and keeps 20 to 31, and the third is whole.
  EXPECT_EQ(back[0], std::vector<uint8_t>{});
  EXPECT_EQ(back[1], Range(20, 12));
  EXPECT_EQ(back[2], Range(32, 16));

  // The front goes through the same filter after 48 lines of the back and still gets its full 240,
  // so each side is counted separately. 100 + 100 leaves 40 for the third piece.
  const auto front = Run(filter, FRONT, 3, 100);
  EXPECT_EQ(front[0], Range(0, 100));
  EXPECT_EQ(front[1], Range(100, 100));
  EXPECT_EQ(front[2], Range(200, 40));

  // The next page counts again.
  filter.BeginPage();
  EXPECT_EQ(Run(filter, BACK, 2, 16)[1], Range(20, 12));
}

TEST_F(ZelPreFilterTest, NoCutWithoutDuplexOffsetOrWhenCancelled) {
  const struct {
    const char* name;
    int32_t offset;
    uint32_t scanSide;
    uint32_t cancel;
  } cases[] = {{"simplex", 20, 0, 0}, {"back only", 20, 1, 0}, {"no offset", 0, 2, 0}, {"cancelled", 20, 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Duplex(c.offset);
    // This must follow Duplex, which sets the side to 2 and would otherwise overwrite the value of
    // the case.
    settings.SetPageField(settings.s.m_ReadControl, CTovDefineScanModeData::ScanSide, c.scanSide);
    settings.SetWindows(SCANNER, {.length = 960});
    filtertest::SetFilterSwitch("CancelCutOff", c.cancel);
    ZelProbe filter(settings.s);
    const auto back = Run(filter, BACK, 2, 16);
    EXPECT_EQ(back[0], Range(0, 16));
    const auto front = Run(filter, FRONT, 3, 100);
    // The third piece keeps all 100 lines although the scanner window ends at 240: without the cut
    // there is no clipping either.
    EXPECT_EQ(front[2], Range(200, 100));
  }
}

TEST_F(ZelPreFilterTest, CentringKeepsTheDriversWidthOutOfTheMiddle) {
  // 9600 units are 2400 pixels at 300 dpi. Of the 2550 scanned, 150 are surplus, so 75 go from
  // each edge.
  settings.SetWindows(DRIVER, {.width = 9600});
  ZelProbe filter(settings.s);
  Bytes pixels;
  // Each pixel holds its column number, modulo 256, in all three bytes, so the first byte left
  // after centring names the column the cut starts at.
  for (int x = 0; x < 2550; ++x) pixels.insert(pixels.end(), 3, static_cast<uint8_t>(x));
  CTovImageRaster piece;
  MakeRaster(piece, 2550, 1, 3, 300, pixels.data());
  ASSERT_TRUE(filter.SpecialFilter(piece, FIRST_IMAGE, FRONT));
  EXPECT_EQ(piece.ImageInfo().width, 2400);
  EXPECT_EQ(piece.GetBuffer()[0], 75);

  // A scanner window narrower than the driver's cannot be centred.
  settings.SetWindows(DRIVER, {.width = 10800});
  ZelProbe wide(settings.s);
  // The first call narrowed the raster to 2400 pixels, so it is filled again at full width.
  MakeRaster(piece, 2550, 1, 3, 300, pixels.data());
  EXPECT_FALSE(wide.SpecialFilter(piece, FIRST_IMAGE, FRONT));
}

}  // namespace filter_chain_test

#undef EACH_CHAIN_STEP
