// The image-library wrappers that only look at pieces: the paper size of a
// piece, the slant and size of a page and whether a page is colour.
#include "pipeline/TovZerud.h"

#include <atomic>
#include <string>

#include "engine/TovRegistry.h"
#include "pipeline/TovZerudPiece.h"

using zerud_piece::Describe;
using zerud_piece::DumpPiece;
using zerud_piece::HasLines;
using zerud_piece::Trace;

namespace {

constexpr const char kRegValueDetectSize[] = "DetectSize";
constexpr const char kRegValueDetectSlantAndSize[] = "DetectSlantAndSize";
constexpr const char kDetectSizeDump[] = "detect%02d.bmp";
constexpr const char kDetectSlantDump[] = "detectslantandsize%02d.bmp";

// The dumps of detector inputs are numbered across the library.
std::atomic<int> g_detectSizeDumps{0};
std::atomic<int> g_detectSlantDumps{0};

// The constructors of the two detectors that dump their input open this per-user key once and hold
// it until their destructors close it.
void OpenFilterKey(platform::RegKey& key) {
  OpenUserRegKey(GetRegKeyPath() + "\\" + kRegSubKeyFilter, key);
}

// The factor from pixels at a resolution to MUD units: 1 when either is 0.
int32_t UnitFactor(int32_t mud, int32_t resolution) {
  // The division is on integers and drops any remainder. With mud 1200 and a resolution of 300 the
  // factor is 4, so a value of 50 becomes 200. The zero test also keeps a missing resolution from
  // dividing by zero.
  if (mud == 0 || resolution == 0) return 1;
  return mud / resolution;
}

}  // namespace

// ---------------------------------------------------------------------------
// Paper size of a piece

CTovDetectSize::CTovDetectSize() : m_Result{} {
  m_Result.size = sizeof m_Result;
  OpenFilterKey(m_RegKey);
}

CTovDetectSize::~CTovDetectSize() { CloseRegKey(m_RegKey); }

bool CTovDetectSize::ResolveExports() { return Bind(m_pDetectWidth, "DetectWidth"); }

// Resets only the wrapper's own running fields. DetectWidth reads none of them and rebuilds
// m_Result itself on each call.
void CTovDetectSize::Initialize() {
  Trace().Printf("CTovDetectSize::Initialize");
  m_ulx = UINT32_MAX;
  m_uly = 0;
  m_rulx = UINT32_MAX;
  m_width = 0;
  m_length = 0;
  m_tmpLength = 0;
  m_xRes = 0;
  m_yRes = 0;
}

bool CTovDetectSize::DetectWidth(CTovImageRaster& piece, int32_t parameter, int32_t& x,
                                 int32_t& y, int32_t& width, int32_t& length) {
  // The outputs are cleared before the first test, so a caller sees zeros after any failure and
  // never values of an earlier piece.
  x = y = width = length = 0;
  if (!IsLoaded()) return false;
  // The switch is read on each call and defaults to 0, so nothing is dumped unless the value
  // exists and is non-zero.
  if (ReadRegDword(m_RegKey, kRegValueDetectSize, 0) != 0)
    DumpPiece(piece, kDetectSizeDump, g_detectSizeDumps);
  TovImageInfo source = Describe(piece);
  // The block starts from zero for each piece, which clears the last rectangle and the words the
  // library expects as 0. The size has to be set again afterwards.
  m_Result = TovDetectSizeResult{};
  m_Result.size = sizeof m_Result;
  m_Result.parameter = parameter;
  // This export returns an address, so null means failure, the reverse of the other detectors,
  // where 0 means success. The address itself is not kept, because the rectangle is read from
  // m_Result.
  if (!m_pDetectWidth(&source, &m_Result)) return false;
  x = m_Result.x;
  y = m_Result.y;
  width = m_Result.width;
  length = m_Result.length;
  return true;
}

// ---------------------------------------------------------------------------
// Slant and size of a page

CTovDetectSlantAndSize::CTovDetectSlantAndSize() : m_Param{} {
  m_Param.size = sizeof m_Param;
  OpenFilterKey(m_RegKey);
}

CTovDetectSlantAndSize::~CTovDetectSlantAndSize() {
  // Detection state that the library still holds is given back here, while the export can still be
  // called. No image is needed for a release, hence the null.
  if (IsLoaded() && m_Param.state != 0) {
    m_Param.phase = RELEASE;
    m_pDetectSlantAndSize(nullptr, &m_Param);
  }
  CloseRegKey(m_RegKey);
}

bool CTovDetectSlantAndSize::ResolveExports() {
  return Bind(m_pDetectSlantAndSize, "DetectSlantAndSize");
}

// Starts a page. Unlike CTovDetectColorOrGray::Init it does not load the library, so Load must
// have succeeded before. The header is copied so that its size word can be set without changing
// the caller's.
bool CTovDetectSlantAndSize::Init(const TovImageInfo& image, TovPoint first, TovPoint second) {
  if (!IsLoaded()) return false;
  TovImageInfo page = image;
  page.size = kImageInfoSize;
  // A page left unfinished is released first, so that its state does not run into the new one.
  if (m_Param.state != 0) {
    m_Param.phase = RELEASE;
    m_pDetectSlantAndSize(&page, &m_Param);
  }
  // The getters give no resolution of their own; ScaleX and ScaleY use the values kept here until
  // the next Init.
  m_XResolution = page.xResolution;
  m_YResolution = page.yResolution;
  m_Param.firstPair = first;
  m_Param.secondPair = second;
  // Leaving the RESULT phase also makes RequestResult ask the library again for the new page.
  m_Param.phase = INITIALIZE;
  return m_pDetectSlantAndSize(&page, &m_Param) == 0;
}

// Common path of the first, next and last pieces. A piece without lines counts as success and
// leaves both the library and the stored phase untouched.
bool CTovDetectSlantAndSize::PieceCall(CTovImageRaster& piece, int32_t phase) {
  if (!IsLoaded()) return false;
  if (!HasLines(piece)) return true;
  if (ReadRegDword(m_RegKey, kRegValueDetectSlantAndSize, 0) != 0)
    DumpPiece(piece, kDetectSlantDump, g_detectSlantDumps);
  TovImageInfo image = Describe(piece);
  m_Param.phase = phase;
  return m_pDetectSlantAndSize(&image, &m_Param) == 0;
}

bool CTovDetectSlantAndSize::FirstPiece(CTovImageRaster& piece) { return PieceCall(piece, FIRST); }

bool CTovDetectSlantAndSize::NextPiece(CTovImageRaster& piece) { return PieceCall(piece, NEXT); }

bool CTovDetectSlantAndSize::LastPiece(CTovImageRaster& piece) {
  Trace().Printf("CTovDetectSlantAndSize::LastPiece start(^^;)");
  return PieceCall(piece, LAST);
}

bool CTovDetectSlantAndSize::raw_Piece(CTovImageRaster& piece, int32_t phase) {
  // RESULT must not go through PieceCall, which would return early on the empty raster that
  // RequestResult passes.
  if (phase != RESULT) return PieceCall(piece, phase);
  if (!IsLoaded()) return false;
  Trace().Printf("raw_Piece PaperWidth = %d, PaperLength = %d", m_Param.paperWidth,
                 m_Param.paperLength);
  TovImageInfo image = Describe(piece);
  m_Param.phase = phase;
  // The outcome is kept aside so that the block's values are traced even when the call fails.
  const bool ok = m_pDetectSlantAndSize(&image, &m_Param) == 0;
  const TovDetectSlantAndSizeParam& p = m_Param;
  Trace().Printf(
      "DetectSlantAndSize result(4 Points):leftTop.x=%d, leftTop.y=%d; rightTop.x=%d, "
      "rightTop.y=%d, ",
      p.leftTop.x, p.leftTop.y, p.rightTop.x, p.rightTop.y);
  Trace().Printf(
      "DetectSlantAndSize result(4 Points):leftBottom.x=%d, leftBottom.y=%d; "
      "rightBottom.x=%d, rightBottom.y=%d",
      p.leftBottom.x, p.leftBottom.y, p.rightBottom.x, p.rightBottom.y);
  Trace().Printf("DetectSlantAndSize result(DetectSize):left=%d, top=%d; right=%d, Bottom=%d",
                 p.left, p.top, p.right, p.bottom);
  Trace().Printf("DetectSlantAndSize result(Angle):slantVectorX=%d, slantVectorY=%d", p.slant.x,
                 p.slant.y);
  return ok;
}

// Asks for the result once per page. While the phase is RESULT, later calls return at once and the
// getters read what m_Param already holds. The paper size and record of the first getter therefore
// count for the page, and those given to a second getter are ignored.
bool CTovDetectSlantAndSize::RequestResult(const int32_t* record, int32_t paperWidth,
                                           int32_t paperLength, int which) {
  if (m_Param.phase == RESULT) return true;
  m_Param.paperWidth = paperWidth;
  m_Param.paperLength = paperLength;
  // The record's values go in the order the library reads them.
  static constexpr int kRecordOrder[4] = {2, 3, 0, 1};
  // A record of 10, 20, 30, 40 is stored as 30, 40, 10, 20. A null record stores four zeros, so
  // nothing remains from an earlier page.
  for (int i = 0; i < 4; ++i) m_Param.record[i] = record ? record[kRecordOrder[i]] : 0;
  Trace().Printf("raw_Piece(gomi, CTovDetectSlantAndSize::RESULT) start(^^;;;)(%d)", which);
  CTovImageRaster none;
  if (!raw_Piece(none, RESULT)) return false;
  Trace().Printf("raw_Piece(gomi, CTovDetectSlantAndSize::RESULT) end(^^;;;)(%d)", which);
  return true;
}

// Each axis is scaled by its own resolution, so pages with different x and y resolutions need
// ScaleX and ScaleY kept apart.
int32_t CTovDetectSlantAndSize::ScaleX(int32_t value, int32_t mud) const {
  return value * UnitFactor(mud, m_XResolution);
}

int32_t CTovDetectSlantAndSize::ScaleY(int32_t value, int32_t mud) const {
  return value * UnitFactor(mud, m_YResolution);
}

bool CTovDetectSlantAndSize::GetAutoSizeResult(int32_t& ulx, int32_t& uly, int32_t& width,
                                               int32_t& length, int32_t mud,
                                               int32_t paperWidth, int32_t paperLength,
                                               const int32_t* record) {
  Trace().Printf("CTovDetectSlantAndSize::GetAutoSizeResult start(^^;;;)");
  if (!RequestResult(record, paperWidth, paperLength, 1)) return false;
  // The four outputs are written only from here on, so they keep the caller's values when the
  // request fails.
  ulx = ScaleX(m_Param.left, mud);
  uly = ScaleY(m_Param.top, mud);
  // The size is the difference of the edges, scaled once. With left 100, right 2500 and a factor
  // of 4 the width is 2400 * 4 = 9600.
  width = ScaleX(m_Param.right - m_Param.left, mud);
  length = ScaleY(m_Param.bottom - m_Param.top, mud);
  Trace().Printf(
      "CTovDetectSlantAndSize result(GetAutoSizeResult):ulx=0x%x, uly=0x%x, w=0x%x, len=0x%x",
      ulx, uly, width, length);
  return true;
}

bool CTovDetectSlantAndSize::GetFourPointResult(const int32_t* record, TovPoint& leftTop,
                                                TovPoint& rightTop, TovPoint& leftBottom,
                                                TovPoint& rightBottom, TovPoint& slant,
                                                int32_t mud, int32_t paperWidth,
                                                int32_t paperLength) {
  if (!RequestResult(record, paperWidth, paperLength, 2)) return false;
  // The slant vector is scaled like a point, each component by its own axis, so it keeps its
  // direction only when both factors are equal.
  auto scale = [&](const TovPoint& p) { return TovPoint{ScaleX(p.x, mud), ScaleY(p.y, mud)}; };
  leftTop = scale(m_Param.leftTop);
  rightTop = scale(m_Param.rightTop);
  leftBottom = scale(m_Param.leftBottom);
  rightBottom = scale(m_Param.rightBottom);
  slant = scale(m_Param.slant);
  Trace().Printf(
      "autosize result(GetFourPointResult(Upper side)):leftTop.x=0x%x, leftTop.y=0x%x; "
      "rightTop.x=0x%x, rightTop.y=0x%x",
      leftTop.x, leftTop.y, rightTop.x, rightTop.y);
  Trace().Printf(
      "autosize result(GetFourPointResult(Lower side)):leftBottom.x=0x%x, leftBottom.y=0x%x, "
      "rightBottom.x=0x%x, rightBottom.y=0x%x",
      leftBottom.x, leftBottom.y, rightBottom.x, rightBottom.y);
  Trace().Printf("autosize result(GetFourPointResult(Angle)):slantVectorX=0x%x, slantVectorY=0x%x",
                 slant.x, slant.y);
  return true;
}

// ---------------------------------------------------------------------------
// Colour or grey

CTovDetectColorOrGray::CTovDetectColorOrGray() : m_Param{} { m_Param.size = sizeof m_Param; }

CTovDetectColorOrGray::~CTovDetectColorOrGray() { ReleaseState(); }

// Does nothing unless the library is loaded and holds state, so both the destructor and Init can
// call it at any time.
void CTovDetectColorOrGray::ReleaseState() {
  if (!IsLoaded() || m_Param.state == 0) return;
  m_Param.phase = kPhaseRelease;
  m_pIsColorImage(nullptr, &m_Param);
}

bool CTovDetectColorOrGray::ResolveExports() { return Bind(m_pIsColorImage, "IsColorImage"); }

// The mode and thresholds stay in the block from page to page, because Init writes only the page's
// size, resolutions and fixed words.
void CTovDetectColorOrGray::SetThresholds(int32_t first, int32_t second) {
  m_Param.mode = kColorOrGrayThresholds;
  m_Param.threshold1 = first;
  m_Param.threshold2 = second;
}

// Changes the mode alone; the thresholds stay stored, and a later SetThresholds switches back.
void CTovDetectColorOrGray::UseTable() { m_Param.mode = kColorOrGrayTable; }

bool CTovDetectColorOrGray::Init(int32_t width, int32_t length, int32_t xResolution,
                                 int32_t yResolution) {
  // A page told before goes first; the library stays loaded for the next.
  ReleaseState();
  // The library is loaded at the first page and kept for later ones. A failed load can be tried
  // again by the next Init.
  if (!IsLoaded() && !Load()) return false;
  m_Param.width = width;
  m_Param.length = length;
  m_Param.xResolution = xResolution;
  m_Param.yResolution = yResolution;
  m_Param.one = 1;
  m_Param.zero = 0;
  return Call(nullptr, kPhaseInitialize);
}

// A null piece is passed on as a null image, which is how Init starts a page without pixels. The
// library's 0 becomes true.
bool CTovDetectColorOrGray::Call(CTovImageRaster* piece, int32_t phase) {
  if (!IsLoaded()) return false;
  m_Param.phase = phase;
  if (!piece) return m_pIsColorImage(nullptr, &m_Param) == 0;
  TovImageInfo source = Describe(*piece);
  return m_pIsColorImage(&source, &m_Param) == 0;
}

bool CTovDetectColorOrGray::Piece(CTovImageRaster& piece) { return Call(&piece, kPhaseFirst); }

// The return value tells only that the call worked. Whether the page is colour is in
// m_Param.result, which is traced after a successful call.
bool CTovDetectColorOrGray::Last(CTovImageRaster& piece) {
  if (!Call(&piece, kPhaseLast)) return false;
  Trace().Printf("CTovDetectColorOrGray::Last result=this image is (%s)!!, color lines =%d",
                 m_Param.result != 0 ? "Color" : "Gray", m_Param.colorLines);
  return true;
}

// Judges a page held in one raster with a single call, leaving the verdict in m_Param without
// tracing it.
bool CTovDetectColorOrGray::Whole(CTovImageRaster& piece) { return Call(&piece, kPhaseWhole); }
