// The model's driver process: slant and paper-size results and the
// measured page length.
#include "pipeline/TovRuvaDriverProcess.h"

#include <cstring>
#include <memory>
#include <utility>

#include "engine/TovTraceLog.h"
#include "vscan/exports.h"

namespace {

// Results are gathered as messages pass through and handed out later by two read calls. The
// handlers keep the slant and paper-size blocks and add up the page length, then pass each message
// on to the base class. A read dispatches messages until its block and the margins are both
// present, works the margins into the answer and copies it to the caller. Slant is held per side,
// while paper size and measured length are single values shared by both sides.
CTovTraceLog& TovRuvaDriverProcessTrace() { return CTovTraceLog::Instance(); }

}  // namespace

void CTovRuvaDriverProcess::OnImageStart(TovMsgPtr message) {
  m_MeasuredLength = 0;
  CTovDriverProcess::OnImageStart(std::move(message));
}

void CTovRuvaDriverProcess::OnImageData(TovMsgPtr message) {
  auto* image = dynamic_cast<CTovImgMsg*>(message.get());
  if (image && image->Get()) {
    const TovImageInfo& info = image->Get()->ImageInfo();
    // Lines count down the page: at its Y resolution, which differs from
    // the X one on a page of unequal resolutions.
    if (info.yResolution > 0 && info.lines > 0) {
      // 64 bits: lines times the unit overflows 32 bits on long pages.
      const int64_t length = int64_t{info.lines} * m_ScanSetting->GetMUD() / info.yResolution;
      // Each piece is converted and its remainder dropped before it is added: at 1200 units and
      // 300 lines per inch, two pieces of 100 lines add 400 each, giving 800.
      m_MeasuredLength = static_cast<int32_t>(m_MeasuredLength + length);
    }
  }
  CTovDriverProcess::OnImageData(std::move(message));
}

void CTovRuvaDriverProcess::OnImageDone(TovMsgPtr message) {
  const int side = m_Side == FRONT ? FRONT : BACK;
  // The block and its adjusted flag are cleared together, so a later read waits for a new block.
  m_SlantResult[side].Release();
  m_SlantAdjusted[side] = false;
  m_PaperSizeResult.Release();
  CTovDriverProcess::OnImageDone(std::move(message));
}

void CTovRuvaDriverProcess::OnPointer(TovMsgPtr message) {
  auto* tag = dynamic_cast<CTovTagMsg*>(message.get());
  const int side = m_Side == FRONT ? FRONT : BACK;
  if (tag && tag->GetTagId() == TOV_DETECT_SLANT_RESULT) {
    m_SlantResult[side].Set(TakeResult(*message));
    // A new block's corners are not shifted yet; a flag left set would make the read return them
    // as they came.
    m_SlantAdjusted[side] = false;
  } else if (tag && tag->GetTagId() == TOV_PAPER_SIZE_RESULT) {
    m_PaperSizeResult.Set(TakeResult(*message));
  }
  CTovDriverProcess::OnPointer(std::move(message));
}

void CTovRuvaDriverProcess::Abort() {
  CTovDriverProcess::Abort();
  TovRuvaDriverProcessTrace().Printf("--abort Ruva start--");
  for (int side = 0; side < kSides; ++side) {
    m_SlantResult[side].Release();
    m_SlantAdjusted[side] = false;
  }
  m_PaperSizeResult.Release();
  TovRuvaDriverProcessTrace().Printf("--abort Ruva end--");
}

int CTovRuvaDriverProcess::ReadSlantResult(void* buffer, uint32_t length) {
  if (!m_ScanSetting->IsDeskewDetect()) {
    if (length != 0) std::memset(buffer, 0, length);
    return 0;
  }
  const int side = WorkingSide() == FRONT ? FRONT : BACK;
  // Error or end fails the read even when both blocks have arrived.
  DispatchUntil([&] { return m_SlantResult[side] && m_MarginResult; });
  if (m_bError) return Fail(kTovErrCheckCondition);
  if (m_bEnd) {
    SetNoPaperError(*m_SenseData);
    return Fail(kTovErrCheckCondition);
  }
  const auto left = static_cast<int32_t>(m_MarginResult->GetDataContent(CTovReadData::MarginLeft));
  const auto top = static_cast<int32_t>(m_MarginResult->GetDataContent(CTovReadData::MarginTop));
  // Only the magnitude is stored, so -40 and 40 both give 40; the shift below keeps the sign.
  m_ScanSetting->m_TopMargin = top < 0 ? -top : top;
  // The shift rewrites the kept block, so a repeated read must not subtract the margins twice.
  if (!m_SlantAdjusted[side]) {
    CTovReadData& slant = *m_SlantResult[side];
    for (int field = CTovReadData::leftTop_x; field <= CTovReadData::rightBottom_y; ++field) {
      // Fields alternate x and y from leftTop_x, so even offsets take the left margin. With top at
      // -40, a y of 200 becomes 240.
      const bool isX = (field - CTovReadData::leftTop_x) % 2 == 0;
      const auto value = static_cast<int32_t>(slant.GetDataContent(field));
      slant.SetDataContent(field, static_cast<uint32_t>(value - (isX ? left : top)));
    }
    m_SlantAdjusted[side] = true;
  }
  CopyBlock(*m_SlantResult[side], buffer, length);
  return 0;
}

int CTovRuvaDriverProcess::ReadPaperSizeResult(void* buffer, uint32_t length) {
  if (!m_ScanSetting->IsAutoSize(DRIVER)) {
    if (length != 0) std::memset(buffer, 0, length);
    return 0;
  }
  // The arrival of the paper-size block only releases the wait; the answer is built from the
  // margins, the window and the measured length.
  DispatchUntil([&] { return m_PaperSizeResult && m_MarginResult; });
  if (m_bError) return Fail(kTovErrCheckCondition);
  if (m_bEnd) {
    SetNoPaperError(*m_SenseData);
    return Fail(kTovErrCheckCondition);
  }
  CTovReadData block;
  if (!ZeroBlock(block, length)) return Fail(kTovErrBadCommand);
  const auto top = static_cast<int32_t>(m_MarginResult->GetDataContent(CTovReadData::MarginTop));
  const uint32_t mud = m_ScanSetting->GetMUD();
  const uint64_t width = m_ScanSetting->Window(DRIVER, FRONT).GetDataContent(CTovWindowData::WindowWidth);
  block.SetDataContent(CTovReadData::ulx, 0);
  // The sign is turned: a top of -40 gives 40, while 40 gives the 32-bit pattern of -40.
  block.SetDataContent(CTovReadData::uly, static_cast<uint32_t>(-top));
  block.SetDataContent(CTovReadData::width, mud != 0 ? static_cast<uint32_t>(mud * width / mud) : 0);
  block.SetDataContent(CTovReadData::length, static_cast<uint32_t>(m_MeasuredLength));
  CopyBlock(block, buffer, length);
  return 0;
}
