// The page filter's frame: a piece through the model's pre-filter and the
// chain of steps, in the order the chain runs, with the raw-image dump and
// the split of two-sided pieces.
#include <cstdio>
#include <iterator>
#include <string_view>
#include <new>

#include "engine/TovRegistry.h"
#include "engine/TovTraceLog.h"
#include "pipeline/TovFilter.h"

namespace {

CTovTraceLog& TovFilterChainTrace() { return CTovTraceLog::Instance(); }

constexpr char kRegValueRawImage[] = "RawImage";

using Step = bool (CTovFilter::*)(CTovImageRaster&, int32_t, TovWho, TovWho, TovSide);

struct ChainStep {
  Step step;
  const char* name;
};

// The chain, in the order it runs. Colour detection sees the page as
// scanned, before any step changes its colours; binarisation comes last,
// so that every step before it works on tones.
constexpr ChainStep kChain[] = {
    {&CTovFilter::CutOut, "CutOut"},
    {&CTovFilter::DetectColorOrGray, "DetectColorOrGray"},
    {&CTovFilter::ResolutionConvert, "ResolutionConvert"},
    {&CTovFilter::DropOutColor, "DropOutColor"},
    {&CTovFilter::EmphasisColor, "EmphasisColor"},
    {&CTovFilter::EraseBackPage, "EraseBackPage"},
    {&CTovFilter::ColorToGray, "ColorToGray"},
    {&CTovFilter::DetectSize, "DetectSize"},
    {&CTovFilter::GRC, "GRC"},
    {&CTovFilter::Edge, "Edge"},
    {&CTovFilter::GrayToBinary, "GrayToBinary"},
    {&CTovFilter::FinalStep, "End"},
};

// The steps from here on: resolution, colour, tone, edge emphasis,
// binarisation. The model's filters keep no state in them that the steps
// before (the cut-out and the colour-or-grey detection) touch, so a
// pipelined page runs them on a second thread; the resampling set-up
// (PrepareResample) makes their converter only while no piece is out.
constexpr size_t kLastSteps = 2;
static_assert(std::string_view(kChain[kLastSteps].name) == "ResolutionConvert");

}  // namespace

bool CTovFilter::Filter(CTovImageRaster& raster, int32_t kind, TovSide side) {
  TovFilterChainTrace().Printf("CTovFilter::Filter start");
  if (!SpecialFilter(raster, kind, side)) return false;

  const uint32_t dumpNumber = FilterSwitch(kRegValueRawImage);
  if (dumpNumber != 0) {
    CTovImageRaster& collected = m_RawImage[side];
    if (kind == FIRST_IMAGE) collected.SetSize(0);
    CTovImageRaster copy;
    if (raster.GetSize() != 0 && copy.Copy(raster)) collected.PutContent(copy);
    if (kind == LAST_IMAGE) {
      char name[64];
      std::snprintf(name, sizeof name, "rawImage%s[%02u].bmp", SideName(side), dumpNumber);
      collected.SaveBitmap(name);
      collected.SetSize(0);
      WriteRegDword(dumpNumber + 1, kRegValueRawImage, m_RegKey);
    }
  }

  if (!NormalFilter(raster, kind, side)) return false;
  m_LineCount[side] += static_cast<uint32_t>(raster.ImageInfo().lines);
  TovFilterChainTrace().Printf("CTovFilter::Filter end");
  return true;
}

bool CTovFilter::NormalFilter(CTovImageRaster& raster, int32_t kind, TovSide side) {
  return raw_NormalFilter(raster, kind, SCANNER, DRIVER, side);
}

bool CTovFilter::raw_NormalFilter(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target,
                                  TovSide side) {
  TovFilterChainTrace().Printf("CTovFilter::raw_NormalFilter start");
  if (!FilterSteps(raster, kind, source, target, side, 0, std::size(kChain))) return false;
  TovFilterChainTrace().Printf("CTovFilter::raw_NormalFilter end");
  return true;
}

bool CTovFilter::FilterSteps(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target, TovSide side,
                             size_t first, size_t end) {
  for (size_t i = first; i < end && i < std::size(kChain); ++i) {
    const ChainStep& link = kChain[i];
    if (!(this->*link.step)(raster, kind, source, target, side)) return false;
    const TovImageInfo& info = raster.ImageInfo();
    TovFilterChainTrace().Printf("raw_NormalFilter[%s]%sImage width=%d,length=%d", link.name,
                                 SideName(side), info.width, info.lines);
  }
  return true;
}

bool CTovFilter::PipelinedFilter(CTovImageRaster& piece, int32_t kind, TovWho source, TovWho target, TovSide side,
                                 CTovImageRaster& finished, bool* handed) {
  if (!m_bPipelined) {
    *handed = false;
    if (!raw_NormalFilter(piece, kind, source, target, side)) return false;
    piece.MoveTo(finished);
    *handed = true;
    return true;
  }
  TovFilterChainTrace().Printf("CTovFilter::raw_NormalFilter start");
  if (!FilterSteps(piece, kind, source, target, side, 0, kLastSteps)) {
    CTovImageRaster dropped;
    FinishPipelined(dropped, handed);
    *handed = false;
    return false;
  }
  if (!FinishPipelined(finished, handed)) return false;
  piece.MoveTo(m_LastStepsPiece);
  m_bLastStepsOut = true;
  if (!m_LastSteps) m_LastSteps.reset(new (std::nothrow) CTovSideWorker(CTovTraceLog::ThreadName()));
  const auto lastSteps = [this, kind, source, target, side] {
    const bool done = FilterSteps(m_LastStepsPiece, kind, source, target, side, kLastSteps, std::size(kChain));
    if (done) TovFilterChainTrace().Printf("CTovFilter::raw_NormalFilter end");
    return done;
  };
  m_bLastStepsOnThread = m_LastSteps && m_LastSteps->Start(lastSteps);
  // Without the thread the piece is finished here.
  if (!m_bLastStepsOnThread) m_bLastStepsDone = lastSteps();
  return true;
}

bool CTovFilter::FinishPipelined(CTovImageRaster& finished, bool* handed) {
  *handed = false;
  if (!m_bLastStepsOut) return true;
  const bool done = m_bLastStepsOnThread ? m_LastSteps->Wait() : m_bLastStepsDone;
  m_bLastStepsOut = false;
  m_LastStepsPiece.MoveTo(finished);
  *handed = true;
  return done;
}

bool CTovFilter::ArrayCollect(CTovImageRaster&) { return true; }

bool CTovFilter::Separate(CTovImageRaster& both, CTovImageRaster& back) {
  TovFilterChainTrace().Printf("CTovFilter::Separate Start");
  const size_t size = both.GetSize();
  if (size == 0) return false;
  if (!back.SetSize(size / 2)) return false;

  const TovImageInfo info = both.GetImageInfo();
  back.ImageInfo() = info;
  back.ImageInfo().data = nullptr;
  back.ImageInfo().bytesPerLine = info.bytesPerLine / 2;
  if (!back.AllocateImage()) return false;

  uint8_t* source = both.GetBuffer();
  uint8_t* backBytes = back.GetBuffer();
  const size_t count = back.GetSize();
  // Never read past the two-sided piece, whatever its header claims.
  if (!source || (count != 0 && !backBytes) || count > size / 2) return false;
  for (size_t i = 0; i < count; ++i) backBytes[i] = source[2 * i + 1];
  for (size_t i = 0; i < count; ++i) source[i] = source[2 * i];

  both.ImageInfo().bytesPerLine = info.bytesPerLine / 2;
  if (!both.AllocateImage()) return false;
  TovFilterChainTrace().Printf("CTovFilter::Separate End");
  return true;
}

void CTovFilter::BeginPage() {
  for (auto& converter : m_ResCon) converter.Release();
}

void CTovFilter::SetPaperSizeResult(int32_t, int32_t, TovSide) {
  TovFilterChainTrace().Printf("SetPaperSizeResult is not implement");
}

void CTovFilter::SetMarginResult(int32_t, int32_t, int32_t, int32_t, TovSide) {
  TovFilterChainTrace().Printf("SetMarginResult is not implement.");
}

bool CTovFilter::GetDetectSlantResult(TovPoint&, TovPoint&, TovPoint&, TovPoint&, TovPoint&, TovSide) {
  return true;
}

uint32_t CTovFilter::WindowField(TovWho who, TovSide side, int field) const {
  return m_pSetting->Window(who, side).GetDataContent(field);
}

uint32_t CTovFilter::FilterSwitch(const char* name) const { return ReadRegDword(m_RegKey, name, 0); }

TovSide CTovFilter::CurrentSide() const { return m_pSetting->m_ResamplingSide == BACK ? BACK : FRONT; }
