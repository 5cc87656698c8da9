// The scanner's corner report for deskew: while TovDeskew is on, the
// scanner measures each side's skewed paper as it scans it; the page flow
// reads the four corners once per page side and hands a copy to the filter
// thread, which turns the page upright by them.
#include <cstdint>
#include <memory>
#include <new>

#include "core/DriverCommonTypes.h"
#include "core/ForwardTags.h"
#include "core/SDK_DRIVERC.h"
#include "core/ScopeExit.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "model/CommandBlock.h"
#include "model/ScanCommands.h"

namespace {

// The unit and lines the corner report's traces carry.
constexpr const char* kSourceScanCommon = "ScanCommon";
constexpr int kCornerReadLine = 1509;
constexpr int kCornerCopyLine = 1515;
// The coordinates' resolution when the member block has none.
constexpr int32_t kDefaultCoordinateResolution = 1200;

// `inches` in dots at `resolution`, truncated toward zero.
int32_t Dots(const SDKRatC& inches, int32_t resolution) {
  if (inches.Denominator() == 0) return 0;
  return static_cast<int32_t>(int64_t{inches.Numerator()} * resolution / inches.Denominator());
}

void Move(DeskewPoint& p, int32_t dx, int32_t dy) {
  p.x += dx;
  p.y += dy;
}

}  // namespace

bool SDK_DRIVERC::ImageRotDeskewProccess(bool post) {
  if (TovDeskew.GetLongValue(0) == 0) return true;
  DriverMembersC& m = *m_pMembers;
  MarginDetect();
  const bool front = CurrentSideIsFront();
  DeskewInfo& info = m.m_DeskewInfo[front ? 0 : 1];
  if (!info.isPrecise) {
    const int32_t r = m.m_nCoordinateResolution > 0 ? static_cast<int32_t>(m.m_nCoordinateResolution)
                                                    : kDefaultCoordinateResolution;
    // The report counts from the paper's margins; they place it in the
    // scanner's frame, re-sampled or not.
    m.m_ratDeskewOffset[0] = m.m_MarginDetect.left;
    m.m_ratDeskewOffset[1] = m.m_MarginDetect.top;
    const int32_t x0 = -Dots(m.m_ratDeskewOffset[0], r);
    const int32_t y0 = -Dots(m.m_ratDeskewOffset[1], r);
    CommandBlockOf<SizeDetectCdbFields> cdb("DeskewSizeDetectCDB");
    cdb.Set(SizeDetectCdbFields::TransferIdentification, kDeskewSizeDetectQualifier);
    cdb.Set(SizeDetectCdbFields::TransferLength, kDeskewSizeDetectLength);
    CommandBlockOf<DeskewSizeDetectDataFields> data("DeskewSizeDetectData");
    try {
      ExecReadToBlock(&cdb, &data, 0);
    } catch (int code) {
      TraceFormat("ImageRotDeskewProccess Error %d", code);
      ThrowTraced(kSourceScanCommon, kCornerReadLine, code);
    }
    using F = DeskewSizeDetectDataFields;
    auto value = [&data](F::Field f) { return static_cast<int32_t>(data.Get(f)); };
    DeskewParam& c = info.corners;
    c.leftTop = {value(F::LeftTopX) - x0, value(F::LeftTopY) - y0};
    c.rightTop = {value(F::RightTopX) - x0, value(F::RightTopY) - y0};
    c.leftBottom = {value(F::LeftBottomX) - x0, value(F::LeftBottomY) - y0};
    c.rightBottom = {value(F::RightBottomX) - x0, value(F::RightBottomY) - y0};
    c.slantVector = {value(F::SlantVecterX), value(F::SlantVecterY)};
    info.isPrecise = 1;
    info.resolution = r;
    TraceFormat("ImageRotDeskewProccess %s LT=(%d,%d) RT=(%d,%d) LB=(%d,%d) RB=(%d,%d) slant=(%d,%d) at %d dpi",
                front ? "front" : "back", c.leftTop.x, c.leftTop.y, c.rightTop.x, c.rightTop.y, c.leftBottom.x,
                c.leftBottom.y, c.rightBottom.x, c.rightBottom.y, c.slantVector.x, c.slantVector.y, r);
  }
  if (post) {
    DeskewInfo* copy = NewDeskewInfoCopy(front);
    if (!copy) ThrowTraced(kSourceScanCommon, kCornerCopyLine, PIX_ERR_NOMEM);
    // From the put on the filter thread owns the copy.
    OnFailure freeCopy([copy] { delete copy; });
    QueuePutBuffer(PageQueue(), std::make_unique<SDKMsgTagLongC>(kTagPointerRecord, reinterpret_cast<long>(copy)));
  }
  return true;
}

DeskewInfo* SDK_DRIVERC::NewDeskewInfoCopy(bool front) {
  DriverMembersC& m = *m_pMembers;
  DeskewInfo* copy = new (std::nothrow) DeskewInfo(m.m_DeskewInfo[front ? 0 : 1]);
  if (!copy) return nullptr;
  // A re-sampled page whose window the automatic size cut to the paper's
  // area starts at that window's corner: the corners move onto it.
  const DriverMembersC::AutoSizeRecord& sized = m.m_ScanArea[front ? 0 : 1];
  if (m.m_ReSamplingState.IsOn() && TagAutoSize.GetLongValue(0) != 0 && sized.bSizeNotice) {
    const int32_t r = copy->resolution;
    const int32_t dx = -Dots(m.m_ratAreaInch[0], r);
    const int32_t dy = -Dots(m.m_ratAreaInch[1], r);
    DeskewParam& c = copy->corners;
    for (DeskewPoint* p : {&c.leftTop, &c.rightTop, &c.leftBottom, &c.rightBottom}) Move(*p, dx, dy);
  }
  return copy;
}
